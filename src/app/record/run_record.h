// The record's state of one run: the lines kept for a log written at the
// end, the lock of the log, the placeholders the renames note, and the
// journal the renames are recorded in as they happen. A run's `App` reaches
// it through `App::record`; the workers of the run share the one of the run
// (run/workers.h), and only what one worker staged last is its own
// (`App::RecordTicket`, `App::RecordLine`).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "support/string_list.h"
#include "support/strings.h"
#include "system/file_system.h"

namespace fnclean {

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
};

struct RunRecord {
  std::unique_ptr<StringList> LogLines;  ///< the lines kept for a log written at the end
  /// The most bytes of a log a restore reads at a time (made small in tests).
  size_t LogPieceBytes = size_t{1} << 20;
  /// The lock of the log, held from before the journal's recovery to the end
  /// of the run (record/log_files.h).
  std::unique_ptr<FileLock> LogLock;
  /// Whether that lock was had: held, held by another run, or not to be had.
  LockResult LogLockResult = LockResult::kUnavailable;
  /// Where the renames of the run note the placeholders they make
  /// (record/placeholders.h); null without the lock.
  std::shared_ptr<PlaceholderNotes> Placeholders;
  /// The journal of a cleaning run while it is open (record/journal.h).
  RenameRecord Renames;
};

}  // namespace fnclean
