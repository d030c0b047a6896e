// The record of a cleaning run as its renames happen. Every rename is
// recorded at once in a journal beside the log (the log's own format). Each
// line is handed to the system before its rename, as a pending line, and
// confirmed after the rename took place or taken back when it failed; a
// process killed in between leaves a last line that the next run keeps only
// when the rename happened. Where no journal can be made beside the log, the
// log itself is written in place, line by line. A preview records nothing.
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
/// line is kept in `LogLines`.
void RecordRename(App& app, const String& from, const String& to);

/// Takes the staged line back: the rename did not take place. Throws
/// `IoError` when the line cannot be taken back.
void WithdrawRename(App& app);

}  // namespace fnclean
