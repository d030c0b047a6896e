// The run state shared by the driver, the walk and the undo, and the platform
// they work on.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "app/naming/target.h"
#include "app/run/progress.h"
#include "app/run/report.h"
#include "app/run/run_options.h"
#include "datfile/dat_file.h"
#include "support/paths.h"
#include "support/string_list.h"
#include "support/strings.h"
#include "system/code_page.h"
#include "system/console.h"
#include "system/file_system.h"
#include "system/messages.h"
#include "system/process.h"

namespace fnclean {

struct Crew;
struct RunRecord;

/// Folders worked on at once on a network share unless the command line
/// says otherwise: every call there waits for the network.
constexpr int kNetworkJobs = 16;

struct App {
  App(FileSystem& f, Console& c, Process& p)
      : fs(f),
        progress(c),
        con(progress),
        process(p),
        style(f.Style()),
        ProgramPath(p.ProgramPath()) {
    SetTarget(Target::kNone);
  }

  FileSystem& fs;
  /// The console `c`, with the counter of a long walk.
  Progress progress;
  /// Every console use of the run goes through `progress`.
  Console& con;
  Process& process;
  PathStyle style;
  String ProgramPath;  ///< full path of the running program file

  /// The options of the command line; a worker of the run copies them whole.
  Options opt;
  /// The report once it is open; shared by the workers and a preview.
  std::shared_ptr<Report> report;

  /// Sets the target of the names, its rules, and the rules of the free names.
  void SetTarget(Target target) {
    opt.NameTarget = target;
    opt.Rules = RulesFor(target, style);
  }

  /// Takes over the options and what the run shares with its workers (the
  /// report, the locale names) from `run`.
  void ShareRunOf(const App& run) {
    opt = run.opt;
    report = run.report;
    LocaleNames = run.LocaleNames;
  }

  // Progress of the run.
  bool Aborted = false;
  /// Files the in-file's name part matched in the walk, renamed or not;
  /// with `RenameFolders` and a name part of one name, folders that have it
  /// too.
  int64_t Matched = 0;
  int32_t FileCount = 0;
  /// Read only during a walk, so every worker of a run reads the one file.
  std::shared_ptr<TDatFile> DatFile;
  /// The record's state (record/run_record.h): the log's lines, its lock,
  /// the placeholders and the journal. Set by the driver for the run (or by
  /// a test); the workers of the run share the run's, a preview has its own.
  std::shared_ptr<RunRecord> record;
  /// The file's name for the line this App (one worker) staged last.
  int64_t RecordTicket = 0;
  /// Room for the bytes of the line this App stages, reused.
  std::string RecordLine;

  /// Day and month names of the user's locale, as adjusted at start-up.
  FormatSettings LocaleNames;

  /// Paths the walk never renames and never renames onto: program, data file
  /// and log, as given and made absolute. Filled by `OwnFiles` (rename.h)
  /// when the walk first needs them.
  std::vector<String> OwnFiles;

  /// Set while this is one of the workers of a run that cleans several
  /// folders at once (run/workers.h): what they share. Null for the run
  /// itself and for a run of one worker.
  Crew* crew = nullptr;

  /// How the run ended so far; only ever grows more severe.
  RunStatus Status = RunStatus::kDone;
  void NoteStatus(RunStatus status) {
    if (static_cast<int>(status) > static_cast<int>(Status)) Status = status;
  }

  /// True when an entry, file or folder, answers to `path`.
  bool Exists(const String& path) { return fs.GetAttributes(path) != -1; }

  /// The text of `failure` in parentheses, behind a blank, for the end of
  /// a message; empty where there is none to give.
  static String FailureReason(const Failure& failure) {
    const String reason = FailureText(failure);
    return reason.empty() ? reason : u" (" + reason + u")";
  }

  /// `FailureReason` of the file system's last failure.
  String FailureReason() { return FailureReason(fs.LastFailure()); }

  /// `FailureReason` of a failed rename. On POSIX every failure line gives
  /// its reason: a rename that failed without one of the system's found its
  /// target taken.
  String RenameFailureReason() {
    const Failure failure = fs.LastFailure();
    const bool untold = failure.code == Fault::kNone || failure.code == Fault::kExists;
    return untold && style == PathStyle::kPosix ? u" (" + Tr(u"Name schon vergeben") + u")"
                                                : FailureReason(failure);
  }

  /// Tells the report, if there is one, what became of an entry.
  void Tell(ReportAction action, StringView old_path, StringView new_path, bool folder,
            StringView reason = StringView()) {
    if (report) report->Entry(con, action, old_path, new_path, folder, reason);
  }

  /// The option character of this platform ("/" or "-").
  char16_t OptionChar() const { return process.OptionChar(); }
};

}  // namespace fnclean
