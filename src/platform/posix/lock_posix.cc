#include "platform/posix/lock_posix.h"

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
// process holds it, or kUnavailable with the failure on `path`.
LockResult LockOpenFile(int fd, const String& path, Failure* failure) {
  while (flock(fd, LOCK_EX | LOCK_NB) != 0) {
    if (errno == EINTR) continue;
    if (errno == EWOULDBLOCK) return LockResult::kBusy;
    *failure = {Fault::kCannotLock, errno, path};
    return LockResult::kUnavailable;
  }
  return LockResult::kLocked;
}

// Why the lock file `path` could not be opened, from open's errno value: the
// entry at its name is what stands in the way (O_NOFOLLOW answers ELOOP for a
// link, OpenRegular EINVAL for an entry that is no regular file).
Failure OpenFailure(int error, const String& path) {
  switch (error) {
    case EISDIR:
      return {Fault::kIsAFolder, error, path};
    case ELOOP:
      return {Fault::kIsALink, error, path};
    case EINVAL:
      return {Fault::kNotRegular, error, path};
    default:
      return PosixFailure(error, path);
  }
}

// True when `fd` is still the file at `native`: not removed or replaced by
// a run that let go of it between our open and our lock.
bool StillAt(int fd, const std::string& native) {
  struct stat open_file, named;
  return fstat(fd, &open_file) == 0 && lstat(native.c_str(), &named) == 0 &&
         open_file.st_dev == named.st_dev && open_file.st_ino == named.st_ino;
}

}  // namespace

LockResult PosixLockLog(const String& log, std::unique_ptr<FileLock>* lock, Failure* failure) {
  lock->reset();
  *failure = Failure();
  const String path = log + u".lock";
  std::string native;
  if (!ToNative(log, &native)) {
    *failure = {Fault::kBadName, EINVAL, path};
    return LockResult::kUnavailable;
  }
  const std::string lock_file = native + ".lock";
  // A few rounds at most: each lost race means another run just let go.
  for (int round = 0; round < 100; ++round) {
    // O_NOFOLLOW: a link planted at the lock's name never leads the open (of
    // a run as root, say) to another file.
    const int fd = OpenRegular(lock_file, O_RDWR | O_CREAT | O_NOFOLLOW, 0666);
    if (fd < 0) {
      *failure = OpenFailure(errno, path);
      return LockResult::kUnavailable;
    }
    const LockResult result = LockOpenFile(fd, path, failure);
    if (result == LockResult::kLocked && StillAt(fd, lock_file)) {
      *lock = std::make_unique<PosixFileLock>(fd, lock_file);
      return result;
    }
    close(fd);
    if (result != LockResult::kLocked) return result;
  }
  // Another run took and left the lock every time.
  return LockResult::kBusy;
}

}  // namespace fnclean
