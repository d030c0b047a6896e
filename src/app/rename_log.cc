#include "app/rename_log.h"

#include <algorithm>

#include "app/rename.h"
#include "support/konsole.h"
#include "support/text_file.h"

namespace fnclean {

namespace {

bool IsSeparator(char16_t c) { return c == u'\t' || c == u'|'; }

// Writes the log file; a log of 0 bytes is removed.
bool WriteLogFile(App& app, std::string* error) {
  const String text = JoinLines(*app.LogLines);
  const bool blank = std::all_of(text.begin(), text.end(), [](char16_t c) { return c <= 0x20; });
  if (!blank && !SaveTextFile(app.fs, app.LogFileName, text, kFormatUtf16, error)) return false;
  if (FileSize64(app.fs, app.LogFileName) == 0) app.fs.DeleteFile(app.LogFileName);
  return true;
}

}  // namespace

void SplitLogLine(StringView line, String* before, String* after) {
  String* fields[2] = {before, after};
  before->clear();
  after->clear();
  size_t i = 0;
  for (String* field : fields) {
    while (i < line.size() && IsSeparator(line[i])) ++i;
    const size_t start = i;
    while (i < line.size() && !IsSeparator(line[i])) ++i;
    *field = Trim(line.substr(start, i - start));
  }
}

void RecordRename(App& app, const String& from, const String& to) {
  app.LogLines->push_back(Format(u"%s\t%s", {from, to}));
}

void SaveLog(App& app) {
  ConWrite(app.con, Format(u"Speichere Logdatei \"%s\"...", {app.LogFileName}));
  std::string error;
  if (WriteLogFile(app, &error)) {
    ConWriteLn(app.con, u"OK.");
    return;
  }
  app.NoteStatus(RunStatus::kFailed);
  app.con.Beep();
  ConWriteLn(app.con, u"Fehler!");
  ConWriteLn(app.con,
             Format(u"Die Logdatei \"%s\" konnte nicht erstellt werden!", {app.LogFileName}));
}

void SaveLogAfterError(App& app) {
  std::string error;
  WriteLogFile(app, &error);
}

void RestoreFromLog(App& app) {
  String text;
  std::string error;
  if (!LoadText(app.fs, app.LogFileName, &text, &error)) {
    app.NoteStatus(RunStatus::kFailed);
    app.con.Beep();
    ConWriteLn(app.con, u"");
    ConWriteLn(app.con,
               Format(u"Die Logdatei \"%s\" konnte nicht geladen werden!", {app.LogFileName}));
    return;
  }
  *app.LogLines = SplitLines(text);
  if (app.LogLines->empty()) {
    app.NoteStatus(RunStatus::kFailed);
    app.con.Beep();
    ConWriteLn(app.con, u"");
    ConWriteLn(app.con, Format(u"Die Logdatei \"%s\" ist leer!", {app.LogFileName}));
    return;
  }
  for (size_t i = app.LogLines->size(); i > 0; --i) {
    SplitLogLine((*app.LogLines)[i - 1], &app.NewName, &app.OldName);
    if (app.OldName.empty() || app.NewName.empty() || app.OldName == app.NewName) continue;
    HeldAttributes held(app.fs, app.OldName);
    if (MoveWithRetries(app.fs, app.OldName, app.NewName) == RenameResult::kDone) {
      ++app.FileCount;
      held.WriteBack(app.NewName);
      continue;
    }
    held.WriteBack(app.OldName);
    app.NoteStatus(RunStatus::kFailed);
    app.con.Beep();
    ConWriteLn(app.con, u"");
    ConWrite(app.con,
             Format(u"Die Datei \"%s\" konnte nicht in \"%s\" rückumbenannt werden, (Taste)...",
                    {app.OldName, ExtractFileName(app.NewName, app.style)}));
    app.con.ReadKey();
  }
}

}  // namespace fnclean
