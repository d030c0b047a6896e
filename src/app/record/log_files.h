// The files of the log: the log itself and, beside the file the log path
// leads to, the journal ("<log>.journal"), the lock ("<log>.lock"), the
// record of an undo ("<log>.undo") and the history of earlier logs
// ("<log>.1" newest ... "<log>.9"). The log's folder is followed through a
// symbolic link at the log path, so the link stays a link.
#pragma once

#include <vector>

#include "app/run/app.h"

namespace fnclean {

/// How many earlier logs the history keeps.
inline constexpr int kHistoryDepth = 9;

/// The file the log path leads to; journal and history live beside it.
String RealLog(const App& app);
String JournalOf(const String& log);
String LockOf(const String& log);
/// History file `n` (1 to kHistoryDepth) of `log`.
String HistoryOf(const String& log, int n);

/// The number of the history file `path` is (1 to kHistoryDepth), with the
/// log it belongs to in `log`; 0 for a path that ends in no such number.
int HistoryNumber(const String& path, String* log);

/// The log of the run `n` runs before the last: 0 the log in use as given, 1
/// to kHistoryDepth its history beside the file the log path leads to.
String LogOfRun(const App& app, int n);

/// The files beside the log that belong to the program: the journal, the
/// lock, the undo's record, the placeholders' record and the history files, next to the file the
/// log path leads to (which is listed too). The walk never gives a file one of these names.
std::vector<String> LogOwnedPaths(const App& app);

/// Makes room for a new log: the log becomes history file 1 and the files up
/// to the first free number move up one place, each log's record of an undo
/// with it; with all nine there, the oldest is dropped. Every move is a
/// no-replace rename and only a file in the log format is ever dropped, so a
/// file of the user's at one of these names is never overwritten. True when
/// the log's name is free now; false when the history could not make way
/// for it (every earlier log is then kept, unchanged).
bool RotateHistory(App& app, const String& log);

/// True when `RotateHistory` can make way for a new log: there is no log, or
/// a free history number, or the oldest history file is a log to drop.
bool HistoryHasRoom(App& app, const String& log);

/// True when a new log may take the place of what the log path leads to:
/// nothing, an empty file or a log (the mark of the log format, or text
/// whose non-empty lines each hold a TAB or "|"), and the history can make
/// way for it. Otherwise false, with the beep and a message; nothing is
/// touched.
bool LogMayBeReplaced(App& app);

/// Takes the lock of the log that a cleaning run or a restore holds to its
/// end (`RunRecord::LogLock`), so that two runs never write one log at the same
/// time. False, with the beep and a message, when another run holds it or
/// the lock file cannot be made or locked (the message names it and the
/// reason); a preview, or a run that only reads (`read_only`: the list of
/// the runs), then goes on without it.
bool LockTheLog(App& app, bool read_only = false);

}  // namespace fnclean
