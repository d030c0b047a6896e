#include "app/cli/history.h"

#include "app/cli/driver.h"
#include "app/record/log_files.h"
#include "app/record/log_format.h"
#include "app/record/restore_record.h"
#include "app/undo/log_from_end.h"
#include "system/konsole.h"
#include "system/messages.h"

namespace fnclean {

namespace {

// How far the run was undone, by the record of an undo beside its log.
String UndoneText(const RestoreRecord& record) {
  if (record.found && record.finished) return Tr(u"rückgängig gemacht");
  if (record.found && (record.done > 0 || record.failed)) return Tr(u"teilweise rückgängig");
  return Tr(u"nicht rückgängig");
}

}  // namespace

void ShowHistory(App& app) {
  int shown = 0;
  // The list is what was asked for: a quiet run shows it too.
  const InVoice answer(app.progress, Voice::kAnswer);
  for (int n = 0; n <= kHistoryDepth; ++n) {
    const String log = LogOfRun(app, n);
    if (!app.fs.FileExists(log)) continue;
    // Read from its end a piece at a time, as a restore reads it, so that a
    // long log needs no more memory here than there.
    String line, earliest, before, after;
    int64_t count = 0;
    LogFromEnd lines(app.fs);
    RestoreRecord record;
    if (lines.Open(log)) {
      record = ReadRestoreRecord(app, n == 0 ? RealLog(app) : log, lines.Fingerprint());
      while (lines.Previous(&line)) {
        SplitLogPaths(line, app.style, &before, &after);
        if (before.empty() || after.empty()) continue;
        ++count;
        earliest.swap(before);
      }
      if (lines.Failed()) count = 0;
    }
    const String first = count > 0 ? ExtractFilePath(earliest, app.style) : String();
    ConWriteLn(app.con, Format(Tr(u"%s  %s  %s umbenannt  \"%s\"  %s"),
                               {IntToStr(n), app.fs.ModifiedText(log), GroupDigits(count), first,
                                UndoneText(record)}));
    ++shown;
  }
  if (shown > 0) return;
  const InVoice trouble(app.progress, Voice::kTrouble);
  app.NoteStatus(RunStatus::kFailed);
  app.con.Beep();
  ConWriteLn(app.con, Format(Tr(u"Die Logdatei \"%s\" existiert nicht!"), {app.opt.LogFileName}));
}

}  // namespace fnclean
