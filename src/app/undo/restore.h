// The undo of a run: every line of its log renamed back, last line first.
#pragma once

#include "app/run/app.h"

namespace fnclean {

/// Renames every logged file back, last line first. A restore that is
/// stopped (Esc, Ctrl+C, a signal) leaves the record of how far it got
/// beside the log, and the next one continues there.
void RestoreFromLog(App& app);

}  // namespace fnclean
