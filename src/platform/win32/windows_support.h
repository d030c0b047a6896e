// The one place that includes <windows.h>. Only generic Win32 code is
// defined here: handle ownership and conversions between String and wide
// strings; the rest declares what the files of this folder share.
#pragma once

#ifndef NOMINMAX
#define NOMINMAX
#endif
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

// <windows.h> maps DeleteFile to DeleteFileW, which would rename the
// FileSystem member of that name in every file that includes this one.
#undef DeleteFile

#include <memory>
#include <string>
#include <string_view>

#include "support/strings.h"
#include "system/failure.h"

namespace fnclean::win32 {

static_assert(sizeof(wchar_t) == sizeof(char16_t), "wide strings are UTF-16");

/// A kernel handle that is closed when the owner goes. Both null and
/// INVALID_HANDLE_VALUE count as no handle.
class ScopedHandle {
 public:
  ScopedHandle() = default;
  explicit ScopedHandle(HANDLE handle) : handle_(handle) {}
  ScopedHandle(const ScopedHandle&) = delete;
  ScopedHandle& operator=(const ScopedHandle&) = delete;
  ScopedHandle(ScopedHandle&& other) noexcept : handle_(other.Release()) {}
  ScopedHandle& operator=(ScopedHandle&& other) noexcept {
    Reset(other.Release());
    return *this;
  }
  ~ScopedHandle() { Reset(); }

  bool Valid() const { return handle_ != nullptr && handle_ != INVALID_HANDLE_VALUE; }
  HANDLE Get() const { return handle_; }
  HANDLE Release() {
    HANDLE handle = handle_;
    handle_ = INVALID_HANDLE_VALUE;
    return handle;
  }
  void Reset(HANDLE handle = INVALID_HANDLE_VALUE) {
    if (Valid()) ::CloseHandle(handle_);
    handle_ = handle;
  }

 private:
  HANDLE handle_ = INVALID_HANDLE_VALUE;
};

/// A directory search handle, closed with FindClose.
class ScopedFindHandle {
 public:
  explicit ScopedFindHandle(HANDLE handle) : handle_(handle) {}
  ScopedFindHandle(const ScopedFindHandle&) = delete;
  ScopedFindHandle& operator=(const ScopedFindHandle&) = delete;
  ~ScopedFindHandle() {
    if (Valid()) ::FindClose(handle_);
  }

  bool Valid() const { return handle_ != INVALID_HANDLE_VALUE; }
  HANDLE Get() const { return handle_; }

 private:
  HANDLE handle_;
};

/// The process error mode SEM_FAILCRITICALERRORS for the life of the object;
/// the earlier mode comes back on every path.
class ScopedQuietErrorMode {
 public:
  ScopedQuietErrorMode() : previous_(::SetErrorMode(SEM_FAILCRITICALERRORS)) {}
  ScopedQuietErrorMode(const ScopedQuietErrorMode&) = delete;
  ScopedQuietErrorMode& operator=(const ScopedQuietErrorMode&) = delete;
  ~ScopedQuietErrorMode() { ::SetErrorMode(previous_); }

 private:
  UINT previous_;
};

/// The NUL-terminated wide form of `text`, for the W functions.
inline const wchar_t* Wide(const String& text) {
  return reinterpret_cast<const wchar_t*>(text.c_str());
}

/// A String from `length` wide characters.
inline String FromWide(const wchar_t* text, size_t length) {
  return String(reinterpret_cast<const char16_t*>(text), length);
}

/// A String from a NUL-terminated wide string.
inline String FromWide(const wchar_t* text) { return FromWide(text, ::wcslen(text)); }

/// A path as the W functions take it: always in its extended-length form,
/// so that every name is reached exactly as it is written, at any length (a
/// trailing blank or dot, a device name such as "CON" or "nul.txt"). The
/// path is made absolute first (a relative one against the current folder,
/// "C:x" against that drive's, "\x" against the current root), "/" read as
/// "\" and "." and ".." resolved, since the system then takes it literally;
/// then prefixed: "C:\..." becomes "\\?\C:\...", "\\server\share\..."
/// becomes "\\?\UNC\server\share\...". Paths already in a device form
/// ("\\?\", "\\.\") are passed as they are. Lives until the end of the full
/// expression that made it.
class SystemPath {
 public:
  explicit SystemPath(const String& path);
  SystemPath(const SystemPath&) = delete;
  SystemPath& operator=(const SystemPath&) = delete;

  operator const wchar_t*() const { return Wide(path_); }
  const String& Text() const { return path_; }

 private:
  String path_;
};

/// The extended-length form of `path` as `SystemPath` builds it; `path`
/// itself where it is in a device form already or none can be made.
String ExtendedLengthPath(const String& path);

/// The system's text for an error code, in UTF-8, with the code appended:
/// "The system cannot find the file specified. (2)".
std::string ErrorText(DWORD code);

/// Text in the system's ANSI code page (CP_ACP) and back. Characters the
/// code page cannot hold are written as its default character.
String DecodeAnsiBytes(std::string_view bytes);
std::string EncodeAnsiText(StringView text);

/// The failure behind the error code `error` on `path`: kOther with the
/// number for one no other code names.
Failure FailureOf(DWORD error, const String& path);

/// `FailureOf` the code of GetLastError().
inline Failure LastFailureOf(const String& path) { return FailureOf(::GetLastError(), path); }

/// True for a handle on a file on disk; false for a console, pipe or device.
inline bool IsDiskFile(HANDLE file) { return ::GetFileType(file) == FILE_TYPE_DISK; }

}  // namespace fnclean::win32
