// The record of a cleaning run as its renames happen. Every rename is
// recorded at once in a journal beside the log (the log's own format). Each
// line is handed to the system before its rename, as a pending line, and
// confirmed after the rename took place or taken back when it failed; a
// process killed in between leaves a last line that the next run keeps only
// when the rename happened. Where no journal can be made beside the log, the
// log itself is written in place, line by line. A preview records nothing.
//
// One rename, in this order: `StageRename` writes `old<TAB>new` to the
// journal as a pending line; the rename is tried (run/move.h); on success
// `RecordRename` confirms the line and the file is counted, otherwise
// `WithdrawRename` takes it back. A line that cannot be staged stops the
// rename before it happens (`IoError`).
//
// Several workers (run/workers.h) keep one file with one line per rename
// and one writer: staging, confirming and withdrawing hold `Crew::record`.
// Each staged line has a ticket (`AppendFile::Stage`); up to one line per
// worker is pending. Withdrawing the last line cuts it; one that others
// follow is overwritten with blanks, its line end kept
// (`AppendFile::CanBlank`: a mapped journal), and every reader passes over
// such a line and the log leaves it out. Where a line cannot be overwritten
// (the log written in place, a journal that is not mapped) a worker waits
// until no line is pending (`Crew::one_pending`), so that one is pending at
// a time as in a run of one. A line is staged only while the oldest pending
// one stays within the last `kPendingSpan` lines. A journal of several
// workers starts with an empty line.
//
// After the walk (record/save_log.h) `SaveLog` flushes the journal; one that
// holds more than the log's lines is first written again through
// `FileSystem::WriteFileAtomic`. Only then does the earlier log move into
// the history (LOG.1 ... LOG.9, log_files.h) and the journal get renamed over
// the log (`FileSystem::ReplaceFile`). Where any step fails the journal stays
// for the next run, and a failure before the rotation leaves every log as it
// was. A run that renamed nothing removes the journal and leaves the earlier
// log alone; an error escaping the walk still saves the log before it is
// reported.
//
// The next run, holding the lock of the log, completes a journal that a
// killed run left (`RecoverJournal`), after removing the placeholders that
// run left (record/placeholders.h). Of a journal without the empty first
// line only the last line is in doubt: it stays only when its rename took
// place (the earlier name gone, the new one there). Of a journal of several
// workers the last `kPendingSpan` lines are in doubt: one is known done when
// a newer line renames in its folder or renames a folder that holds it; any
// other stays only when its rename took place.
#pragma once

#include "app/run/app.h"

namespace fnclean {

/// The most lines of a record that the oldest pending line may lie behind
/// its end: a line is staged only when the oldest pending one stays within
/// the last this many, so that a recovery needs to look at no more.
inline constexpr int64_t kPendingSpan = 256;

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
/// line is kept in `RunRecord::LogLines`.
void RecordRename(App& app, const String& from, const String& to);

/// Takes the staged line back: the rename did not take place. Throws
/// `IoError` when the line cannot be taken back.
void WithdrawRename(App& app);

}  // namespace fnclean
