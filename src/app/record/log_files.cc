#include "app/record/log_files.h"

#include "app/record/log_format.h"
#include "app/record/placeholders.h"
#include "app/record/restore_record.h"
#include "app/record/run_record.h"
#include "support/string_list.h"
#include "system/konsole.h"
#include "system/messages.h"
#include "system/text_file.h"

namespace fnclean {

String RealLog(const App& app) { return app.fs.ResolveLink(app.opt.LogFileName); }
String JournalOf(const String& log) { return log + u".journal"; }
String LockOf(const String& log) { return log + u".lock"; }
String HistoryOf(const String& log, int n) { return log + u"." + IntToStr(n); }

std::vector<String> LogOwnedPaths(const App& app) {
  const String log = RealLog(app);
  std::vector<String> paths = {log, JournalOf(log), LockOf(log), RestoreRecordOf(log),
                               PlaceholdersOf(log)};
  for (int n = 1; n <= kHistoryDepth; ++n) paths.push_back(HistoryOf(log, n));
  return paths;
}

int HistoryNumber(const String& path, String* log) {
  const size_t dot = path.rfind(u'.');
  if (dot == String::npos || dot == 0 || path.size() - dot != 2) return 0;
  const char16_t digit = path.back();
  if (digit < u'1' || digit > u'0' + kHistoryDepth) return 0;
  *log = path.substr(0, dot);
  return digit - u'0';
}

String LogOfRun(const App& app, int n) {
  return n == 0 ? app.opt.LogFileName : HistoryOf(RealLog(app), n);
}

namespace {

// The first history number that nothing answers to; kHistoryDepth + 1 when
// every one is taken.
int FreeHistoryNumber(App& app, const String& log) {
  int free = 1;
  while (free <= kHistoryDepth && app.Exists(HistoryOf(log, free))) ++free;
  return free;
}

// Moves the record of an undo of log `from` along with it to `to`'s. A record
// that cannot move goes: beside another log it would tell a restore of that
// log about lines it never undid.
void MoveRestoreRecord(App& app, const String& from, const String& to) {
  const String record = RestoreRecordOf(from);
  if (!app.fs.FileExists(record)) return;
  if (app.fs.RenameNoReplace(record, RestoreRecordOf(to)) != RenameResult::kDone)
    app.fs.DeleteFile(record);
}

}  // namespace

bool HistoryHasRoom(App& app, const String& log) {
  if (!app.Exists(log) || FreeHistoryNumber(app, log) <= kHistoryDepth) return true;
  return IsLogFormat(app.fs, HistoryOf(log, kHistoryDepth));
}

bool RotateHistory(App& app, const String& log) {
  if (!app.Exists(log)) {
    // A record without its log belongs to no log that is to come.
    DropRestoreRecord(app, log);
    return true;
  }
  int free = FreeHistoryNumber(app, log);
  if (free > kHistoryDepth) {
    free = kHistoryDepth;
    const String oldest = HistoryOf(log, free);
    if (!IsLogFormat(app.fs, oldest) || !app.fs.DeleteFile(oldest)) return false;
    DropRestoreRecord(app, oldest);
  }
  // A record at the free number belongs to no log any more.
  DropRestoreRecord(app, HistoryOf(log, free));
  for (int n = free; n >= 1; --n) {
    const String from = n == 1 ? log : HistoryOf(log, n - 1);
    if (app.fs.RenameNoReplace(from, HistoryOf(log, n)) != RenameResult::kDone) return false;
    MoveRestoreRecord(app, from, HistoryOf(log, n));
  }
  return true;
}

namespace {

// True for an empty file, a file in the log format, or text whose non-empty
// lines each hold a separator, as the lines of every log do.
bool HoldsNothingButLog(App& app, const String& log) {
  if (app.fs.FileSize(log) <= 0 || IsLogFormat(app.fs, log)) return true;
  String text;
  Failure failure;
  if (!LoadText(app.fs, log, &text, &failure)) return false;
  for (const String& line : SplitLines(text)) {
    if (Trim(line).empty()) continue;
    if (line.find_first_of(u"\t|") == String::npos) return false;
  }
  return true;
}

void RefuseLog(App& app, const String& message) {
  app.NoteStatus(RunStatus::kFailed);
  app.con.Beep();
  ConWriteLn(app.con, message);
}

}  // namespace

bool LogMayBeReplaced(App& app) {
  const String log = RealLog(app);
  if (!HoldsNothingButLog(app, log)) {
    RefuseLog(app, Format(Tr(u"Die Datei \"%s\" ist keine Logdatei und wird nicht überschrieben!"),
                          {log}));
    return false;
  }
  if (!HistoryHasRoom(app, log)) {
    RefuseLog(app, Format(Tr(u"Die Logdatei \"%s\" konnte nicht erstellt werden (\"%s\" ist keine "
                             u"Logdatei und wird nicht gelöscht)!"),
                          {app.opt.LogFileName, HistoryOf(log, kHistoryDepth)}));
    return false;
  }
  return true;
}

bool LockTheLog(App& app, bool read_only) {
  const String log = RealLog(app);
  Failure failure;
  app.record->LogLockResult = app.fs.LockLog(log, &app.record->LogLock, &failure);
  // A preview or a list of the runs changes nothing: it goes on without the
  // lock, only the journal is not its to complete.
  if (app.record->LogLockResult == LockResult::kLocked || app.opt.PreviewMode || read_only)
    return true;
  app.NoteStatus(RunStatus::kFailed);
  app.con.Beep();
  if (app.record->LogLockResult == LockResult::kBusy) {
    ConWriteLn(app.con,
               Format(Tr(u"Die Logdatei \"%s\" wird gerade von einem anderen Lauf benutzt!"),
                      {app.opt.LogFileName}));
  } else {
    // Without the lock another run could take this log's journal for a
    // killed run's and complete it while it is still being written.
    ConWriteLn(app.con, Format(Tr(u"Die Sperrdatei \"%s\" konnte nicht angelegt werden (%s)!"),
                               {LockOf(log), FailureText(failure)}));
  }
  return false;
}

}  // namespace fnclean
