#include "platform/win32/lock_win32.h"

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
// process holds it, or kUnavailable with the failure on `path`.
LockResult LockOpenFile(HANDLE file, const String& path, Failure* failure) {
  OVERLAPPED at{};
  if (::LockFileEx(file, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &at))
    return LockResult::kLocked;
  const DWORD error = ::GetLastError();
  if (error == ERROR_LOCK_VIOLATION) return LockResult::kBusy;
  *failure = {Fault::kCannotLock, static_cast<int64_t>(error), path};
  return LockResult::kUnavailable;
}

// What stands at the lock's name `path` when it is not a file to lock: a
// link (any reparse point) or a folder; kNone for a file.
Failure NotAFile(DWORD attributes, const String& path) {
  if (attributes & FILE_ATTRIBUTE_REPARSE_POINT) return {Fault::kIsALink, 0, path};
  if (attributes & FILE_ATTRIBUTE_DIRECTORY) return {Fault::kIsAFolder, 0, path};
  return Failure();
}

}  // namespace

LockResult LockLogFile(const String& log, std::unique_ptr<FileLock>* lock, Failure* failure) {
  lock->reset();
  *failure = Failure();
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
        *failure = {Fault::kNotRegular, 0, lock_file};
        return LockResult::kUnavailable;
      }
      *failure = NotAFile(info.dwFileAttributes, lock_file);
      if (failure->code != Fault::kNone) return LockResult::kUnavailable;
      const LockResult result = LockOpenFile(file.Get(), lock_file, failure);
      if (result == LockResult::kLocked)
        *lock = std::make_unique<Win32FileLock>(std::move(file), lock_file);
      return result;
    }
    const DWORD error = ::GetLastError();
    const DWORD attributes = ::GetFileAttributesW(SystemPath(lock_file));
    if (attributes != INVALID_FILE_ATTRIBUTES) *failure = NotAFile(attributes, lock_file);
    if (failure->code != Fault::kNone) return LockResult::kUnavailable;
    if (error != ERROR_ACCESS_DENIED || attributes == INVALID_FILE_ATTRIBUTES) {
      *failure = FailureOf(error, lock_file);
      return LockResult::kUnavailable;
    }
    ::Sleep(1);
  }
  *failure = FailureOf(ERROR_ACCESS_DENIED, lock_file);
  return LockResult::kUnavailable;
}

}  // namespace fnclean::win32
