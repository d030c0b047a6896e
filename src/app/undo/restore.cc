#include "app/undo/restore.h"

#include <algorithm>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <utility>
#include <vector>

#include "app/record/log_files.h"
#include "app/record/log_format.h"
#include "app/record/restore_record.h"
#include "app/record/run_record.h"
#include "app/run/move.h"
#include "app/run/workers.h"
#include "app/undo/line_check.h"
#include "app/undo/log_from_end.h"
#include "app/undo/newer_runs.h"
#include "app/undo/undo_line.h"
#include "app/undo/undo_schedule.h"
#include "system/konsole.h"
#include "system/messages.h"

namespace fnclean {

namespace {

// Where a stopped restore left `line` undone already: the file is no longer
// under its current name, and its earlier name is there again.
bool LooksUndone(App& app, const UndoLine& line) {
  return !app.Exists(line.after) && app.Exists(line.before);
}

// Ends the restore as failed with a beep and `text` about the log, after an
// empty line.
void RestoreFails(App& app, StringView text) {
  app.NoteStatus(RunStatus::kFailed);
  app.con.Beep();
  ConWriteLn(app.con, u"");
  ConWriteLn(app.con, Format(text, {app.opt.LogFileName}));
}

// Splits the log line `text` into the run's earlier path and its later one.
// True for a line that asks for nothing: empty, or both paths the same.
bool AsksNothing(PathStyle style, StringView text, UndoLine* line) {
  SplitLogPaths(text, style, &line->before, &line->after);
  return line->before == line->after;
}

// What keeps `line` at `position` (0 for the last line) from being renamed
// back; kNone for a line that may be.
LineFault LineFaultAt(const LogFromEnd& lines, int64_t position, const UndoLine& line,
                      PathStyle style) {
  const LineFault fault = CheckLogLine(line.before, line.after, style);
  return fault == LineFault::kNone && position == 0 && lines.LastLineCut() ? LineFault::kCut
                                                                           : fault;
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
  String text, folder, last_folder;
  UndoLine line;
  size_t sorted = 0;
  for (int64_t position = 0; lines.Previous(&text); ++position) {
    if (AsksNothing(app.style, text, &line)) continue;
    if (LineFaultAt(lines, position, line, app.style) != LineFault::kNone) continue;
    ++survey->renames;
    if (!with_keys) continue;
    // The lines of one folder follow each other: the folders above are
    // taken once for them.
    folder = ExtractFilePath(line.after, app.style);
    if (folder == last_folder) {
      survey->needed.push_back(PathKey(line.after, app.style));
    } else {
      AddPathKeys(line.after, app.style, &survey->needed);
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
  ConWriteLn(app.con,
             Format(Tr(u"Die Logdatei \"%s\" wird nicht rückgängig gemacht, da neuere Läufe "
                       u"ihre Dateien umbenannt haben und nicht rückgängig gemacht sind!"),
                    {app.opt.LogFileName}));
  for (const int run : runs)
    ConWriteLn(app.con, Format(Tr(u"Zuerst den Lauf %s rückgängig machen: %s"),
                               {IntToStr(run), UndoCommand(app, log, run)}));
}

// Reports `line`, the line `number` of the log, that is not renamed back;
// the first such line beeps.
void ReportRefusedLine(App& app, const UndoLine& line, int64_t number, LineFault fault,
                       bool* beeped) {
  app.NoteStatus(RunStatus::kFailed);
  if (!*beeped) app.con.Beep();
  *beeped = true;
  app.Tell(ReportAction::kSkip, line.after, line.before, false, LineFaultText(fault));
  ConWriteLn(app.con, u"");
  ConWriteLn(app.con, Format(Tr(u"Die Zeile %s der Logdatei wird übergangen, %s!"),
                             {IntToStr(number), LineFaultText(fault)}));
}

// Renames `line.after` (the name now) back to `line.before` (the name
// before the run); false when that failed, which is reported.
bool UndoOneLine(App& app, const UndoLine& line, bool continued) {
  // A restore that continues passes over what a killed one had undone
  // after it last wrote its record.
  if (continued && LooksUndone(app, line)) return true;
  HeldAttributes held(app.fs, line.after);
  if (MoveWithRetries(app.fs, line.after, line.before, &held, kRenameAttempts,
                      app.record->Placeholders.get()) == RenameResult::kDone) {
    CountRename(app);
    held.WriteBack(line.before);
    if (app.report)
      app.Tell(ReportAction::kRestore, line.after, line.before,
               app.fs.DirectoryExists(line.before));
    return true;
  }
  held.WriteBack(line.after);
  const String reason = app.RenameFailureReason();
  if (app.report)
    app.Tell(ReportAction::kFail, line.after, line.before, app.fs.DirectoryExists(line.after),
             ReportReason(reason));
  const ConsoleTurn turn(app);
  app.NoteStatus(RunStatus::kFailed);
  app.con.Beep();
  ConWriteLn(app.con, u"");
  FailureLine(app.con, Format(Tr(u"Die Datei \"%s\" konnte nicht in \"%s\" rückumbenannt werden%s"),
                              {line.after, ExtractFileName(line.before, app.style), reason}));
  return false;
}

// What the workers of a restore share. `lock` guards every member that
// changes, and is never taken while the console is held.
struct SharedUndo {
  SharedUndo(App& run, LogFromEnd& log, RestoreRecord& restore_record, int64_t lines_in_log,
             bool continuing)
      : app(run),
        lines(log),
        record(restore_record),
        total(lines_in_log),
        continued(continuing),
        schedule(run.style, restore_record.done) {}

  App& app;
  LogFromEnd& lines;
  RestoreRecord& record;
  const int64_t total;
  const bool continued;
  UndoSchedule schedule;
  /// The next of `record.also_done` the reading has not reached yet.
  size_t also = 0;
  bool read_failed = false;
  /// A worker ended by an error: the others end too.
  bool broken = false;
  /// A refused line beeped already; used while the console is held.
  bool beeped = false;
  std::mutex lock;
  std::condition_variable changed;
  String text;    // room for the lines read
  UndoLine read;  // and their paths
};

// True while a line can be read: the window has room, a line is left, and
// the log could be read so far.
bool CanRead(const SharedUndo& s) {
  return !s.read_failed && s.schedule.Added() < s.total && s.schedule.HasRoom();
}

// Reads the next line into the schedule, where `CanRead`. False when it
// could not be read.
bool ReadLine(SharedUndo& s, App& worker) {
  const int64_t position = s.schedule.Added();
  if (!s.lines.Previous(&s.text)) {
    s.read_failed = true;
    return false;
  }
  UndoSchedule::Kind kind = UndoSchedule::Kind::kRename;
  if (s.also < s.record.also_done.size() && s.record.also_done[s.also] == position) {
    ++s.also;
    kind = UndoSchedule::Kind::kDone;
  } else if (AsksNothing(worker.style, s.text, &s.read)) {
    kind = UndoSchedule::Kind::kDone;
  } else if (LineFaultAt(s.lines, position, s.read, worker.style) != LineFault::kNone) {
    kind = UndoSchedule::Kind::kAlone;
  }
  if (kind == UndoSchedule::Kind::kDone) TickProgress(worker);
  s.schedule.Add(s.read.before, s.read.after, kind);
  return true;
}

// Renames `line`, at `position`, back. False when it failed.
bool UndoLineAt(SharedUndo& s, App& worker, int64_t position, const UndoLine& line) {
  TickProgress(worker);
  if (const LineFault fault = LineFaultAt(s.lines, position, line, worker.style);
      fault != LineFault::kNone) {
    const ConsoleTurn turn(worker);
    ReportRefusedLine(worker, line, s.total - position, fault, &s.beeped);
    return false;
  }
  return UndoOneLine(worker, line, s.continued);
}

// One worker: takes the lines that are ready until none is left, the
// restore is stopped or the log cannot be read on. It reads on only while
// no line is ready, and looks for a stop once before each line it reads or
// takes (none after the last). So a worker that runs alone goes line by
// line: it never holds a line read ahead when it stops, and never waits.
void UndoLines(SharedUndo& s, App& worker) {
  std::unique_lock hold(s.lock);
  UndoLine line;
  try {
    for (;;) {
      if (s.broken) break;
      const bool ready = s.schedule.HasReady();
      if ((ready || CanRead(s)) && StopRequested(worker)) break;
      const bool read = !ready && CanRead(s) && ReadLine(s, worker);
      int64_t position = 0;
      if (s.schedule.Take(&position, &line)) {
        // A worker that finds a line ready wakes the next one only where
        // another is left for it: where the lines of one folder follow each
        // other, the worker that did one goes on with the next.
        if (s.schedule.HasReady()) s.changed.notify_one();
        hold.unlock();
        const bool undone = UndoLineAt(s, worker, position, line);
        hold.lock();
        if (!undone) s.record.failed = true;
        s.schedule.Done(position);
        continue;
      }
      if (read) continue;
      // Nothing ready and nothing to read: with no line at hand anywhere,
      // every line read is done (the first one not done would be ready).
      if (s.schedule.Running() == 0) break;
      s.changed.wait(hold);
    }
  } catch (...) {
    if (!hold.owns_lock()) hold.lock();
    s.broken = true;
    s.changed.notify_all();
    throw;
  }
  s.changed.notify_all();
}

// Undoes the lines from `record->done` on with `app.opt.Jobs` workers (one
// runs here, on `app`); answers the lines done without a gap and leaves
// those done beyond them in `record->also_done`.
int64_t UndoLinesOfLog(App& app, LogFromEnd& lines, int64_t total, bool continued,
                       RestoreRecord* record) {
  SharedUndo s(app, lines, *record, total, continued);
  WorkerPool pool(app);
  for (int i = 0; i < std::max(app.opt.Jobs, 1); ++i)
    pool.Add([&s](App& worker) { UndoLines(s, worker); });
  pool.Run();
  // The record keeps what was done.
  if (s.read_failed) RestoreFails(app, Tr(u"Die Logdatei \"%s\" konnte nicht geladen werden!"));
  const int64_t done = s.schedule.DoneWithoutGap();
  std::vector<int64_t> also_done = s.schedule.DoneBeyond();
  also_done.insert(also_done.end(), record->also_done.begin() + static_cast<std::ptrdiff_t>(s.also),
                   record->also_done.end());
  std::erase_if(also_done, [&](int64_t position) { return position < done; });
  record->also_done = std::move(also_done);
  return done;
}

// Without a number of workers on the command line, the undo works as the
// run did where the files lie: folders side by side on a network share. The
// last line of the log, the first to be undone, tells where that is.
void JobsWhereTheFilesLie(App& app, LogFromEnd& lines) {
  String text;
  UndoLine line;
  bool found = false;
  while (!found && lines.Previous(&text)) found = !AsksNothing(app.style, text, &line);
  lines.Rewind();
  if (!found || !app.fs.OnNetwork(ExtractFilePath(line.after, app.style))) return;
  app.opt.Jobs = kNetworkJobs;
}

}  // namespace

void RestoreFromLog(App& app) {
  LogFromEnd lines(app.fs, app.record->LogPieceBytes);
  if (!lines.Open(app.opt.LogFileName)) {
    RestoreFails(app, Tr(u"Die Logdatei \"%s\" konnte nicht geladen werden!"));
    return;
  }
  if (lines.Lines() == 0) {
    RestoreFails(app, Tr(u"Die Logdatei \"%s\" ist leer!"));
    return;
  }
  const String log = RealLog(app);
  const uint64_t fingerprint = lines.Fingerprint();
  RestoreRecord record = ReadRestoreRecord(app, log, fingerprint);
  const int64_t total = lines.Lines();
  if (record.found && record.finished) {
    RestoreFails(app,
                 Tr(u"Die Umbenennungen der Logdatei \"%s\" wurden bereits rückgängig gemacht!"));
    return;
  }
  // Every line is looked at before the first is renamed back: a file that
  // names no rename is no log, and a newer run that renamed the files again
  // is undone first.
  const std::vector<NewerRun> newer = NewerRuns(app, log);
  {
    LogSurvey survey;
    if (!SurveyLog(app, lines, !newer.empty(), &survey)) {
      RestoreFails(app, Tr(u"Die Logdatei \"%s\" konnte nicht geladen werden!"));
      return;
    }
    if (survey.renames == 0) {
      RestoreFails(app, Tr(u"Die Datei \"%s\" ist keine Logdatei!"));
      return;
    }
    const std::vector<int> in_the_way = RunsInTheWay(app, newer, survey.needed);
    if (!in_the_way.empty()) {
      RefuseForNewerRuns(app, log, in_the_way);
      return;
    }
  }
  lines.Rewind();
  if (!app.opt.JobsGiven) JobsWhereTheFilesLie(app, lines);
  const bool continued = record.found;
  if (continued) {
    record.done = std::min(record.done, total);
    const InVoice chatter(app.progress, Voice::kChatter);
    ConWriteLn(app.con, u"");
    ConWrite(app.con, Format(Tr(u"Die Rückumbenennung wird fortgesetzt, %s von %s Zeilen waren "
                                u"bereits erledigt..."),
                             {IntToStr(record.done), IntToStr(total)}));
  } else {
    // Left behind should the restore be stopped or killed; where it cannot
    // be written, the restore goes on as it always did.
    record = RestoreRecord();
    WriteRestoreRecord(app, log, fingerprint, record);
  }
  String line;
  for (int64_t skipped = 0; skipped < record.done; ++skipped) lines.Previous(&line);
  const int64_t done = UndoLinesOfLog(app, lines, total, continued, &record);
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
