#include "app/undo/log_from_end.h"

#include <algorithm>
#include <string_view>

#include "support/codec.h"
#include "system/text_file.h"

namespace fnclean {

namespace {

// Where the text starts, behind the mark FF FE.
constexpr int64_t kDataStart = 2;

bool IsBreak(char16_t c) { return c == u'\r' || c == u'\n'; }

}  // namespace

LogFromEnd::LogFromEnd(FileSystem& fs, size_t piece_bytes)
    : fs_(fs), piece_bytes_(std::max<size_t>(2, piece_bytes & ~size_t{1})) {}

bool LogFromEnd::Open(const String& path) {
  path_ = path;
  last_cut_ = false;
  std::string head;
  Failure failure;
  if (!fs_.ReadFileRange(path, 0, 4, &head, &failure)) return false;
  // FF FE 00 00 is the mark of UTF-32, which the loader reads as such.
  if (head.starts_with("\xFF\xFE") && head != std::string_view("\xFF\xFE\0\0", 4))
    return CountOwnFormat();
  whole_ = true;
  String text;
  if (!LoadText(fs_, path, &text, &failure)) return false;
  LogFingerprint fingerprint;
  fingerprint.Add(text);
  fingerprint_ = fingerprint.Value();
  whole_lines_ = SplitLines(text);
  whole_next_ = whole_lines_.size();
  lines_ = static_cast<int64_t>(whole_lines_.size());
  return true;
}

// One pass from the start: the lines and the fingerprint, as `SplitLines`
// and `LoadText` would give them (a NUL ends the text, an odd last byte is
// no code unit), and where the text ends.
bool LogFromEnd::CountOwnFormat() {
  LogFingerprint fingerprint;
  bool in_line = false;   // the line at hand holds text
  bool after_cr = false;  // the unit before was a CR, so an LF ends nothing more
  int64_t at = kDataStart;
  std::string bytes;
  Failure failure;
  for (;;) {
    if (!fs_.ReadFileRange(path_, at, piece_bytes_, &bytes, &failure)) return false;
    const String units = DecodeUtf16(bytes, false);
    const StringView text(units);
    size_t start = 0, i = 0;
    bool nul = false;
    for (; i < text.size(); ++i) {
      const char16_t c = text[i];
      if (c > u'\r' || (c != 0 && !IsBreak(c))) {
        in_line = true;
        after_cr = false;
        continue;
      }
      if (c == 0) {
        nul = true;
        break;
      }
      fingerprint.Add(text.substr(start, i - start));
      start = i + 1;
      if (c == u'\n' && after_cr) {
        after_cr = false;
        continue;
      }
      fingerprint.Add(u"\r\n");
      ++lines_;
      in_line = false;
      after_cr = c == u'\r';
    }
    fingerprint.Add(text.substr(start, i - start));
    if (nul || bytes.size() < piece_bytes_) {
      end_ = at + 2 * static_cast<int64_t>(i);
      break;
    }
    at += static_cast<int64_t>(bytes.size());
  }
  if (in_line) {
    fingerprint.Add(u"\r\n");
    ++lines_;
  }
  last_cut_ = in_line;
  fingerprint_ = fingerprint.Value();
  next_ = end_;
  return true;
}

// Puts the piece before the text read so far in front of `buffer_`.
bool LogFromEnd::ReadPieceBefore() {
  const int64_t from = std::max(kDataStart, next_ - static_cast<int64_t>(piece_bytes_));
  const auto length = static_cast<size_t>(next_ - from);
  std::string bytes;
  Failure failure;
  if (!fs_.ReadFileRange(path_, from, length, &bytes, &failure) || bytes.size() != length)
    return false;
  String text = DecodeUtf16(bytes, false);
  const size_t units = text.size();
  text += buffer_;
  buffer_ = std::move(text);
  // The old text held no break but maybe at its start.
  clean_from_ = units + 1;
  next_ = from;
  return true;
}

void LogFromEnd::Rewind() {
  whole_next_ = whole_lines_.size();
  next_ = end_;
  buffer_.clear();
  clean_from_ = 0;
  last_ = true;
  done_ = false;
}

bool LogFromEnd::Previous(String* line) {
  line->clear();
  if (failed_) return false;
  if (whole_) {
    if (whole_next_ == 0) return false;
    *line = whole_lines_[--whole_next_];
    return true;
  }
  while (!done_) {
    const bool more = next_ > kDataStart;
    // A break at the start of the text read may be the LF of a CR LF whose
    // CR is still unread; it is decided once the piece before is read.
    const size_t lowest = more ? 1 : 0;
    size_t i = std::min(clean_from_, buffer_.size());
    while (i > lowest && !IsBreak(buffer_[i - 1])) --i;
    if (i > lowest) {
      const size_t at = i - 1;
      const size_t cut = buffer_[at] == u'\n' && at > 0 && buffer_[at - 1] == u'\r' ? at - 1 : at;
      line->assign(buffer_, at + 1);
      buffer_.resize(cut);
      clean_from_ = cut;
      const bool last = last_;
      last_ = false;
      if (last && line->empty()) continue;  // the text ends with a break
      return true;
    }
    if (!more) {
      // The first line; where no break followed it, only when it holds text.
      done_ = true;
      if (last_ && buffer_.empty()) return false;
      last_ = false;
      line->swap(buffer_);
      buffer_.clear();
      return true;
    }
    if (!ReadPieceBefore()) {
      failed_ = true;
      return false;
    }
  }
  return false;
}

}  // namespace fnclean
