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

// From this length on a plain path can fail somewhere: folders are limited
// to MAX_PATH less room for an 8.3 name (12 characters).
constexpr size_t kPlainPathLimit = 248;

bool StartsWith(const String& text, StringView prefix) {
  return text.size() >= prefix.size() && StringView(text).substr(0, prefix.size()) == prefix;
}

}  // namespace

String ExtendedLengthPath(const String& path) {
  if (path.size() < kPlainPathLimit || StartsWith(path, u"\\\\?\\") || StartsWith(path, u"\\\\.\\"))
    return path;
  // GetFullPathNameW has no length limit itself; it resolves "." and ".."
  // and turns "/" into "\", which the extended form no longer does.
  DWORD size = ::GetFullPathNameW(Wide(path), 0, nullptr, nullptr);
  String full;
  for (int attempt = 0; attempt < 3 && size != 0; ++attempt) {
    std::wstring buffer(size, L'\0');
    const DWORD length = ::GetFullPathNameW(Wide(path), size, buffer.data(), nullptr);
    if (length == 0) break;
    if (length < size) {
      full = FromWide(buffer.data(), length);
      break;
    }
    size = length;
  }
  if (StartsWith(full, u"\\\\?\\") || StartsWith(full, u"\\\\.\\")) return full;
  if (StartsWith(full, u"\\\\")) return u"\\\\?\\UNC\\" + full.substr(2);
  if (full.size() >= 3 && full[1] == u':' && full[2] == u'\\') return u"\\\\?\\" + full;
  return path;
}

SystemPath::SystemPath(const String& path) : path_(&path) {
  if (path.size() < kPlainPathLimit) return;
  long_ = ExtendedLengthPath(path);
  path_ = &long_;
}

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

std::string LastErrorText(const char* what) {
  DWORD code = ::GetLastError();
  return std::string(what) + ": " + ErrorText(code);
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
