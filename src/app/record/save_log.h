// The log after a cleaning run, and after a run that was killed: the
// journal becomes the log, the earlier log moving into the history.
#pragma once

#include "app/run/app.h"

namespace fnclean {

/// Completes the log of a run that was killed while it renamed: a journal
/// beside the log becomes the log (the earlier log moving into the history),
/// and the console says so. A journal without a complete line is removed
/// silently. First the placeholders such a run left are removed
/// (record/placeholders.h; not in a preview), and the notes of this run's
/// are made ready (`RunRecord::Placeholders`). Left alone unless this run holds
/// the lock. False, with the beep and a message, when the journal could not
/// be made the log (the log and its history then stay as they were); the
/// run must not go on then.
bool RecoverJournal(App& app);

/// Makes the recorded renames the log and reports the outcome on the
/// console. A run that recorded nothing leaves the earlier log untouched. On
/// failure the journal stays for the next run to complete.
void SaveLog(App& app);

/// `SaveLog` without a word on the console, for a walk that ended in an
/// error: the renames done so far must not go unrecorded.
void SaveLogAfterError(App& app);

}  // namespace fnclean
