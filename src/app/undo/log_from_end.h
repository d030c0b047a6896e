// The lines of a log handed out from the last to the first, as a restore
// undoes them. A log in the program's own format (UTF-16 LE with its mark)
// is read from its end a piece at a time, so that a log of any length needs
// little memory; a log in any other encoding is loaded whole.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "app/record/restore_record.h"
#include "support/string_list.h"
#include "support/strings.h"
#include "system/file_system.h"

namespace fnclean {

class LogFromEnd {
 public:
  static constexpr size_t kPieceBytes = size_t{1} << 20;

  /// `piece_bytes` is the most read at a time (even, at least 2).
  explicit LogFromEnd(FileSystem& fs, size_t piece_bytes = kPieceBytes);

  /// Opens the log `path` and counts its lines; false when it cannot be read.
  /// The lines are those `SplitLines` finds in the text `LoadText` loads.
  bool Open(const String& path);

  int64_t Lines() const { return lines_; }
  /// True when the log is in the program's own format and its last line has
  /// no line end: a line the program was still writing, no finished record.
  bool LastLineCut() const { return last_cut_; }
  /// The fingerprint of the text `LoadText` loads, lines joined by CR LF.
  uint64_t Fingerprint() const { return fingerprint_; }

  /// The line before the one handed out last, the last line first. False
  /// when none is left, or when the log can no longer be read (`Failed`).
  bool Previous(String* line);
  bool Failed() const { return failed_; }

  /// Hands the lines out again from the last, as after `Open`.
  void Rewind();

 private:
  bool CountOwnFormat();
  bool ReadPieceBefore();

  FileSystem& fs_;
  size_t piece_bytes_;
  String path_;
  int64_t lines_ = 0;
  uint64_t fingerprint_ = 0;
  bool failed_ = false;
  bool last_cut_ = false;

  // A log loaded whole: its lines, handed out from the back; those before
  // `whole_next_` are still to come.
  bool whole_ = false;
  StringList whole_lines_;
  size_t whole_next_ = 0;

  // A log read in pieces: the bytes [kDataStart, next_) are not read yet;
  // `buffer_` holds the text read but not handed out; from `clean_from_` on
  // it holds no line break; `last_` while no line break was passed yet (an
  // empty text after the last break is no line).
  int64_t end_ = 0;
  int64_t next_ = 0;
  String buffer_;
  size_t clean_from_ = 0;
  bool last_ = true;
  bool done_ = false;
};

}  // namespace fnclean
