#include "app/record/journal.h"

#include <string>

#include "app/record/log_files.h"
#include "app/record/log_format.h"
#include "app/record/restore_record.h"
#include "support/error.h"
#include "system/konsole.h"

namespace fnclean {

namespace {

void ReportLogNotCreated(App& app, const String& reason) {
  app.NoteStatus(RunStatus::kFailed);
  app.con.Beep();
  ConWriteLn(app.con, Format(u"Die Logdatei \"%s\" konnte nicht erstellt werden%s!",
                             {app.LogFileName, reason}));
}

void ReportLogNotCreated(App& app) { ReportLogNotCreated(app, app.FailureReason()); }

[[noreturn]] void ThrowLogNotWritten(App& app) {
  throw IoError(
      U8(Format(u"Die Logdatei \"%s\" konnte nicht geschrieben werden", {app.LogFileName})));
}

// In place, the earlier log gives way only to the first rename that takes
// place: it is put back when that one fails.
bool PutEarlierLogBack(App::RenameRecord& r) {
  return r.file->Truncate() && (r.earlier.empty() || r.file->Append(r.earlier));
}

}  // namespace

bool OpenRenameRecord(App& app) {
  App::RenameRecord& r = app.Record;
  r = App::RenameRecord();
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
  std::string error;
  const String journal = JournalOf(log);
  String failure;
  if (replaceable) {
    // Anything at the journal's name is in the way: a journal left by a
    // killed run was completed into the log under the lock already.
    const bool in_the_way = app.Exists(journal);
    r.file = app.fs.OpenAppend(journal, AppendMode::kNew, &error);
    if (r.file && r.file->Append(kLogMark)) {
      r.path = journal;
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
    r.file = app.fs.OpenAppend(log, AppendMode::kKeep, &error);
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

void StageRename(App& app, const String& from, const String& to) {
  App::RenameRecord& r = app.Record;
  if (app.PreviewMode || !r.file) return;
  std::string& bytes = r.line;
  if (app.style == PathStyle::kPosix && (LogPathNeedsEscape(from) || LogPathNeedsEscape(to)))
    LogLineBytes(EscapeLogPath(from), EscapeLogPath(to), &bytes);
  else
    LogLineBytes(from, to, &bytes);
  if (r.in_place && r.lines == 0) {
    std::string error;
    if (r.earlier.empty() && !r.created && app.fs.FileSize(r.path) > 0 &&
        !app.fs.ReadFile(r.path, SIZE_MAX, &r.earlier, &error))
      ThrowLogNotWritten(app);
    if (r.file->Truncate() && r.file->Append(kLogMark) && r.file->Stage(bytes)) return;
    PutEarlierLogBack(r);
    ThrowLogNotWritten(app);
  }
  if (!r.file->Stage(bytes)) ThrowLogNotWritten(app);
}

void RecordRename(App& app, const String& from, const String& to) {
  if (app.PreviewMode) return;
  App::RenameRecord& r = app.Record;
  if (!r.file) {
    const bool escape = app.style == PathStyle::kPosix;
    app.LogLines->push_back(
        Format(u"%s\t%s", {escape ? EscapeLogPath(from) : from, escape ? EscapeLogPath(to) : to}));
    return;
  }
  r.file->Confirm();
  ++r.lines;
  r.earlier = std::string();
}

void WithdrawRename(App& app) {
  App::RenameRecord& r = app.Record;
  if (app.PreviewMode || !r.file) return;
  const bool withdrawn = r.in_place && r.lines == 0 ? PutEarlierLogBack(r) : r.file->Withdraw();
  if (!withdrawn) ThrowLogNotWritten(app);
}

}  // namespace fnclean
