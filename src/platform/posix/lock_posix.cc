// The lock of a log on POSIX: flock on a lock file beside the log, or on the
// log itself where no such file can be made.

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

#include "platform/posix/posix_platform.h"

namespace fnclean {
namespace {

// A lock on an open file (flock: tied to the open file, so the system drops
// it when the process dies). A lock file of its own is removed while the
// lock is still held, so a run that opened it meanwhile finds it gone and
// takes a fresh one.
class PosixFileLock : public FileLock {
 public:
  PosixFileLock(int fd, std::string remove) : fd_(fd), remove_(std::move(remove)) {}
  PosixFileLock(const PosixFileLock&) = delete;
  PosixFileLock& operator=(const PosixFileLock&) = delete;
  ~PosixFileLock() override {
    if (!remove_.empty()) unlink(remove_.c_str());
    close(fd_);
  }

 private:
  int fd_;
  std::string remove_;
};

// Locks the open file `fd` without waiting: kLocked, or kBusy when another
// process holds it, or kUnavailable.
LockResult LockOpenFile(int fd) {
  while (flock(fd, LOCK_EX | LOCK_NB) != 0) {
    if (errno == EINTR) continue;
    return errno == EWOULDBLOCK ? LockResult::kBusy : LockResult::kUnavailable;
  }
  return LockResult::kLocked;
}

// True when `fd` is still the file at `native`: not removed or replaced by
// a run that let go of it between our open and our lock.
bool StillAt(int fd, const std::string& native) {
  struct stat open_file, named;
  return fstat(fd, &open_file) == 0 && lstat(native.c_str(), &named) == 0 &&
         open_file.st_dev == named.st_dev && open_file.st_ino == named.st_ino;
}

}  // namespace

LockResult PosixLockLog(const String& log, std::unique_ptr<FileLock>* lock) {
  lock->reset();
  std::string native;
  if (!ToNative(log, &native)) return LockResult::kUnavailable;
  const std::string lock_file = native + ".lock";
  // A few rounds at most: each lost race means another run just let go.
  for (int round = 0; round < 100; ++round) {
    const int fd = open(lock_file.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd < 0) break;
    const LockResult result = LockOpenFile(fd);
    if (result == LockResult::kLocked && StillAt(fd, lock_file)) {
      *lock = std::make_unique<PosixFileLock>(fd, lock_file);
      return result;
    }
    close(fd);
    if (result != LockResult::kLocked) return result;
  }
  // No file beside the log (a folder the user may not write to, a name
  // too long): the log itself, where there is one.
  const int fd = OpenRegular(native, O_RDONLY);
  if (fd < 0) return LockResult::kUnavailable;
  const LockResult result = LockOpenFile(fd);
  if (result != LockResult::kLocked) {
    close(fd);
    return result;
  }
  *lock = std::make_unique<PosixFileLock>(fd, std::string());
  return result;
}

}  // namespace fnclean
