#include "app/cli/driver.h"

#include <algorithm>
#include <memory>
#include <new>
#include <vector>

#include "app/cli/check_parameters.h"
#include "app/cli/help.h"
#include "app/cli/history.h"
#include "app/cli/options.h"
#include "app/cli/parse_command_line.h"
#include "app/record/journal.h"
#include "app/record/log_files.h"
#include "app/record/run_record.h"
#include "app/record/save_log.h"
#include "app/undo/restore.h"
#include "app/walk/preview.h"
#include "app/walk/walk.h"
#include "support/error.h"
#include "system/konsole.h"
#include "system/messages.h"
#include "system/regional.h"

namespace fnclean {

namespace {

constexpr char16_t kVersion[] = u"V1.0";
constexpr char16_t kYear[] = u"2025";

constexpr StringView kMakerNotice = TrLater(u"Geschrieben vom fnclean-Team. ");
constexpr char16_t kMakerLabel[] = u"Copyright (c)";
constexpr char16_t kMakerMail[] = u"fnclean@example.org";
constexpr char16_t kMakerWeb[] = u"https://fnclean.example.org";

// The last-resort report of an error that nothing else caught.
void ReportError(App& app, StringView class_name, StringView message) {
  try {
    app.NoteStatus(RunStatus::kFailed);
    app.con.Beep();
    ConWriteLn(app.con, u"");
    ConWriteLn(app.con, String(class_name) + u": " + String(message));
  } catch (...) {
    // The console itself failed; there is nowhere left to report to.
  }
}

}  // namespace

// The banner's first line.
static String ProgramTitle(const App& app, StringView Version) {
  return Format(u"%s %s (%s)", {ExtractFileName(app.ProgramPath, app.style), Version, u"D10.3"});
}

void ShowBanner(App& app, StringView Year, StringView Version) {
  ConWriteLn(app.con, ProgramTitle(app, Version));
  ConWrite(app.con, Tr(kMakerNotice));
  ConWriteLn(app.con, Format(u"%s %s", {kMakerLabel, Year}));
  ConWriteLn(app.con, Format(Tr(u"    E-Mail: %s, Internet: %s"), {kMakerMail, kMakerWeb}));
}

void InitProgram(App& app) {
  // The record's state, made once for the App (a test may have set it up).
  if (!app.record) app.record = std::make_shared<RunRecord>();
  app.Aborted = false;
  app.opt.InFile.clear();
  app.opt.DatFileName = ChangeFileExt(app.ProgramPath, u".dat", app.style);
  app.opt.LogFileName = ChangeFileExt(app.ProgramPath, u".log", app.style);
  app.opt.DefaultLogFileName = app.opt.LogFileName;
  app.opt.UseDatFile = app.opt.Transliterate = app.opt.RestoreMode = app.opt.WithSubfolders =
      app.opt.PreviewMode = false;
  app.opt.DatFileGiven = app.opt.CheckMode = app.opt.AllEmoji = app.opt.JobsGiven = false;
  app.opt.Jobs = 1;
  app.SetTarget(Target::kNone);
  app.Matched = 0;
  app.opt.RenameFolders = false;
  app.FileCount = 0;
  app.DatFile.reset();
  app.record->LogLines.reset();
  const InVoice chatter(app.progress, Voice::kChatter);
  ConWriteLn(app.con, u"");
  ShowBanner(app, kYear, kVersion);
  ConWriteLn(app.con, u"");
}

void ShowVersion(App& app) {
  ConWriteLn(app.con, ProgramTitle(app, kVersion));
  ConWriteLn(app.con, Tr(u"Lizenz: MIT"));
}

void ShowSettings(App& app) {
  const InVoice chatter(app.progress, Voice::kChatter);
  if (!app.opt.RestoreMode) ConWriteLn(app.con, Format(Tr(u"Indatei: \"%s\""), {app.opt.InFile}));
  std::vector<const Option*> lines;
  for (const Option& option : OptionTable())
    if (option.setting != nullptr) lines.push_back(&option);
  std::stable_sort(lines.begin(), lines.end(), [](const Option* a, const Option* b) {
    return a->settings_place < b->settings_place;
  });
  for (const Option* option : lines) {
    const String value = option->setting(app);
    if (!value.empty()) ConWriteLn(app.con, Format(Tr(option->settings_label), {value}));
  }
  ConWriteLn(app.con, u"");
}

bool LoadAllowedChars(App& app) {
  if (app.opt.RestoreMode || !app.opt.UseDatFile) return true;
  // A load that fails beeps, and a quiet run then shows its line after all.
  const InVoice chatter(app.progress, Voice::kChatter);
  if (app.DatFile->Load(app.fs, app.con, app.opt.DatFileName)) return true;
  app.NoteStatus(RunStatus::kFailed);
  return false;
}

// Writes `text` as chatter, which a quiet run leaves out.
static void Chatter(App& app, StringView text) {
  const InVoice chatter(app.progress, Voice::kChatter);
  ConWrite(app.con, text);
}

// While the walk or an undo runs, Ctrl+C (or a closed window) stops it like
// Esc, so that the renames done so far reach the log (or the undo's record);
// the log is saved before a closed window may end the process.
class CatchInterrupts {
 public:
  explicit CatchInterrupts(Console& con) : con_(con) { con_.CatchInterrupts(true); }
  ~CatchInterrupts() { con_.CatchInterrupts(false); }
  CatchInterrupts(const CatchInterrupts&) = delete;
  CatchInterrupts& operator=(const CatchInterrupts&) = delete;

