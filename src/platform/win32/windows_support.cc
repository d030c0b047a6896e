#include "platform/win32/windows_support.h"

#include <limits>

namespace fnclean::win32 {

namespace {

// The code-page functions take int lengths; longer texts are cut, which no
// caller comes near.
int IntLength(size_t length) {
  constexpr size_t kMax = static_cast<size_t>(std::numeric_limits<int>::max());
  return static_cast<int>(length > kMax ? kMax : length);
}

bool IsDelimiter(char16_t c) { return c == u'\\' || c == u'/'; }

// "\\?\..." and "\\.\...", in either delimiter: already in a form the system
// takes literally, or a device.
bool IsDevicePath(StringView path) {
  return path.size() >= 4 && IsDelimiter(path[0]) && IsDelimiter(path[1]) &&
         (path[2] == u'?' || path[2] == u'.') && IsDelimiter(path[3]);
}

bool IsDriveLetter(char16_t c) { return (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z'); }

// The system's full path of a base that holds no name of its own: "." (the
// current folder), "C:" (that drive's current folder) or "\" (the root of the
// current drive or share). Empty when the system gives none.
String FullPathOf(const wchar_t* base) {
  DWORD size = ::GetFullPathNameW(base, 0, nullptr, nullptr);
  // The current folder can change between the two calls; try again then.
  for (int attempt = 0; attempt < 3 && size != 0; ++attempt) {
    std::wstring buffer(size, L'\0');
    const DWORD length = ::GetFullPathNameW(base, size, buffer.data(), nullptr);
    if (length == 0) break;
    if (length < size) return FromWide(buffer.data(), length);
    size = length;
  }
  return String();
}

// The extended-length form of an absolute path ("C:\...", "\\server\share\..."),
// with "/" read as "\", runs of delimiters as one, and "." and ".." resolved
// here, since the system takes that form literally. Every name stays exactly
// as written: a trailing blank or dot, or a device name such as "CON", is a
// name like any other. Empty for a path of neither form.
String ExtendedFromAbsolute(StringView path) {
  String result;
  size_t at = 0;
  if (path.size() >= 3 && IsDriveLetter(path[0]) && path[1] == u':' && IsDelimiter(path[2])) {
    result = u"\\\\?\\" + String(path.substr(0, 2));
    at = 2;
  } else if (path.size() >= 2 && IsDelimiter(path[0]) && IsDelimiter(path[1])) {
    // "\\server\share" is the root; a share without both parts is no path.
    size_t server_end = 2;
    while (server_end < path.size() && !IsDelimiter(path[server_end])) ++server_end;
    size_t share_end = server_end + 1;
    while (share_end < path.size() && !IsDelimiter(path[share_end])) ++share_end;
    if (server_end == 2 || server_end >= path.size() || share_end == server_end + 1)
      return String();
    result = u"\\\\?\\UNC\\" + String(path.substr(2, server_end - 2)) + u"\\" +
             String(path.substr(server_end + 1, share_end - server_end - 1));
    at = share_end;
  } else {
    return String();
  }
  const size_t root = result.size();
  while (at < path.size()) {
    while (at < path.size() && IsDelimiter(path[at])) ++at;
    size_t end = at;
    while (end < path.size() && !IsDelimiter(path[end])) ++end;
    const StringView name = path.substr(at, end - at);
    if (name == u"..") {
      // Never above the root, as the system resolves it.
      const size_t last = result.find_last_of(u'\\');
      if (result.size() > root) result.resize(last);
    } else if (!name.empty() && name != u".") {
      result += u'\\';
      result += name;
    }
    at = end;
  }
  // A root keeps its "\" ("\\?\C:" alone names the volume); a folder that
  // was written with one keeps it.
  if (result.size() == root || (!path.empty() && IsDelimiter(path.back()))) result += u'\\';
  return result;
}

}  // namespace

String ExtendedLengthPath(const String& path) {
  if (path.empty() || IsDevicePath(path)) return path;
  // A relative path, a path relative to a drive's current folder ("C:x") and
  // one from the current root ("\x") take only their start from the system,
  // which would also drop a name's trailing blanks and dots.
  String full;
  if (path.size() >= 2 && IsDriveLetter(path[0]) && path[1] == u':' &&
      (path.size() == 2 || !IsDelimiter(path[2]))) {
    full = FullPathOf(Wide(path.substr(0, 2))) + u'\\' + path.substr(2);
  } else if (IsDelimiter(path[0]) && (path.size() == 1 || !IsDelimiter(path[1]))) {
    full = FullPathOf(L"\\") + path.substr(1);
  } else if (!IsDelimiter(path[0]) && (path.size() < 2 || path[1] != u':')) {
    full = FullPathOf(L".") + u'\\' + path;
  } else {
    full = path;
  }
  String extended = ExtendedFromAbsolute(full);
  return extended.empty() ? path : extended;
}

SystemPath::SystemPath(const String& path) : path_(ExtendedLengthPath(path)) {}

std::string ErrorText(DWORD code) {
  wchar_t buffer[512];
  DWORD length = ::FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                                  nullptr, code, 0, buffer, ARRAYSIZE(buffer), nullptr);
  String text = FromWide(buffer, length);
  while (!text.empty() && (text.back() == u'\r' || text.back() == u'\n' || text.back() == u' ')) {
    text.pop_back();
  }
  std::string number = std::to_string(code);
  if (text.empty()) return "error " + number;
  return U8(text) + " (" + number + ")";
}

Failure FailureOf(DWORD error, const String& path) {
  const auto fault = [error] {
    switch (error) {
      case ERROR_ACCESS_DENIED:
        return Fault::kAccessDenied;
      case ERROR_WRITE_PROTECT:
        return Fault::kReadOnly;
      case ERROR_DISK_FULL:
        return Fault::kDiskFull;
      case ERROR_FILE_NOT_FOUND:
      case ERROR_PATH_NOT_FOUND:
        return Fault::kNotFound;
      case ERROR_FILENAME_EXCED_RANGE:
        return Fault::kNameTooLong;
      case ERROR_INVALID_NAME:
        return Fault::kBadName;
      default:
        return Fault::kOther;
    }
  };
  return {fault(), static_cast<int64_t>(error), path};
}

String DecodeAnsiBytes(std::string_view bytes) {
  if (bytes.empty()) return String();
  int length = IntLength(bytes.size());
  int size = ::MultiByteToWideChar(CP_ACP, 0, bytes.data(), length, nullptr, 0);
  if (size <= 0) return String();
  std::wstring text(static_cast<size_t>(size), L'\0');
  size = ::MultiByteToWideChar(CP_ACP, 0, bytes.data(), length, text.data(), size);
  return FromWide(text.data(), static_cast<size_t>(size > 0 ? size : 0));
}

std::string EncodeAnsiText(StringView text) {
  if (text.empty()) return std::string();
  const wchar_t* wide = reinterpret_cast<const wchar_t*>(text.data());
  int length = IntLength(text.size());
  int size = ::WideCharToMultiByte(CP_ACP, 0, wide, length, nullptr, 0, nullptr, nullptr);
  if (size <= 0) return std::string();
  std::string bytes(static_cast<size_t>(size), '\0');
  size = ::WideCharToMultiByte(CP_ACP, 0, wide, length, bytes.data(), size, nullptr, nullptr);
  bytes.resize(static_cast<size_t>(size > 0 ? size : 0));
  return bytes;
}

}  // namespace fnclean::win32
