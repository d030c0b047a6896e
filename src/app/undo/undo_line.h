// One line of a log as the undo renames it back.
#pragma once

#include "support/strings.h"

namespace fnclean {

/// The two full paths of a log line: where the run found the entry
/// (`before`, the name the undo gives back) and where it left it (`after`,
/// the name the entry has now).
struct UndoLine {
  String before, after;
};

}  // namespace fnclean
