#include "app/undo/line_check.h"

#include "system/messages.h"

namespace fnclean {

namespace {

bool IsBreak(char16_t c, PathStyle style) {
  return IsPathBreak(c, style) || (style == PathStyle::kWindows && c == u'/');
}

// Where the last component of `path` starts.
size_t NameStart(StringView path, PathStyle style) {
  size_t i = path.size();
  while (i > 0 && !IsBreak(path[i - 1], style)) --i;
  return i;
}

// The code unit the system compares in place of `c`.
char16_t Folded(char16_t c, PathStyle style) {
  if (style == PathStyle::kPosix) return c;
  return c == u'/' ? u'\\' : UpCase(c);
}

bool SameFolder(StringView a, StringView b, PathStyle style) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (Folded(a[i], style) != Folded(b[i], style)) return false;
  return true;
}

// True when `path` holds a surrogate that no name read from a POSIX file
// system holds: one of a pair alone, or a low one below the undecodable bytes.
bool HoldsForeignSurrogate(StringView path) {
  for (size_t i = 0; i < path.size(); ++i) {
    const char16_t c = path[i];
    if (IsHighSurrogate(c)) {
      if (i + 1 == path.size() || !IsLowSurrogate(path[i + 1])) return true;
      ++i;
    } else if (IsLowSurrogate(c) && (c < 0xDC80 || c > 0xDCFF)) {
      return true;
    }
  }
  return false;
}

LineFault CheckPath(StringView path, PathStyle style) {
  const size_t root = PathRootLength(path, style);
  if (root == 0) return LineFault::kNotFull;
  if (style == PathStyle::kPosix && HoldsForeignSurrogate(path)) return LineFault::kSurrogate;
  const StringView name = path.substr(NameStart(path, style));
  if (name.empty() || name == u"." || name == u"..") return LineFault::kNoName;
  return LineFault::kNone;
}

}  // namespace

size_t PathRootLength(StringView path, PathStyle style) {
  if (style == PathStyle::kPosix) return path.starts_with(u'/') ? 1 : 0;
  const size_t drive = ExtractFileDrive(path, style).size();
  return drive > 0 && drive < path.size() && IsBreak(path[drive], style) ? drive + 1 : 0;
}

void ComparedPath(StringView path, PathStyle style, String* compared) {
  const size_t root = PathRootLength(path, style);
  compared->clear();
  for (size_t i = 0; i < path.size(); ++i) {
    const char16_t c = Folded(path[i], style);
    if (i > 0 && i >= root && IsBreak(path[i], style) && IsBreak(path[i - 1], style)) continue;
    compared->push_back(c);
  }
}

LineFault CheckLogLine(StringView before, StringView after, PathStyle style) {
  if (before.empty() || after.empty()) return LineFault::kOnePath;
  for (const StringView path : {before, after})
    if (const LineFault fault = CheckPath(path, style); fault != LineFault::kNone) return fault;
  if (!SameFolder(before.substr(0, NameStart(before, style)),
                  after.substr(0, NameStart(after, style)), style))
    return LineFault::kTwoFolders;
  return LineFault::kNone;
}

String LineFaultText(LineFault fault) {
  switch (fault) {
    case LineFault::kOnePath:
      return Tr(u"da sie nur einen Pfad nennt");
    case LineFault::kNotFull:
      return Tr(u"da ein Pfad nicht vollständig ist");
    case LineFault::kNoName:
      return Tr(u"da ein Pfad ohne Namen endet");
    case LineFault::kTwoFolders:
      return Tr(u"da ihre Pfade in verschiedenen Ordnern liegen");
    case LineFault::kSurrogate:
      return Tr(u"da ein Pfad ein Zeichen enthält, das kein Dateiname hier enthalten kann");
    case LineFault::kCut:
      return Tr(u"da sie nicht zu Ende geschrieben wurde");
    case LineFault::kNone:
      break;
  }
  return u"";
}

uint64_t PathKey(StringView path, PathStyle style) {
  // FNV-1a over the code units as the system compares them.
  uint64_t hash = 0xCBF29CE484222325u;
  for (const char16_t unit : path) {
    const char16_t c = Folded(unit, style);
    hash = (hash ^ (c & 0xFF)) * 0x100000001B3u;
    hash = (hash ^ (c >> 8)) * 0x100000001B3u;
  }
  return hash;
}

void AddPathKeys(StringView path, PathStyle style, std::vector<uint64_t>* keys) {
  const size_t root = PathRootLength(path, style);
  keys->push_back(PathKey(path, style));
  for (size_t i = path.size(); i > root + 1; --i)
    if (IsBreak(path[i - 1], style)) keys->push_back(PathKey(path.substr(0, i - 1), style));
}

}  // namespace fnclean
