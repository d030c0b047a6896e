#include "app/record/journal.h"

#include <algorithm>
#include <mutex>
#include <string>

#include "app/record/log_files.h"
#include "app/record/log_format.h"
#include "app/record/restore_record.h"
#include "app/record/run_record.h"
#include "app/run/workers.h"
#include "support/error.h"
#include "system/konsole.h"
#include "system/messages.h"

namespace fnclean {

namespace {

void ReportLogNotCreated(App& app, const String& reason) {
  app.NoteStatus(RunStatus::kFailed);
  app.con.Beep();
  ConWriteLn(app.con, Format(Tr(u"Die Logdatei \"%s\" konnte nicht erstellt werden%s!"),
                             {app.opt.LogFileName, reason}));
}

void ReportLogNotCreated(App& app) { ReportLogNotCreated(app, app.FailureReason()); }

[[noreturn]] void ThrowLogNotWritten(App& app) {
  throw IoError(U8(
      Format(Tr(u"Die Logdatei \"%s\" konnte nicht geschrieben werden"), {app.opt.LogFileName})));
}

// In place, the earlier log gives way only to the first rename that takes
// place: it is put back when that one fails.
bool PutEarlierLogBack(RenameRecord& r) {
  return r.file->Truncate() && (r.earlier.empty() || r.file->Append(r.earlier));
}

}  // namespace

bool OpenRenameRecord(App& app) {
  RenameRecord& r = app.record->Renames;
  r = RenameRecord();
  const String log = RealLog(app);
  if (!app.fs.IsRegularFileOrMissing(log)) {
    ReportLogNotCreated(app);
    return false;
  }
  if (!LogMayBeReplaced(app)) return false;
  // Where attributes block renames, a read-only log cannot be replaced.
  const int32_t attributes = app.fs.GetAttributes(log);
  const bool replaceable =
      !app.fs.AttributesBlockRenames() || attributes == -1 || (attributes & kAttrReadOnly) == 0;
  Failure opened;
  const String journal = JournalOf(log);
  String failure;
  if (replaceable) {
    // Anything at the journal's name is in the way: a journal left by a
    // killed run was completed into the log under the lock already.
    const bool in_the_way = app.Exists(journal);
    r.file = app.fs.OpenAppend(journal, AppendMode::kNew, &opened);
    // Several workers leave several lines pending: the journal says so to
    // its recovery with an empty first line (kSeveralPending).
    const bool several = app.opt.Jobs > 1 && r.file && r.file->CanBlank();
    if (r.file && r.file->Append(kLogMark) && (!several || r.file->Append(kLogLineEnd))) {
      r.path = journal;
      if (several) r.written = r.blanks = 1;
      return true;
    }
    failure = in_the_way ? Format(u" (\"%s\" ist im Weg)", {journal}) : app.FailureReason();
    if (r.file) {
      r.file.reset();
      app.fs.DeleteFile(journal);
    }
  }
  // No journal beside the log (a name too long for it, say): where there is
  // no log yet, the new one is written in place. An earlier log is never
  // written over before the new record is safe, so with one there the run
  // stops here.
  if (attributes == -1) {
    r.created = true;
    r.file = app.fs.OpenAppend(log, AppendMode::kKeep, &opened);
    if (r.file) {
      r.path = log;
      r.in_place = true;
      // A record of an undo without its log belongs to no log to come.
      DropRestoreRecord(app, log);
      return true;
    }
  }
  // The journal's failure says more than the log's.
  ReportLogNotCreated(app, failure.empty() ? app.FailureReason() : failure);
  return false;
}

namespace {

// The record every worker of a run writes to: the run's own, which the
// workers share.
RenameRecord& RecordOf(App& app) { return app.record->Renames; }

// Held, among workers, while the record is staged to, confirmed or
// withdrawn; nothing in a run of one worker.
std::unique_lock<std::mutex> HoldRecord(App& app) {
  return app.crew != nullptr ? std::unique_lock(app.crew->record) : std::unique_lock<std::mutex>();
}

// The line `line` blanked: as many bytes, all of them blanks but its end.
std::string BlankLine(size_t bytes) {
  std::string blank;
  blank.reserve(bytes);
  while (blank.size() + kLogLineEnd.size() < bytes) blank.append(std::string_view(" \0", 2));
  blank.append(kLogLineEnd);
  return blank;
}

// True when one more line may be staged: none is pending; or the file can
// overwrite a withdrawn line that others follow and the oldest pending one
// stays within the last `kPendingSpan` lines, where a recovery looks.
bool RoomForALine(const RenameRecord& r) {
  return r.pending.empty() ||
         (r.file->CanBlank() && r.written - r.pending.front().line < kPendingSpan);
}

}  // namespace

void StageRename(App& app, const String& from, const String& to) {
  RenameRecord& r = RecordOf(app);
  if (app.opt.PreviewMode || !r.file) return;
  // Each worker builds its lines in room of its own.
  std::string& bytes = app.RecordLine;
  LogLineFor(from, to, app.style, &bytes);
  std::unique_lock hold = HoldRecord(app);
  if (app.crew != nullptr) app.crew->record_changed.wait(hold, [&] { return RoomForALine(r); });
  int64_t ticket = 0;
  if (r.in_place && r.lines == 0) {
    Failure failure;
    if (r.earlier.empty() && !r.created && app.fs.FileSize(r.path) > 0 &&
        !app.fs.ReadFile(r.path, SIZE_MAX, &r.earlier, &failure))
      ThrowLogNotWritten(app);
    if (!r.file->Truncate() || !r.file->Append(kLogMark) || !r.file->Stage(bytes, &ticket)) {
      PutEarlierLogBack(r);
      ThrowLogNotWritten(app);
    }
  } else if (!r.file->Stage(bytes, &ticket)) {
    ThrowLogNotWritten(app);
  }
  r.pending.push_back({ticket, r.written++, bytes.size()});
  app.RecordTicket = ticket;
}

void RecordRename(App& app, const String& from, const String& to) {
  if (app.opt.PreviewMode) return;
  RenameRecord& r = RecordOf(app);
  std::unique_lock hold = HoldRecord(app);
  if (!r.file) {
    app.record->LogLines->push_back(LogLineText(from, to, app.style));
    return;
  }
  r.file->Confirm(app.RecordTicket);
  std::erase_if(r.pending,
                [&](const RenameRecord::Pending& p) { return p.ticket == app.RecordTicket; });
  ++r.lines;
  r.earlier = std::string();
  if (app.crew != nullptr) app.crew->record_changed.notify_all();
}

void WithdrawRename(App& app) {
  RenameRecord& r = RecordOf(app);
  if (app.opt.PreviewMode || !r.file) return;
  std::unique_lock hold = HoldRecord(app);
  const auto it =
      std::find_if(r.pending.begin(), r.pending.end(),
                   [&](const RenameRecord::Pending& p) { return p.ticket == app.RecordTicket; });
  if (it == r.pending.end()) return;
  const RenameRecord::Pending line = *it;
  r.pending.erase(it);
  bool withdrawn;
  if (line.line == r.written - 1) {
    // The last line is cut off, as if it had never been written.
    --r.written;
    withdrawn = r.in_place && r.lines == 0 ? PutEarlierLogBack(r)
                                           : r.file->Withdraw(line.ticket, std::string_view());
  } else {
    // Lines of other workers follow: this one becomes blanks that every
    // reader passes over, and the log leaves out.
    ++r.blanks;
    withdrawn = r.file->Withdraw(line.ticket, BlankLine(line.bytes));
  }
  if (app.crew != nullptr) app.crew->record_changed.notify_all();
  if (!withdrawn) ThrowLogNotWritten(app);
}

}  // namespace fnclean
