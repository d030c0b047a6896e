#include "platform/win32/file_system_win32.h"

#include <atomic>
#include <utility>

#include "platform/win32/append_file_win32.h"
#include "platform/win32/lock_win32.h"
#include "platform/win32/windows_support.h"
#include "support/paths.h"

namespace fnclean::win32 {

namespace {

constexpr PathStyle kStyle = PathStyle::kWindows;

// Largest piece handed to one ReadFile call.
constexpr DWORD kChunk = 1 << 20;

bool HasAttributes(const String& path, DWORD* attributes) {
  *attributes = ::GetFileAttributesW(SystemPath(path));
  return *attributes != INVALID_FILE_ATTRIBUTES;
}

// A name for a temporary file beside `path` that no other writer picks: the
// target's name, the process id and a running number.
String TemporaryName(const String& path, unsigned attempt) {
  // Several workers may write at once.
  static std::atomic<unsigned> counter = 0;
  std::string tail = "." + std::to_string(::GetCurrentProcessId()) + "-" +
                     std::to_string(++counter) + "-" + std::to_string(attempt) + ".tmp";
  return path + U16(tail);
}

// The plain form of an extended-length path, as the user writes it and the
// log keeps it: "\\?\C:\..." is "C:\...", "\\?\UNC\server\..." is
// "\\server\...".
String PlainPath(String path) {
  const StringView view(path);
  if (view.substr(0, 8) == u"\\\\?\\UNC\\") return u"\\" + path.substr(7);
  if (view.substr(0, 4) == u"\\\\?\\" && path.size() > 6 && path[5] == u':') path.erase(0, 4);
  return path;
}

// Windows refuses to replace a read-only file, but not every system that
// runs this program does (Wine maps read-only to missing write bits, which a
// rename ignores); refused here for all of them.
bool IsReadOnlyFile(const String& path) {
  DWORD attributes;
  return HasAttributes(path, &attributes) && (attributes & FILE_ATTRIBUTE_READONLY) != 0;
}

}  // namespace

RenameResult RenameFailureOf(DWORD error) {
  switch (error) {
    case ERROR_ALREADY_EXISTS:
    case ERROR_FILE_EXISTS:
      return RenameResult::kTaken;
    case ERROR_FILE_NOT_FOUND:
      return RenameResult::kSourceGone;
    // Another process holds the file for the moment; access denied is also
    // what a virus scanner's look at a new file gives, and a read-only
    // attribute, which the attempts that follow clear.
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
    case ERROR_ACCESS_DENIED:
      return RenameResult::kBusy;
    // A path or name the system refuses, a write-protected medium, another
    // drive: none passes by itself.
    default:
      return RenameResult::kFailed;
  }
}

namespace {

class Win32FileSystem : public FileSystem {
 public:
  PathStyle Style() const override { return kStyle; }

  RenameResult RenameNoReplace(const String& from, const String& to) override {
    // MoveFileW without flags never replaces an existing entry.
    if (::MoveFileW(SystemPath(from), SystemPath(to))) return RenameResult::kDone;
    return RenameFailureOf(::GetLastError());
  }

  // NTFS, FAT and exFAT agree: 255 UTF-16 units per name.
  bool NameFits(StringView name) const override { return name.size() <= 255; }

  int32_t GetAttributes(const String& path) override {
    DWORD attributes;
    if (!HasAttributes(path, &attributes)) return -1;
    return static_cast<int32_t>(attributes);
  }

  void SetAttributes(const String& path, int32_t attributes) override {
    if (attributes < 0) return;
    // An empty word means "no attributes", which the system spells NORMAL.
    DWORD word = attributes == 0 ? FILE_ATTRIBUTE_NORMAL : static_cast<DWORD>(attributes);
    ::SetFileAttributesW(SystemPath(path), word);
  }

  bool FileExists(const String& path) override {
    DWORD attributes;
    return HasAttributes(path, &attributes) && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
  }

  bool DirectoryExists(const String& path) override {
    DWORD attributes;
    return HasAttributes(path, &attributes) && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
  }

