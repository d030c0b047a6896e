// The rename log: saving it after a cleaning run, and the undo.
#pragma once

#include "app/app.h"

namespace fnclean {

/// Records one successful rename of a cleaning run; every rename goes
/// through here.
void RecordRename(App& app, const String& from, const String& to);

/// Writes `LogLines` to `LogFileName` and reports the outcome on the console.
void SaveLog(App& app);

/// Writes the log without a word on the console, for a walk that ended in
/// an error: the renames done so far must not go unrecorded.
void SaveLogAfterError(App& app);

/// Renames every logged file back, last line first.
void RestoreFromLog(App& app);

/// The two paths of a log line: `before` is the first word, `after` the
/// second, words being separated by any run of TAB and "|"; both trimmed.
void SplitLogLine(StringView line, String* before, String* after);

}  // namespace fnclean
