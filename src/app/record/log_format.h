// The bytes and lines of the program's log. A log (and the journal, written
// the same way) is UTF-16 LE behind the mark FF FE, one "old<TAB>new" line
// per rename, each ending in CR LF. Logs of other programs or written by
// hand may part the two paths by any run of TAB and "|".
#pragma once

#include <string>
#include <string_view>

#include "support/strings.h"
#include "system/file_system.h"

namespace fnclean {

/// The mark at the start of every log and journal (UTF-16 LE).
inline constexpr std::string_view kLogMark = "\xFF\xFE";
/// The end of a line in the log, as UTF-16 LE bytes.
inline constexpr std::string_view kLogLineEnd{"\r\0\n\0", 4};

/// The bytes of the log line for a rename of `from` to `to`, into `out`,
/// whose room is reused.
void LogLineBytes(StringView from, StringView to, std::string* out);

/// The mark and every complete line of a journal or log; a line cut short by
/// a process killed while it wrote is dropped. Without the mark at its
/// start, the mark alone.
std::string CompleteLines(const std::string& bytes);

/// True for a file in the log format: the mark at its start.
bool IsLogFormat(FileSystem& fs, const String& path);

/// The two paths of a log line: `before` is the first word, `after` the
/// second, words being separated by any run of TAB and "|" (on POSIX, in a
/// line that holds a TAB, only by such a run that holds a TAB); both trimmed.
void SplitLogLine(StringView line, PathStyle style, String* before, String* after);

/// A POSIX name may hold any character but "/" and NUL. A log line keeps its
/// paths apart by TAB (or "|"), its lines by CR LF, and trims the blanks at a
/// path's ends, so on POSIX a log writes each such character as the lone low
/// surrogate U+DC00 + its code, as undecodable bytes already are (U+DC80 ..
/// U+DCFF): every control character, "|", and the blanks at a path's end.
/// No name read from a POSIX file system holds one of these surrogates
/// alone, so they read back as what they stand for; the low half of a
/// surrogate pair is read as it stands. Windows names hold no control
/// character and no "|" (nor '"'); a Windows path that ends in blanks (which
/// only the extended-length form reaches) is written with a '"' after them,
/// which reading drops.
bool LogPathNeedsEscape(StringView path);
String EscapeLogPath(StringView path);
void UnescapeLogPath(String* path);

/// `SplitLogLine`, and each path as its run wrote it (see above).
void SplitLogPaths(StringView line, PathStyle style, String* before, String* after);

/// The bytes of the log line for a rename of `from` to `to` as a run in
/// `style` writes it (see above), into `out`, whose room is reused.
void LogLineFor(StringView from, StringView to, PathStyle style, std::string* out);
/// The same line as text, without its line end.
String LogLineText(StringView from, StringView to, PathStyle style);

}  // namespace fnclean
