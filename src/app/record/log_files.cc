#include "app/record/log_files.h"

#include "app/record/log_format.h"
#include "app/record/restore_record.h"
#include "system/konsole.h"

namespace fnclean {

String RealLog(const App& app) { return app.fs.ResolveLink(app.LogFileName); }
String JournalOf(const String& log) { return log + u".journal"; }
String LockOf(const String& log) { return log + u".lock"; }
String HistoryOf(const String& log, int n) { return log + u"." + IntToStr(n); }

std::vector<String> LogOwnedPaths(const App& app) {
  const String log = RealLog(app);
  std::vector<String> paths = {log, JournalOf(log), LockOf(log), RestoreRecordOf(log)};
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
  return n == 0 ? app.LogFileName : HistoryOf(RealLog(app), n);
}

void RotateHistory(App& app, const String& log) {
  if (app.fs.GetAttributes(log) == -1) return;
  int free = 1;
  while (free <= kHistoryDepth && app.fs.GetAttributes(HistoryOf(log, free)) != -1) ++free;
  if (free > kHistoryDepth) {
    free = kHistoryDepth;
    const String oldest = HistoryOf(log, free);
    if (!IsLogFormat(app.fs, oldest) || !app.fs.DeleteFile(oldest)) return;
  }
  for (int n = free; n >= 1; --n)
    if (app.fs.RenameNoReplace(n == 1 ? log : HistoryOf(log, n - 1), HistoryOf(log, n)) !=
        RenameResult::kDone)
      return;
}

bool LockTheLog(App& app) {
  app.LogLockResult = app.fs.LockLog(RealLog(app), &app.LogLock);
  if (app.LogLockResult != LockResult::kBusy) return true;
  // A preview changes nothing: it goes on, only the journal is not its to
  // complete.
  if (app.PreviewMode) return true;
  app.NoteStatus(RunStatus::kFailed);
  app.con.Beep();
  ConWriteLn(app.con, Format(u"Die Logdatei \"%s\" wird gerade von einem anderen Lauf benutzt!",
                             {app.LogFileName}));
  return false;
}

}  // namespace fnclean
