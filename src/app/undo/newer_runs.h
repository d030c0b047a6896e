// The runs of a history newer than the one to undo. A run undone before the
// newer ones that renamed its files again would find its files gone and
// lose their names; such an undo is refused before it renames anything.
#pragma once

#include <cstdint>
#include <vector>

#include "app/run/app.h"

namespace fnclean {

/// The newer logs of the history that `log` (the file a history log path
/// leads to) belongs to and that exist: their paths by run number (0 the
/// log itself), newest first. None where `log` is no history file.
struct NewerRun {
  int number = 0;
  String path;
};
std::vector<NewerRun> NewerRuns(App& app, const String& log);

/// The numbers of those of `runs` that are in the way of an undo that
/// renames back from the paths whose keys `needed` holds (sorted; the keys
/// of `AddPathKeys`): a run not fully undone (by the record beside its log)
/// with a line that renamed one of those paths, or a folder above one,
/// whose new path is still there. Each log is read a piece at a time.
std::vector<int> RunsInTheWay(App& app, const std::vector<NewerRun>& runs,
                              const std::vector<uint64_t>& needed);

/// The command that undoes the newer run `number` of the history of `log`,
/// as this platform spells it ("fnclean -r 0"); a log other than the default
/// one is named.
String UndoCommand(App& app, const String& log, int number);

}  // namespace fnclean