 private:
  Console& con_;
};

// The part of the run that needs the data file and the log lines. False when
// the run ends before its summary.
static bool RunWithObjects(App& app) {
  app.fs.SetAttributes(app.opt.LogFileName, 0);
  if (app.opt.RestoreMode) {
    Chatter(app, Tr(u"Rückumbenennung läuft..."));
    {
      CatchInterrupts guard(app.con);
      app.progress.Begin(true);
      RestoreFromLog(app);
      app.progress.End();
    }
    Chatter(app, u"\r\n");
  } else {
    if (!LoadAllowedChars(app)) return false;
    if (app.opt.PreviewMode ? !PreviewLogCheck(app) : !OpenRenameRecord(app)) return false;
    Chatter(app, app.opt.PreviewMode ? Tr(u"Vorschau läuft...") : Tr(u"Umbenennung läuft..."));
    app.record->LogLines->clear();
    // Held until the log is saved: a closed window waits for that.
    CatchInterrupts guard(app.con);
    try {
      app.progress.Begin(false);
      const String folder = ExtractFilePath(app.opt.InFile, app.style);
      if (app.opt.WithSubfolders)
        RenameInTree(app, folder);
      else
        RenameInFolder(app, folder);
      app.progress.End();
      Chatter(app, u"\r\n");
      if (!app.opt.PreviewMode) SaveLog(app);
    } catch (...) {
      // Whatever went wrong, the renames already done are recorded before
      // the error is reported. A preview renamed nothing.
      if (!app.opt.PreviewMode) SaveLogAfterError(app);
      throw;
    }
  }
  Chatter(app, u"\r\n");
  return true;
}

// The data file and the log lines live while the run does, and are released
// on every way out of it, an error included.
class RunObjects {
 public:
  explicit RunObjects(App& app) : app_(app) {
    app_.DatFile = std::make_unique<TDatFile>();
    app_.record->LogLines = std::make_unique<StringList>();
  }
  ~RunObjects() {
    app_.record->Renames = RenameRecord();
    app_.record->LogLines.reset();
    app_.DatFile.reset();
  }
  RunObjects(const RunObjects&) = delete;
  RunObjects& operator=(const RunObjects&) = delete;

