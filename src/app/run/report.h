// The machine-readable report of a run (--json, /O): one JSON object a line
// for each entry the run decided about, and a summary at the end.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

#include "support/paths.h"
#include "support/strings.h"
#include "system/console.h"
#include "system/file_system.h"

namespace fnclean {

/// What the run did with an entry.
enum class ReportAction {
  kRename,   ///< renamed (and recorded in the log)
  kPreview,  ///< a preview would rename it
  kRestore,  ///< an undo renamed it back
  kSkip,     ///< left alone on purpose: an own file, a folder that holds one, a log line
  kFail,     ///< the rename failed, or the entry could not be looked at
};

/// The reason that a message gives behind its text, " (in use)", as the
/// report gives it: "in use".
String ReportReason(StringView reason);

/// The lines of a report. Names are full paths as UTF-8 strings; where a
/// name cannot be written as one (POSIX: bytes that are not UTF-8; Windows:
/// a lone surrogate), "old_bytes" and "new_bytes" carry it whole in Base64:
/// POSIX the bytes of the path, Windows its UTF-16 LE units. Safe for
/// several threads: each line is handed on in one piece.
class Report {
 public:
  explicit Report(PathStyle style) : style_(style) {}
  Report(const Report&) = delete;
  Report& operator=(const Report&) = delete;

  /// The lines go to `file` from now on; else to standard output.
  void ToFile(std::unique_ptr<AppendFile> file) { file_ = std::move(file); }

  /// One entry; `new_path` and `reason` are left out when empty. Standard
  /// output is written through `con` (Console::WriteOutput).
  void Entry(Console& con, ReportAction action, StringView old_path, StringView new_path,
             bool folder, StringView reason);

  /// The last line: the count of each action, the exit status, the log
  /// (null when empty).
  void Summary(Console& con, int exit_status, StringView log);

  /// The line of an entry, without its line end (for the tests).
  std::string EntryLine(ReportAction action, StringView old_path, StringView new_path, bool folder,
                        StringView reason) const;

  /// True once a line could not be written to the file.
  bool Failed() const { return failed_; }

 private:
  void Put(Console& con, std::string line);
  void AddPath(std::string* line, const char* key, StringView path) const;

  const PathStyle style_;
  std::unique_ptr<AppendFile> file_;
  std::mutex file_lock_;
  std::atomic<bool> failed_{false};
  std::atomic<int64_t> counts_[5] = {};
};

}  // namespace fnclean
