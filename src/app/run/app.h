// The run state shared by the driver, the walk and the undo, and the platform
// they work on.
#pragma once

#include <cstdint>
#include <memory>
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
  std::unique_ptr<StringList> LogLines;  ///< the lines kept for a log written at the end
  /// The most bytes of a log a restore reads at a time (made small in tests).
  size_t LogPieceBytes = size_t{1} << 20;
  /// The lock of the log, held from before the journal's recovery to the end
  /// of the run (record/log_files.h).
  std::unique_ptr<FileLock> LogLock;
  /// Whether that lock was had: held, held by another run, or not to be had.
  LockResult LogLockResult = LockResult::kUnavailable;
  /// Where the renames of the run note the placeholders they make
  /// (record/placeholders.h), shared by its workers; null without the lock.
  std::shared_ptr<PlaceholderNotes> Placeholders;

  /// Where a cleaning run records each rename as it happens (record/journal.h):
  /// the journal beside the log, or the log itself written in place.
  struct RenameRecord {
    std::unique_ptr<AppendFile> file;
    String path;            ///< the file `file` writes
    bool in_place = false;  ///< `file` is the log itself
    bool created = false;   ///< the log was created for writing in place
    int64_t lines = 0;      ///< renames recorded in `file`
    /// In place: the earlier log, kept while the first line is pending.
    std::string earlier;
    std::string line;  ///< room for the bytes of a line, reused
    /// The lines staged and neither confirmed nor withdrawn yet, oldest
    /// first: one at most where `file` cannot overwrite a line
    /// (`AppendFile::CanBlank`), one per worker where it can.
    struct Pending {
      int64_t ticket;  ///< the file's name for it
      int64_t line;    ///< its number among `written`
      size_t bytes;    ///< its length
    };
    std::vector<Pending> pending;
    int64_t written = 0;  ///< lines in `file`: records, pending, blank
    int64_t blanks = 0;   ///< blank lines among them, which the log leaves out
  } Record;
  /// The file's name for the line this App (one worker) staged last.
  int64_t RecordTicket = 0;

  /// Day and month names of the user's locale, as adjusted at start-up.
  FormatSettings LocaleNames;

  /// Paths the walk never renames and never renames onto: program, data file
  /// and log, as given and made absolute. Filled by `OwnFiles` (rename.h)
  /// when the walk first needs them.
  std::vector<String> OwnFiles;

  /// Set while this is one of the workers of a run that cleans several
  /// folders at once (run/workers.h): what they share, the record of the
  /// run among it. Null for the run itself and for a run of one worker.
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
