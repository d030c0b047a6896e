#include "app/history.h"

#include "app/driver.h"
#include "app/rename_log.h"
#include "support/konsole.h"
#include "support/string_list.h"
#include "support/text_file.h"

namespace fnclean {

void ShowHistory(App& app) {
  int shown = 0;
  for (int n = 0; n <= kHistoryDepth; ++n) {
    const String log = LogOfRun(app, n);
    if (!app.fs.FileExists(log)) continue;
    String text, first, before, after;
    std::string error;
    int64_t count = 0;
    if (LoadText(app.fs, log, &text, &error)) {
      for (const String& line : SplitLines(text)) {
        SplitLogLine(line, &before, &after);
        if (before.empty() || after.empty()) continue;
        if (count++ == 0) first = ExtractFilePath(before, app.style);
      }
    }
    ConWriteLn(app.con, Format(u"%s  %s  %s umbenannt  \"%s\"",
                               {IntToStr(n), app.fs.ModifiedText(log), GroupDigits(count), first}));
    ++shown;
  }
  if (shown > 0) return;
  app.NoteStatus(RunStatus::kFailed);
  app.con.Beep();
  ConWriteLn(app.con, Format(u"Die Logdatei \"%s\" existiert nicht!", {app.LogFileName}));
}

}  // namespace fnclean
