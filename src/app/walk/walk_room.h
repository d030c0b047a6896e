// The room one worker of a walk renames in: what one rename reuses from the
// last and what the walk knows of the folder at hand.
#pragma once

#include <vector>

#include "app/naming/free_names.h"
#include "app/naming/target.h"
#include "support/strings.h"

namespace fnclean {

/// Each worker of a walk (the run itself in a walk of one) has one room of
/// its own, kept from one rename to the next; no two threads share one.
struct WalkRoom {
  explicit WalkRoom(const NameRules& rules) { FolderNames.SetRules(rules); }
  WalkRoom(const WalkRoom&) = delete;
  WalkRoom& operator=(const WalkRoom&) = delete;

  /// Both full paths of the rename at hand and its cleaned stem, reused.
  String RenameFrom, RenameTo, CleanStem;

  /// The folder `IsOwnFile` (rename.h) last looked at, and the rest of the
  /// path of each own file within it.
  String OwnFolder;
  bool OwnFolderKnown = false;
  std::vector<String> OwnNamesInFolder;

  /// Taken names of the folder the walk is working in.
  FreeNames FolderNames;

  /// The folder whose path was last checked for the log, and whether a log
  /// line can hold it; a walk checks each folder once, not once per file.
  String LogCheckedFolder;
  bool LogCheckedFolderFits = true;
};

}  // namespace fnclean
