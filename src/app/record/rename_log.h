// The rename log: recording renames as they happen, saving the log after a
// cleaning run, completing the log of a killed run, the history of earlier
// logs, and the undo.
//
// A cleaning run records every rename at once in a journal beside the log
// ("<log>.journal", the log's own format: UTF-16 LE with mark, one
// "old<TAB>new" line per rename). Each line is handed to the system before
// its rename, as a pending line, and confirmed after the rename took place
// or taken back when it failed; a process killed in between leaves a last
// line that the next run keeps only when the rename happened. The lock of
// the log ("<log>.lock") keeps a second run off the log meanwhile. After the walk the earlier log
// moves into the history
// ("<log>.1" newest ... "<log>.9") and the journal is renamed over the log. A
// killed run leaves the journal, which the next run completes into the log.
// Where no journal can be made beside the log, the log itself is written in
// place, line by line. The log's folder is followed through a symbolic link
// at the log path, so the link stays a link.
#pragma once

#include <vector>

#include "app/run/app.h"

namespace fnclean {

/// The files beside the log that belong to the program: the journal and the
/// history files, next to the file the log path leads to (which is listed
/// too). The walk never gives a file one of these names.
std::vector<String> LogOwnedPaths(const App& app);

/// Takes the lock of the log that a cleaning run or a restore holds to its
/// end (`App::LogLock`), so that two runs never write one log at the same
/// time. False, with the beep and a message, when another run holds it; a
/// preview then goes on without it. Where no lock can be had, the run goes
/// on as before.
bool LockTheLog(App& app);

/// Completes the log of a run that was killed while it renamed: a journal
/// beside the log becomes the log (the earlier log moving into the history),
/// and the console says so. A journal without a complete line is removed
/// silently. Left alone while another run holds the lock. False, with the beep and a message, when
/// the journal could not be made the log; the run must not go on then.
bool RecoverJournal(App& app);

/// Proves before the walk that the renames can be recorded, by opening where
/// they will be written: a new journal beside the log, or, where none can be
/// made there, the log itself (opened without being cut). False, with the
/// beep and the message that the log cannot be created, when neither works.
bool OpenRenameRecord(App& app);

/// Records that `from` is about to be renamed to `to`; every rename of a
/// cleaning run goes through here first and then through `RecordRename` or
/// `WithdrawRename`. With a record open (`OpenRenameRecord`), the line is
/// written at once, pending; it throws `IoError` when it cannot be, and the
/// rename must not take place then.
void StageRename(App& app, const String& from, const String& to);

/// Records that the staged rename took place. Without a record open, the
/// line is kept in `LogLines`; a preview shows it.
void RecordRename(App& app, const String& from, const String& to);

/// Takes the staged line back: the rename did not take place. Throws
/// `IoError` when the line cannot be taken back.
void WithdrawRename(App& app);

/// Makes the recorded renames the log and reports the outcome on the
/// console. A run that recorded nothing leaves the earlier log untouched. On
/// failure the journal stays for the next run to complete.
void SaveLog(App& app);

/// `SaveLog` without a word on the console, for a walk that ended in an
/// error: the renames done so far must not go unrecorded.
void SaveLogAfterError(App& app);

/// Renames every logged file back, last line first.
void RestoreFromLog(App& app);

/// How many earlier logs the history keeps.
inline constexpr int kHistoryDepth = 9;

/// The log of the run `n` runs before the last: 0 the log in use as given, 1
/// to kHistoryDepth its history beside the file the log path leads to.
String LogOfRun(const App& app, int n);

/// The two paths of a log line: `before` is the first word, `after` the
/// second, words being separated by any run of TAB and "|"; both trimmed.
void SplitLogLine(StringView line, String* before, String* after);

}  // namespace fnclean
