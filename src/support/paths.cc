#include "support/paths.h"

namespace fnclean {

char16_t PathDelimiter(PathStyle style) { return style == PathStyle::kWindows ? u'\\' : u'/'; }

bool IsPathBreak(char16_t c, PathStyle style) {
  return style == PathStyle::kWindows ? (c == u'\\' || c == u':') : c == u'/';
}

static size_t LastBreak(StringView path, PathStyle style) {
  for (size_t i = path.size(); i > 0; --i)
    if (IsPathBreak(path[i - 1], style)) return i - 1;
  return StringView::npos;
}

String ExtractFilePath(StringView path, PathStyle style) {
  const size_t at = LastBreak(path, style);
  return at == StringView::npos ? String() : String(path.substr(0, at + 1));
}

String ExtractFileName(StringView path, PathStyle style) {
  const size_t at = LastBreak(path, style);
  return at == StringView::npos ? String(path) : String(path.substr(at + 1));
}

String ExtractFileDrive(StringView path, PathStyle style) {
  if (style != PathStyle::kWindows) return String();
  if (path.size() >= 2 && path[1] == u':') return String(path.substr(0, 2));
  if (path.size() >= 2 && path[0] == u'\\' && path[1] == u'\\') {
    // "\\server\share": up to the delimiter that ends the share.
    const size_t server_end = path.find(u'\\', 2);
    if (server_end == StringView::npos) return String(path);
    const size_t share_end = path.find(u'\\', server_end + 1);
    return String(path.substr(0, share_end));
  }
  return String();
}

String IncludeTrailingPathDelimiter(StringView path, PathStyle style) {
  String out(path);
  const char16_t d = PathDelimiter(style);
  if (out.empty() || out.back() != d) out += d;
  return out;
}

size_t ExtensionStart(StringView name, PathStyle style) {
  // From the end: the last dot of the name, then (POSIX) anything but a dot
  // before it, since an extension needs something other than dots before it.
  size_t dot = StringView::npos;
  for (size_t i = name.size(); i > 0; --i) {
    const char16_t c = name[i - 1];
    if (IsPathBreak(c, style)) break;
    if (c == u'.') {
      if (dot == StringView::npos) {
        dot = i - 1;
        if (style == PathStyle::kWindows) return dot;
      }
    } else if (dot != StringView::npos) {
      return dot;
    }
  }
  return StringView::npos;
}

bool NeedsPlaceholderStem(StringView stem, PathStyle style) {
  return stem.empty() || (style == PathStyle::kPosix && (stem == u"." || stem == u".."));
}

String ChangeFileExt(StringView path, StringView ext, PathStyle style) {
  const size_t dot = ExtensionStart(path, style);
  String out(dot == StringView::npos ? path : path.substr(0, dot));
  out += ext;
  return out;
}

}  // namespace fnclean
