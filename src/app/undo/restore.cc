#include "app/undo/restore.h"

#include <algorithm>
#include <cstdint>
#include <vector>

#include "app/record/log_files.h"
#include "app/record/log_format.h"
#include "app/record/restore_record.h"
#include "app/run/move.h"
#include "app/undo/line_check.h"
#include "app/undo/log_from_end.h"
#include "app/undo/newer_runs.h"
#include "system/konsole.h"

namespace fnclean {

namespace {

// True when the restore is to stop after the line at hand: Esc, or Ctrl+C
// (or a request to end) while it runs.
bool RestoreStopRequested(App& app) {
  if (!app.Aborted && (app.con.EscPressed() || app.con.InterruptRequested())) app.Aborted = true;
  return app.Aborted;
}

// Where a stopped restore left the line undone already: the file is no
// longer under its current name, and its earlier name is there again.
bool LooksUndone(App& app) { return !app.Exists(app.OldName) && app.Exists(app.NewName); }

// Ends the restore as failed with a beep and `text` about the log, after an
// empty line.
void RestoreFails(App& app, const char16_t* text) {
  app.NoteStatus(RunStatus::kFailed);
  app.con.Beep();
  ConWriteLn(app.con, u"");
  ConWriteLn(app.con, Format(text, {app.LogFileName}));
}

// Splits `line` into the run's earlier path (`before`) and its later one
// (`after`). True for a line that asks for nothing: empty, or both paths
// the same.
bool AsksNothing(PathStyle style, StringView line, String* before, String* after) {
  SplitLogPaths(line, style, before, after);
  return *before == *after;
}

// What one pass over every line of a log found before anything is renamed.
struct LogSurvey {
  int64_t renames = 0;  ///< lines an undo renames back
  /// With the keys wanted: the keys of the paths those lines rename back
  /// from and of the folders above them, sorted, each once.
  std::vector<uint64_t> needed;
};

void SortOnce(std::vector<uint64_t>* keys) {
  std::sort(keys->begin(), keys->end());
  keys->erase(std::unique(keys->begin(), keys->end()), keys->end());
}

// False when the log could not be read through.
bool SurveyLog(App& app, LogFromEnd& lines, bool with_keys, LogSurvey* survey) {
  String line, before, after, folder, last_folder;
  size_t sorted = 0;
  while (lines.Previous(&line)) {
    if (AsksNothing(app.style, line, &before, &after)) continue;
    if (CheckLogLine(before, after, app.style) != LineFault::kNone) continue;
    ++survey->renames;
    if (!with_keys) continue;
    // The lines of one folder follow each other: the folders above are
    // taken once for them.
    folder = ExtractFilePath(after, app.style);
    if (folder == last_folder) {
      survey->needed.push_back(PathKey(after, app.style));
    } else {
      AddPathKeys(after, app.style, &survey->needed);
      last_folder.swap(folder);
    }
    if (survey->needed.size() >= 2 * sorted + 4096) {
      SortOnce(&survey->needed);
      sorted = survey->needed.size();
    }
  }
  SortOnce(&survey->needed);
  return !lines.Failed();
}

// Refuses the undo, naming the newer runs in its way and how to undo them.
void RefuseForNewerRuns(App& app, const String& log, const std::vector<int>& runs) {
  app.NoteStatus(RunStatus::kFailed);
  app.con.Beep();
  ConWriteLn(app.con, u"");
  ConWriteLn(app.con, Format(u"Die Logdatei \"%s\" wird nicht rückgängig gemacht, da neuere Läufe "
                             u"ihre Dateien umbenannt haben und nicht rückgängig gemacht sind!",
                             {app.LogFileName}));
  for (const int run : runs)
    ConWriteLn(app.con, Format(u"Zuerst den Lauf %s rückgängig machen: %s",
                               {IntToStr(run), UndoCommand(app, log, run)}));
}

// Reports a line that is not renamed back; the first such line beeps.
void ReportRefusedLine(App& app, int64_t number, LineFault fault, bool* beeped) {
  app.NoteStatus(RunStatus::kFailed);
  if (!*beeped) app.con.Beep();
  *beeped = true;
  ConWriteLn(app.con, u"");
  ConWriteLn(app.con, Format(u"Die Zeile %s der Logdatei wird übergangen, %s!",
                             {IntToStr(number), LineFaultText(fault)}));
}

// Renames `app.OldName` (the name now) back to `app.NewName` (the name
// before the run); false when that failed, which is reported.
bool UndoOneLine(App& app, bool continued) {
  // A restore that continues passes over what a killed one had undone
  // after it last wrote its record.
  if (continued && LooksUndone(app)) return true;
  HeldAttributes held(app.fs, app.OldName);
  if (MoveWithRetries(app.fs, app.OldName, app.NewName, &held) == RenameResult::kDone) {
    ++app.FileCount;
    held.WriteBack(app.NewName);
    return true;
  }
  held.WriteBack(app.OldName);
  app.NoteStatus(RunStatus::kFailed);
  app.con.Beep();
  ConWriteLn(app.con, u"");
  FailureLine(app.con, Format(u"Die Datei \"%s\" konnte nicht in \"%s\" rückumbenannt werden%s",
                              {app.OldName, ExtractFileName(app.NewName, app.style),
                               app.RenameFailureReason()}));
  return false;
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
  // Every line is looked at before the first is renamed back: a file that
  // names no rename is no log, and a newer run that renamed the files again
  // is undone first.
  const std::vector<NewerRun> newer = NewerRuns(app, log);
  {
    LogSurvey survey;
    if (!SurveyLog(app, lines, !newer.empty(), &survey)) {
      RestoreFails(app, u"Die Logdatei \"%s\" konnte nicht geladen werden!");
      return;
    }
    if (survey.renames == 0) {
      RestoreFails(app, u"Die Datei \"%s\" ist keine Logdatei!");
      return;
    }
    const std::vector<int> in_the_way = RunsInTheWay(app, newer, survey.needed);
    if (!in_the_way.empty()) {
      RefuseForNewerRuns(app, log, in_the_way);
      return;
    }
  }
  lines.Rewind();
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
  bool beeped = false;
  String line;
  for (int64_t skipped = 0; skipped < done; ++skipped) lines.Previous(&line);
  // The lines beyond the count that a restore side by side did as well.
  auto also_done = record.also_done.cbegin();
  for (; done < total; ++done) {
    if (RestoreStopRequested(app)) break;
    if (!lines.Previous(&line)) {
      // The log could not be read on: the record keeps what was done.
      RestoreFails(app, u"Die Logdatei \"%s\" konnte nicht geladen werden!");
      break;
    }
    app.progress.Tick(app.FileCount);
    if (also_done != record.also_done.cend() && *also_done == done) {
      ++also_done;
      continue;
    }
    if (AsksNothing(app.style, line, &app.NewName, &app.OldName)) continue;
    if (const LineFault fault = CheckLogLine(app.NewName, app.OldName, app.style);
        fault != LineFault::kNone) {
      record.failed = true;
      ReportRefusedLine(app, total - done, fault, &beeped);
      continue;
    }
    if (!UndoOneLine(app, continued)) record.failed = true;
  }
  if (app.Aborted || done < total) {
    record.done = done;
    std::erase_if(record.also_done, [&](int64_t position) { return position < done; });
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
