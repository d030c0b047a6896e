// What an undo may rename back: a log line names one entry of one folder by
// its name after the run and its name before, both as full paths, as the
// walk writes them. A line that names anything else (cut short, edited, or
// from a file that is no log) is refused rather than guessed at.
#pragma once

#include <cstdint>
#include <vector>

#include "support/paths.h"
#include "support/strings.h"

namespace fnclean {

/// Why a log line is not renamed back; kNone for a line an undo may follow.
enum class LineFault {
  kNone,
  kOnePath,     ///< only one of the two paths is there
  kNotFull,     ///< a path does not start at a drive or the root
  kNoName,      ///< a path ends without a name (in a delimiter, "." or "..")
  kTwoFolders,  ///< the two paths lie in different folders
  kSurrogate,   ///< a POSIX path holds a surrogate no name read there holds
  kCut,         ///< the last line of a log in the program's format has no line end
};

/// Checks the two paths of a log line, neither being empty and both being
/// different. On Windows "/" counts as a delimiter and folders are compared
/// as the system compares them, without regard to letter case. On POSIX a
/// path may hold surrogates only as pairs and as undecodable bytes
/// (U+DC80..U+DCFF), once the log's escapes are read back.
LineFault CheckLogLine(StringView before, StringView after, PathStyle style);

/// The reason for `fault` (not kNone) as a German clause: "da ...".
String LineFaultText(LineFault fault);

/// A 64-bit key of `path` that two spellings the system takes for the same
/// path share (on Windows: letter case, "/" for "\").
uint64_t PathKey(StringView path, PathStyle style);

/// `path` spelled as the system compares it, into `compared`: on Windows in
/// upper case with "\\" for "/"; behind the root, a run of delimiters as one.
void ComparedPath(StringView path, PathStyle style, String* compared);

/// The length of the part a full path starts with, delimiter included: "/"
/// on POSIX, "C:\\" or "\\\\server\\share\\" on Windows; 0 for a path that is
/// not full.
size_t PathRootLength(StringView path, PathStyle style);

/// Appends the keys of `path` and of every folder above it, the root and a
/// drive excepted, to `keys`.
void AddPathKeys(StringView path, PathStyle style, std::vector<uint64_t>* keys);

}  // namespace fnclean