  void KeepWithin(const String& folder) override {
    within_ = folder.empty() ? String() : IncludeTrailingPathDelimiter(folder, kStyle);
  }

  bool ListFolder(const String& folder, Listing* entries) override {
    entries->Clear();
    if (BecameLink(folder)) return false;
    String pattern = folder.empty() ? String() : IncludeTrailingPathDelimiter(folder, kStyle);
    pattern += u'*';
    WIN32_FIND_DATAW data;
    // The basic information level skips the short 8.3 names, which are never
    // used here, and the large fetch asks for bigger batches per call.
    ScopedFindHandle find(::FindFirstFileExW(SystemPath(pattern), FindExInfoBasic, &data,
                                             FindExSearchNameMatch, nullptr,
                                             FIND_FIRST_EX_LARGE_FETCH));
    if (!find.Valid()) {
      // An empty drive root has not even "." and "..".
      return ::GetLastError() == ERROR_FILE_NOT_FOUND;
    }
    do {
      const StringView name(reinterpret_cast<const char16_t*>(data.cFileName),
                            ::wcslen(data.cFileName));
      if (name == u"." || name == u"..") continue;
      DirEntry& entry = entries->Add(name);
      entry.is_folder = (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
      entry.is_link = IsLinkEntry(data.dwFileAttributes, data.dwReserved0);
      entry.attributes = static_cast<int32_t>(data.dwFileAttributes);
    } while (::FindNextFileW(find.Get(), &data));
    return ::GetLastError() == ERROR_NO_MORE_FILES;
  }

  bool ExpandFileName(const String& path, String* absolute) override {
    absolute->clear();
    if (path.empty()) return false;
    DWORD size = ::GetFullPathNameW(Wide(path), 0, nullptr, nullptr);
    // The name can change between the two calls only if the current folder
    // does; try again with the new size then.
    for (int attempt = 0; attempt < 3 && size != 0; ++attempt) {
      std::wstring buffer(size, L'\0');
      DWORD length = ::GetFullPathNameW(Wide(path), size, buffer.data(), nullptr);
      if (length == 0) return false;
      if (length < size) {
        *absolute = FromWide(buffer.data(), length);
        return true;
      }
      size = length;
    }
    return false;
  }

  String CurrentDir() override {
    DWORD size = ::GetCurrentDirectoryW(0, nullptr);
    String dir;
    for (int attempt = 0; attempt < 3 && size != 0; ++attempt) {
      std::wstring buffer(size, L'\0');
      DWORD length = ::GetCurrentDirectoryW(size, buffer.data());
      if (length == 0) break;
      if (length < size) {
        dir = FromWide(buffer.data(), length);
        break;
      }
      size = length;
    }
    String root = IncludeTrailingPathDelimiter(ExtractFileDrive(dir, kStyle), kStyle);
    if (dir.size() > root.size() && dir.back() == u'\\') dir.pop_back();
    return dir;
  }

  bool ReadFile(const String& path, size_t limit, std::string* bytes, Failure* failure) override {
    return ReadFileRange(path, 0, limit, bytes, failure);
  }

  bool ReadFileRange(const String& path, int64_t offset, size_t length, std::string* bytes,
                     Failure* failure) override {
    bytes->clear();
    *failure = Failure();
    ScopedHandle file(::CreateFileW(SystemPath(path), GENERIC_READ,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                    OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file.Valid()) {
      *failure = LastFailureOf(path);
      return false;
    }
    if (!IsDiskFile(file.Get())) {
      *failure = {Fault::kNotRegular, ERROR_INVALID_FUNCTION, path};
      return false;
    }
    LARGE_INTEGER at;
    at.QuadPart = offset;
    if (offset < 0 || !::SetFilePointerEx(file.Get(), at, nullptr, FILE_BEGIN)) {
      *failure = offset < 0 ? FailureOf(ERROR_NEGATIVE_SEEK, path) : LastFailureOf(path);
      return false;
    }
    while (bytes->size() < length) {
      const size_t wanted = length - bytes->size();
      const DWORD piece = wanted < kChunk ? static_cast<DWORD>(wanted) : kChunk;
      const size_t old_size = bytes->size();
      bytes->resize(old_size + piece);
      DWORD got = 0;
      if (!::ReadFile(file.Get(), bytes->data() + old_size, piece, &got, nullptr)) {
        *failure = LastFailureOf(path);
        bytes->clear();
        return false;
      }
      bytes->resize(old_size + got);
      if (got == 0) break;
    }
    return true;
  }

  bool WriteFileAtomic(const String& path, std::string_view bytes, Failure* failure) override {
    *failure = Failure();
    if (IsReadOnlyFile(path)) {
      *failure = FailureOf(ERROR_ACCESS_DENIED, path);
      return false;
    }
    String temp;
    ScopedHandle file;
    for (unsigned attempt = 0; attempt < 100 && !file.Valid(); ++attempt) {
      temp = TemporaryName(path, attempt);
      file.Reset(::CreateFileW(SystemPath(temp), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                               FILE_ATTRIBUTE_NORMAL, nullptr));
      if (!file.Valid() && ::GetLastError() != ERROR_FILE_EXISTS) break;
    }
    if (!file.Valid()) {
      *failure = LastFailureOf(temp);
      return false;
    }
    bool ok = WriteAll(file.Get(), bytes);
    if (!ok) *failure = LastFailureOf(temp);
    if (ok && !::FlushFileBuffers(file.Get())) {
      *failure = LastFailureOf(temp);
      ok = false;
    }
    if (ok && !::CloseHandle(file.Release())) {
      *failure = LastFailureOf(temp);
      ok = false;
    }
    if (ok && !::MoveFileExW(SystemPath(temp), SystemPath(path),
                             MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
      *failure = LastFailureOf(path);
      ok = false;
    }
    if (!ok) {
      file.Reset();
      ::DeleteFileW(SystemPath(temp));
    }
    return ok;
  }

  std::unique_ptr<AppendFile> OpenAppend(const String& path, AppendMode mode,
                                         Failure* failure) override {
    *failure = Failure();
    if (IsReadOnlyFile(path)) {
      *failure = FailureOf(ERROR_ACCESS_DENIED, path);
      return nullptr;
    }
    // A new file is written through a mapped view, which needs read access.
    const DWORD access = mode == AppendMode::kNew ? GENERIC_READ | GENERIC_WRITE : GENERIC_WRITE;
    ScopedHandle file(::CreateFileW(SystemPath(path), access, FILE_SHARE_READ | FILE_SHARE_DELETE,
                                    nullptr,
                                    mode == AppendMode::kNew     ? CREATE_NEW
                                    : mode == AppendMode::kEmpty ? CREATE_ALWAYS
                                                                 : OPEN_ALWAYS,
                                    FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file.Valid()) {
      *failure = LastFailureOf(path);
      return nullptr;
    }
    if (!IsDiskFile(file.Get())) {
      *failure = {Fault::kNotRegular, ERROR_INVALID_FUNCTION, path};
      return nullptr;
    }
    return NewAppendFile(std::move(file), mode == AppendMode::kNew);
  }

  bool ReplaceFile(const String& from, const String& to) override {
    if (IsReadOnlyFile(to)) return false;
    return ::MoveFileExW(SystemPath(from), SystemPath(to),
                         MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0;
  }

  // Attributes and security stay with the file; there is no owner or mode
  // to hand on.
  void TakeOwnerAndMode(const String&, const String&) override {}

  bool IsRegularFileOrMissing(const String& path) override {
    DWORD attributes;
    if (!HasAttributes(path, &attributes)) {
      const DWORD code = ::GetLastError();
      return code == ERROR_FILE_NOT_FOUND || code == ERROR_PATH_NOT_FOUND;
    }
    return (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
  }

  String ResolveLink(const String& path) override {
    DWORD attributes;
    if (!HasAttributes(path, &attributes) || (attributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0 ||
        (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0)
      return path;
    ScopedHandle file(::CreateFileW(SystemPath(path), 0,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                    OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    if (!file.Valid()) return path;
    std::wstring buffer(MAX_PATH, L'\0');
    DWORD length = 0;
    for (int attempt = 0; attempt < 3; ++attempt) {
      length = ::GetFinalPathNameByHandleW(file.Get(), buffer.data(),
                                           static_cast<DWORD>(buffer.size()), FILE_NAME_NORMALIZED);
      if (length < buffer.size()) break;
      buffer.assign(length + 1, L'\0');  // too small: `length` is the room needed
    }
    if (length == 0 || length >= buffer.size()) return path;
    return PlainPath(FromWide(buffer.data(), length));
  }

  LockResult LockLog(const String& log, std::unique_ptr<FileLock>* lock,
                     Failure* failure) override {
    return LockLogFile(log, lock, failure);
  }

  bool DeleteFile(const String& path) override { return ::DeleteFileW(SystemPath(path)) != 0; }

  int64_t FileSize(const String& path) override {
    WIN32_FIND_DATAW data;
    ScopedFindHandle find(::FindFirstFileW(SystemPath(path), &data));
    if (!find.Valid()) return -1;
    return static_cast<int64_t>((static_cast<uint64_t>(data.nFileSizeHigh) << 32) |
                                data.nFileSizeLow);
  }

  int64_t DiskSize(const String& path) override {
    // A drive without a medium must fail at once instead of asking the user.
    ScopedQuietErrorMode quiet;
    String absolute;
    if (!ExpandFileName(path, &absolute)) absolute = path;
    String root = ExtractFileDrive(absolute, kStyle);
    root = IncludeTrailingPathDelimiter(root, kStyle);
    ULARGE_INTEGER available, total;
    if (!::GetDiskFreeSpaceExW(Wide(root), &available, &total, nullptr)) return -1;
    return static_cast<int64_t>(total.QuadPart);
  }

  bool OnNetwork(const String& path) override {
    String absolute;
    if (!ExpandFileName(path.empty() ? String(u".") : path, &absolute)) absolute = path;
    absolute = PlainPath(absolute);
    // A UNC path names a share: no question needed. "\\.\" and "\\?\"
    // name devices and volumes of this machine.
    const StringView view(absolute);
    if (view.substr(0, 2) == u"\\\\" && view.substr(0, 4) != u"\\\\.\\" &&
        view.substr(0, 4) != u"\\\\?\\")
      return true;
    // A drive without a medium must answer at once instead of asking the user.
    ScopedQuietErrorMode quiet;
    const String root = IncludeTrailingPathDelimiter(ExtractFileDrive(absolute, kStyle), kStyle);
    return !root.empty() && ::GetDriveTypeW(Wide(root)) == DRIVE_REMOTE;
  }

  String DecodeAnsi(std::string_view bytes) override { return DecodeAnsiBytes(bytes); }

  std::string EncodeAnsi(StringView text) override { return EncodeAnsiText(text); }

 private:
  // True for a folder below the walk's start that a link, junction or mount
  // point has taken the place of since the walk listed its parent: the walk
  // never leaves its tree through one.
  bool BecameLink(const String& folder) {
    if (within_.empty() || folder.size() <= within_.size() ||
        !SameUnits(StringView(folder).substr(0, within_.size()), within_))
      return false;
    String entry = folder;
    while (entry.size() > within_.size() && entry.back() == u'\\') entry.pop_back();
    WIN32_FIND_DATAW data;
    ScopedFindHandle find(::FindFirstFileExW(SystemPath(entry), FindExInfoBasic, &data,
                                             FindExSearchNameMatch, nullptr, 0));
    return !find.Valid() || IsLinkEntry(data.dwFileAttributes, data.dwReserved0);
  }

  String within_;  // the walk's start with its delimiter; empty: no bound
};

}  // namespace

bool IsLinkEntry(DWORD attributes, DWORD tag) {
  if ((attributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0) return false;
  constexpr DWORD kNameSurrogate = 0x20000000;  // IsReparseTagNameSurrogate
  return tag == IO_REPARSE_TAG_SYMLINK || tag == IO_REPARSE_TAG_MOUNT_POINT ||
         (tag & kNameSurrogate) != 0;
}

std::unique_ptr<FileSystem> NewFileSystem() { return std::make_unique<Win32FileSystem>(); }

}  // namespace fnclean::win32
