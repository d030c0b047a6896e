// The lock of a log on Windows: a byte-range lock on a lock file beside the
// log, or on the log itself where no such file can be made.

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
// process holds it, or kUnavailable.
LockResult LockOpenFile(HANDLE file) {
  OVERLAPPED at{};
  if (::LockFileEx(file, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &at))
    return LockResult::kLocked;
  return ::GetLastError() == ERROR_LOCK_VIOLATION ? LockResult::kBusy : LockResult::kUnavailable;
}

}  // namespace

LockResult LockLogFile(const String& log, std::unique_ptr<FileLock>* lock) {
  lock->reset();
  const String lock_file = log + u".lock";
  constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
  // A lock file that its run is just removing refuses to open for a moment.
  for (int round = 0; round < 50; ++round) {
    ScopedHandle file(::CreateFileW(SystemPath(lock_file), GENERIC_READ | GENERIC_WRITE, kShareAll,
                                    nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (file.Valid()) {
      const LockResult result = LockOpenFile(file.Get());
      if (result == LockResult::kLocked)
        *lock = std::make_unique<Win32FileLock>(std::move(file), lock_file);
      return result;
    }
    if (::GetLastError() != ERROR_ACCESS_DENIED ||
        ::GetFileAttributesW(SystemPath(lock_file)) == INVALID_FILE_ATTRIBUTES)
      break;
    ::Sleep(1);
  }
  // No file beside the log (a folder the user may not write to, a name
  // too long): the log itself, where there is one.
  ScopedHandle file(::CreateFileW(SystemPath(log), GENERIC_READ, kShareAll, nullptr, OPEN_EXISTING,
                                  FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file.Valid() || !IsDiskFile(file.Get())) return LockResult::kUnavailable;
  const LockResult result = LockOpenFile(file.Get());
  if (result == LockResult::kLocked)
    *lock = std::make_unique<Win32FileLock>(std::move(file), String());
  return result;
}

}  // namespace fnclean::win32
