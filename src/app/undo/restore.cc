#include "app/undo/restore.h"

#include <algorithm>
#include <cstdint>

#include "app/record/log_files.h"
#include "app/record/log_format.h"
#include "app/record/restore_record.h"
#include "app/run/move.h"
#include "app/undo/log_from_end.h"
#include "system/konsole.h"

namespace fnclean {

namespace {

// True when an entry answers to `path`, file or folder.
bool Exists(App& app, const String& path) { return app.fs.GetAttributes(path) != -1; }

// True when the restore is to stop after the line at hand: Esc, or Ctrl+C
// (or a request to end) while it runs.
bool RestoreStopRequested(App& app) {
  if (!app.Aborted && (app.con.EscPressed() || app.con.InterruptRequested())) app.Aborted = true;
  return app.Aborted;
}

// Where a stopped restore left the line undone already: the file is no
// longer under its current name, and its earlier name is there again.
bool LooksUndone(App& app) { return !Exists(app, app.OldName) && Exists(app, app.NewName); }

// Ends the restore as failed with a beep and `text` about the log, after an
// empty line.
void RestoreFails(App& app, const char16_t* text) {
  app.NoteStatus(RunStatus::kFailed);
  app.con.Beep();
  ConWriteLn(app.con, u"");
  ConWriteLn(app.con, Format(text, {app.LogFileName}));
}

}  // namespace

void RestoreFromLog(App& app) {
  LogFromEnd lines(app.fs, app.LogPieceBytes);
  if (!lines.Open(app.LogFileName)) {
    RestoreFails(app, u"Die Logdatei \"%s\" konnte nicht geladen werden!");
    return;
  }
  if (lines.Lines() == 0) {
    RestoreFails(app, u"Die Logdatei \"%s\" ist leer!");
    return;
  }
  const String log = RealLog(app);
  const uint64_t fingerprint = lines.Fingerprint();
  RestoreRecord record = ReadRestoreRecord(app, log, fingerprint);
  const int64_t total = lines.Lines();
  if (record.found && record.finished) {
    RestoreFails(app, u"Die Umbenennungen der Logdatei \"%s\" wurden bereits rückgängig gemacht!");
    return;
  }
  const bool continued = record.found;
  if (continued) {
    record.done = std::min(record.done, total);
    const InVoice chatter(app.progress, Voice::kChatter);
    ConWriteLn(app.con, u"");
    ConWrite(app.con, Format(u"Die Rückumbenennung wird fortgesetzt, %s von %s Zeilen waren "
                             u"bereits erledigt...",
                             {IntToStr(record.done), IntToStr(total)}));
  } else {
    // Left behind should the restore be stopped or killed; where it cannot
    // be written, the restore goes on as it always did.
    record = RestoreRecord();
    WriteRestoreRecord(app, log, fingerprint, record);
  }
  int64_t done = record.done;
  String line;
  for (int64_t skipped = 0; skipped < done; ++skipped) lines.Previous(&line);
  for (; done < total; ++done) {
    if (RestoreStopRequested(app)) break;
    if (!lines.Previous(&line)) {
      // The log could not be read on: the record keeps what was done.
      RestoreFails(app, u"Die Logdatei \"%s\" konnte nicht geladen werden!");
      break;
    }
    app.progress.Tick(app.FileCount);
    SplitLogLine(line, &app.NewName, &app.OldName);
    if (app.OldName.empty() || app.NewName.empty() || app.OldName == app.NewName) continue;
    // A restore that continues passes over what a killed one had undone
    // after it last wrote its record.
    if (continued && LooksUndone(app)) continue;
    HeldAttributes held(app.fs, app.OldName);
    if (MoveWithRetries(app.fs, app.OldName, app.NewName, &held) == RenameResult::kDone) {
      ++app.FileCount;
      held.WriteBack(app.NewName);
      continue;
    }
    record.failed = true;
    held.WriteBack(app.OldName);
    app.NoteStatus(RunStatus::kFailed);
    app.con.Beep();
    ConWriteLn(app.con, u"");
    FailureLine(app.con, Format(u"Die Datei \"%s\" konnte nicht in \"%s\" rückumbenannt werden%s",
                                {app.OldName, ExtractFileName(app.NewName, app.style),
                                 app.RenameFailureReason()}));
  }
  if (app.Aborted || done < total) {
    record.done = done;
    WriteRestoreRecord(app, log, fingerprint, record);
  } else if (!record.failed && app.style == PathStyle::kPosix) {
    // The log stays as it is; the mark beside it tells the next restore.
    record.done = total;
    record.finished = true;
    WriteRestoreRecord(app, log, fingerprint, record);
  } else {
    DropRestoreRecord(app, log);
  }
}

}  // namespace fnclean