 private:
  App& app_;
};

// A name without wildcards that no file of the tree has is most likely a
// typo: the run says so instead of passing for a success.
static void ReportNothingMatched(App& app) {
  if (app.style != PathStyle::kPosix || app.opt.RestoreMode || !app.opt.WithSubfolders ||
      app.Aborted || app.Matched > 0)
    return;
  const String name = ExtractFileName(app.opt.InFile, app.style);
  if (name.find_first_of(u"*?[") != String::npos) return;
  app.NoteStatus(RunStatus::kFailed);
  ConWriteLn(app.con, Format(Tr(u"Keine Datei \"%s\" gefunden!"), {name}));
}

static void RunJobOn(App& app) {
  ShowSettings(app);
  bool summary;
  {
    RunObjects objects(app);
    summary = RunWithObjects(app);
  }
  if (!summary) return;
  ShowSummary(app);
  ReportNothingMatched(app);
}

void RunJob(App& app) {
  if (app.opt.PreviewMode)
    RunAsPreview(app, RunJobOn);
  else
    RunJobOn(app);
  // A check tells a script whether the tree needs the run.
  if (app.opt.CheckMode && app.FileCount > 0) app.NoteStatus(RunStatus::kFailed);
}

void ShowSummary(App& app) {
  // A signal noted outside the walk stops the run all the same.
  if (app.con.InterruptRequested()) app.Aborted = true;
  if (app.Aborted) {
    app.NoteStatus(RunStatus::kStopped);
    ConWriteLn(app.con, Tr(u"Es wurde durch den Benutzer abgebrochen!"));
  }
  const String count = GroupDigits(app.FileCount);
  const InVoice chatter(app.progress, Voice::kChatter);
  if (app.opt.RestoreMode)
    ConWriteLn(app.con, Format(Tr(u"Rückumbenannte Dateien: %s"), {count}));
  else if (app.opt.PreviewMode)
    ConWriteLn(app.con, Format(Tr(u"Umzubenennende Dateien: %s"), {count}));
  else
    ConWriteLn(app.con, Format(Tr(u"Umbenannte Dateien: %s"), {count}));
}

// Opens the report the command line asked for, if any. A report file is
// never one of the program's own files: it is emptied first.
static bool OpenReport(App& app) {
  if (!app.opt.ReportWanted) return true;
  auto report = std::make_shared<Report>(app.style);
  if (!app.opt.ReportFile.empty()) {
    String path;
    if (app.fs.ExpandFileName(app.opt.ReportFile, &path)) app.opt.ReportFile = path;
    std::vector<String> own = {app.ProgramPath, app.opt.DatFileName, app.opt.LogFileName};
    for (String& o : LogOwnedPaths(app)) own.push_back(std::move(o));
    bool is_own = false;
    for (const String& o : own) {
      String absolute;
      is_own = is_own || SameText(o, app.opt.ReportFile) ||
               (app.fs.ExpandFileName(o, &absolute) && SameText(absolute, app.opt.ReportFile));
    }
    Failure failure;
    std::unique_ptr<AppendFile> file =
        is_own ? nullptr : app.fs.OpenAppend(app.opt.ReportFile, AppendMode::kEmpty, &failure);
    if (!file) {
      app.NoteStatus(RunStatus::kFailed);
      app.con.Beep();
      ConWriteLn(app.con, Format(Tr(u"Der Bericht \"%s\" konnte nicht erstellt werden%s!"),
                                 {app.opt.ReportFile, is_own ? String() : app.FailureReason()}));
      return false;
    }
    report->ToFile(std::move(file));
  }
  app.report = std::move(report);
  return true;
}

// The last line of the report, once the exit status is known; the status
// where the report could not be written.
static int EndReport(App& app, int status, bool ran) {
  if (!app.report) return status;
  try {
    const bool logged = ran && !app.opt.PreviewMode;
    app.report->Summary(app.con, status, logged ? StringView(app.opt.LogFileName) : StringView());
    if (!app.report->Failed()) return status;
    app.NoteStatus(RunStatus::kFailed);
    app.con.Beep();
    ConWriteLn(app.con, Format(Tr(u"Der Bericht \"%s\" konnte nicht geschrieben werden!"),
                               {app.opt.ReportFile}));
  } catch (...) {
    // Standard output itself failed; there is nowhere left to report to.
    app.NoteStatus(RunStatus::kFailed);
  }
  return app.process.ExitStatus(app.Status);
}

// The default data file and log live beside the program where it can write
// there (Windows), or where they are there already (a portable copy); else in
// the user's own folders, under the same names. On POSIX the user's folders
// are the rule: a copy in /usr/bin run by root must not write there, nor a
// build folder keep the undo history. Placed once the command line stands,
// so the help and a refused command line make no folder; a data file or log
// it named stays.
static void PlaceOwnFiles(App& app, bool log_given) {
  String dat = ChangeFileExt(app.ProgramPath, u".dat", app.style);
  String log = ChangeFileExt(app.ProgramPath, u".log", app.style);
  const bool beside = app.style == PathStyle::kPosix
                          ? app.fs.FileExists(dat) || app.fs.FileExists(log)
                          : app.process.ProgramFolderWritable();
  if (!beside) {
    const String settings = app.process.UserFolder(UserFiles::kSettings);
    const String history = app.process.UserFolder(UserFiles::kHistory);
    if (!settings.empty()) dat = settings + ExtractFileName(dat, app.style);
    if (!history.empty()) log = history + ExtractFileName(log, app.style);
  }
  if (!app.opt.DatFileGiven) app.opt.DatFileName = dat;
  if (!log_given) app.opt.LogFileName = log;
  app.opt.DefaultLogFileName = log;
}

// The steps in the order their refusals take precedence.
bool PrepareRun(App& app) {
  const CommandLineSetting setting = CommandLineSettingOf(app);
  const CommandLine line = ParseCommandLine(app.process.Arguments(), setting);
  app.opt = line.opt;
  if (line.quiet) app.progress.Quiet();
  // A report file is written also where the command line ends here, and
  // never over one of the program's own files: it needs to know where they
  // are.
  const bool stops = line.help || line.refusal.has_value();
  if (!stops || (app.opt.ReportWanted && !app.opt.ReportFile.empty()))
    PlaceOwnFiles(app, line.log_given);
  if (line.help) {
    ShowHelp(app, false);
    return false;
  }
  if (line.refusal) {
    ShowRefusal(app, *line.refusal);
    return false;
  }
  if (!DatFileReady(app)) return false;
  // One run per log at a time. A journal left by a killed run is completed
  // into the log before anything else looks at the log.
  if (!LockTheLog(app, line.history) || !RecoverJournal(app)) return false;
  if (line.history) {
    ShowHistory(app);
    return false;
  }
  if (!RestoreLogReady(app, line.run) || !InFileReady(app, line.in_files, setting)) return false;
  // Where every call waits for the network, folders side by side pay.
  if (!app.opt.JobsGiven && !app.opt.RestoreMode)
    app.opt.Jobs = app.fs.OnNetwork(ExtractFilePath(app.opt.InFile, app.style)) ? kNetworkJobs : 1;
  return true;
}

int RunProgram(App& app) {
  const SpeakTheUsersLanguage language(app.process);
  app.LocaleNames = app.process.LocaleFormatSettings();
  StripDayNameDots(app.LocaleNames);
  AdjustMonthNames(app.LocaleNames);
  app.process.QuietCriticalErrors();
  bool ran = false;
  try {
    const std::vector<String> args = app.process.Arguments();
    if (VersionRequested(args, app.style)) {
      ShowVersion(app);
    } else {
      // POSIX: what went wrong goes to standard error.
      if (app.style == PathStyle::kPosix) app.progress.SplitTrouble();
      if (QuietRequested(args, app.style, app.OptionChar())) app.progress.Quiet();
      if (ReportToOutputRequested(args, app.style)) {
        app.progress.AllToErrors();
        app.opt.ReportWanted = true;
      }
      InitProgram(app);
      const bool ready = PrepareRun(app);
      if (OpenReport(app) && ready) {
        ran = true;
        RunJob(app);
      }
    }
  } catch (const Error& e) {
    ReportError(app, U16(e.ClassName()), U16(e.what()));
  } catch (const std::bad_alloc&) {
    ReportError(app, u"EOutOfMemory", Tr(u"Zu wenig Arbeitsspeicher"));
  } catch (const std::exception& e) {
    ReportError(app, u"Exception", U16(e.what()));
  }
  app.process.RestoreErrorMode();
  // A run that a signal reached ends as stopped, wherever it was.
  if (app.con.InterruptRequested()) app.NoteStatus(RunStatus::kStopped);
  return EndReport(app, app.process.ExitStatus(app.Status), ran);
}

}  // namespace fnclean
