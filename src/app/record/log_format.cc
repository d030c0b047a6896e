#include "app/record/log_format.h"

#include <bit>
#include <cstring>

namespace fnclean {

namespace {

bool IsSeparator(char16_t c) { return c == u'\t' || c == u'|'; }

// The escape of a character that a log line cannot hold as it is.
constexpr char16_t kEscape = 0xDC00;

bool MustEscape(char16_t c) { return c < 0x20 || c == u'|'; }

// What follows the blanks at the end of a Windows path in the log, so that
// reading the line does not trim them: no Windows name holds a '"'.
constexpr char16_t kBlanksKept = u'"';

// The blanks at the end of a path are escaped too: reading a line trims them.
size_t TrailingBlanks(StringView path) {
  size_t n = 0;
  while (n < path.size() && path[path.size() - 1 - n] == u' ') ++n;
  return n;
}

}  // namespace

bool LogPathNeedsEscape(StringView path) {
  // MustEscape without a branch per character, so that the compiler
  // vectorizes the loop: it looks at both paths of every rename.
  char16_t escape = 0;
  for (char16_t c : path) escape |= static_cast<char16_t>((c < 0x20) | (c == u'|'));
  return escape != 0 || (!path.empty() && path.back() == u' ');
}

String EscapeLogPath(StringView path) {
  String out;
  out.reserve(path.size());
  const size_t keep = path.size() - TrailingBlanks(path);
  for (size_t i = 0; i < path.size(); ++i) {
    const char16_t c = path[i];
    out.push_back(MustEscape(c) || i >= keep ? static_cast<char16_t>(kEscape + c) : c);
  }
  return out;
}

void UnescapeLogPath(String* path) {
  String& units = *path;
  for (size_t i = 0; i < units.size(); ++i) {
    const char16_t c = units[i];
    // The low half of a surrogate pair is part of a character, never an
    // escape: the escapes stand where a name holds no high surrogate.
    if (c >= kEscape && c < kEscape + 0x80 && (MustEscape(c - kEscape) || c == kEscape + u' ') &&
        !(i > 0 && IsHighSurrogate(units[i - 1])))
      units[i] = static_cast<char16_t>(c - kEscape);
  }
}

void SplitLogPaths(StringView line, PathStyle style, String* before, String* after) {
  SplitLogLine(line, style, before, after);
  for (String* path : {before, after}) {
    if (style == PathStyle::kPosix)
      UnescapeLogPath(path);
    else if (path->ends_with(kBlanksKept))
      path->pop_back();
  }
}

namespace {

bool EndsInBlank(StringView path) { return !path.empty() && path.back() == u' '; }

// A path as its log line holds it.
String LogPath(StringView path, PathStyle style) {
  if (style == PathStyle::kPosix) return EscapeLogPath(path);
  String out(path);
  if (EndsInBlank(path)) out.push_back(kBlanksKept);
  return out;
}

}  // namespace

void LogLineFor(StringView from, StringView to, PathStyle style, std::string* out) {
  const bool as_written = style == PathStyle::kPosix
                              ? !LogPathNeedsEscape(from) && !LogPathNeedsEscape(to)
                              : !EndsInBlank(from) && !EndsInBlank(to);
  if (as_written)
    LogLineBytes(from, to, out);
  else
    LogLineBytes(LogPath(from, style), LogPath(to, style), out);
}

String LogLineText(StringView from, StringView to, PathStyle style) {
  String line = LogPath(from, style);
  line.push_back(u'\t');
  line += LogPath(to, style);
  return line;
}

void LogLineBytes(StringView from, StringView to, std::string* out) {
  std::string& bytes = *out;
  bytes.resize((from.size() + to.size() + 3) * 2);
  char* at = bytes.data();
  for (StringView part : {from, StringView(u"\t"), to, StringView(u"\r\n")}) {
    if constexpr (std::endian::native == std::endian::little) {
      std::memcpy(at, part.data(), part.size() * 2);
      at += part.size() * 2;
    } else {
      for (char16_t c : part) {
        *at++ = static_cast<char>(c & 0xFF);
        *at++ = static_cast<char>(c >> 8);
      }
    }
  }
}

std::string CompleteLines(const std::string& bytes) {
  if (!bytes.starts_with(kLogMark)) return std::string(kLogMark);
  size_t end = kLogMark.size();
  for (size_t at = bytes.find(kLogLineEnd, end); at != std::string::npos;
       at = bytes.find(kLogLineEnd, at + 1)) {
    // Only a code unit boundary counts: the bytes "\r\0\n\0" can also
    // straddle two other characters.
    if (at % 2 == 0) end = at + kLogLineEnd.size();
  }
  return bytes.substr(0, end);
}

bool IsLogFormat(FileSystem& fs, const String& path) {
  std::string head;
  Failure failure;
  return fs.ReadFile(path, kLogMark.size(), &head, &failure) && head == kLogMark;
}

void SplitLogLine(StringView line, PathStyle style, String* before, String* after) {
  // The program writes "old<TAB>new"; a POSIX name may hold "|", so in a line
  // with a TAB only a run that holds a TAB separates. No Windows name holds
  // a "|": there every run of TAB and "|" separates.
  const bool tabbed = style == PathStyle::kPosix && line.find(u'\t') != StringView::npos;
  // The end of the run of separator characters at `i`, and whether it holds a TAB.
  const auto run_end = [&](size_t i, bool* tab) {
    *tab = false;
    for (; i < line.size() && IsSeparator(line[i]); ++i) *tab |= line[i] == u'\t';
    return i;
  };
  String* fields[2] = {before, after};
  before->clear();
  after->clear();
  size_t i = 0;
  bool tab;
  for (String* field : fields) {
    i = run_end(i, &tab);
    const size_t start = i;
    for (;;) {
      while (i < line.size() && !IsSeparator(line[i])) ++i;
      const size_t end = run_end(i, &tab);
      if (end == i || tab || !tabbed) break;
      i = end;
    }
    *field = Trim(line.substr(start, i - start));
  }
}

}  // namespace fnclean
