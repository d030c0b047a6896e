// The lock of a log on Windows: a byte-range lock on a lock file beside the
// log.

#include <utility>

#include "platform/win32/windows_support.h"

namespace fnclean::win32 {

namespace {

// A byte-range lock on an open file; the system drops it with the handle,
// however the process ends. A lock file of its own is removed after.
class Win32FileLock : public FileLock {
 public:
  Win32FileLock(ScopedHandle file, String remove)
      : file_(std::move(file)), remove_(std::move(remove)) {}
  ~Win32FileLock() override {
    file_.Reset();
    if (!remove_.empty()) ::DeleteFileW(SystemPath(remove_));
  }

 private:
  ScopedHandle file_;
  String remove_;
};

// Locks the open file without waiting: kLocked, or kBusy when another
// process holds it, or kUnavailable with the reason.
LockResult LockOpenFile(HANDLE file, String* reason) {
  OVERLAPPED at{};
  if (::LockFileEx(file, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &at))
    return LockResult::kLocked;
  if (::GetLastError() == ERROR_LOCK_VIOLATION) return LockResult::kBusy;
  *reason = u"Sperren nicht möglich";
  return LockResult::kUnavailable;
}

// A few German words for why the lock file could not be opened.
String OpenFailure(DWORD error) {
  switch (error) {
    case ERROR_ACCESS_DENIED:
      return u"Zugriff verweigert";
    case ERROR_WRITE_PROTECT:
      return u"Dateisystem schreibgeschützt";
    case ERROR_DISK_FULL:
      return u"kein Platz mehr frei";
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
      return u"nicht gefunden";
    case ERROR_FILENAME_EXCED_RANGE:
      return u"Name zu lang";
    case ERROR_INVALID_NAME:
      return u"ungültiger Name";
    default:
      return u"Fehler " + IntToStr(static_cast<int64_t>(error));
  }
}

// What stands at the lock's name when it is not a file to lock: a link
// (any reparse point) or a folder; empty for a file.
String NotAFile(DWORD attributes) {
  if (attributes & FILE_ATTRIBUTE_REPARSE_POINT) return u"ist ein symbolischer Link";
  if (attributes & FILE_ATTRIBUTE_DIRECTORY) return u"ist ein Ordner";
  return String();
}

}  // namespace

LockResult LockLogFile(const String& log, std::unique_ptr<FileLock>* lock, String* reason) {
  lock->reset();
  reason->clear();
  const String lock_file = log + u".lock";
  constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
  // A lock file that its run is just removing refuses to open for a moment.
  for (int round = 0; round < 50; ++round) {
    // A link or junction at the lock's name is opened itself, never what it
    // leads to, and refused.
    ScopedHandle file(::CreateFileW(SystemPath(lock_file), GENERIC_READ | GENERIC_WRITE, kShareAll,
                                    nullptr, OPEN_ALWAYS,
                                    FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
    if (file.Valid()) {
      BY_HANDLE_FILE_INFORMATION info;
      if (!IsDiskFile(file.Get()) || !::GetFileInformationByHandle(file.Get(), &info)) {
        *reason = u"ist keine gewöhnliche Datei";
        return LockResult::kUnavailable;
      }
      *reason = NotAFile(info.dwFileAttributes);
      if (!reason->empty()) return LockResult::kUnavailable;
      const LockResult result = LockOpenFile(file.Get(), reason);
      if (result == LockResult::kLocked)
        *lock = std::make_unique<Win32FileLock>(std::move(file), lock_file);
      return result;
    }
    const DWORD error = ::GetLastError();
    const DWORD attributes = ::GetFileAttributesW(SystemPath(lock_file));
    if (attributes != INVALID_FILE_ATTRIBUTES) *reason = NotAFile(attributes);
    if (!reason->empty()) return LockResult::kUnavailable;
    if (error != ERROR_ACCESS_DENIED || attributes == INVALID_FILE_ATTRIBUTES) {
      *reason = OpenFailure(error);
      return LockResult::kUnavailable;
    }
    ::Sleep(1);
  }
  *reason = OpenFailure(ERROR_ACCESS_DENIED);
  return LockResult::kUnavailable;
}

}  // namespace fnclean::win32
