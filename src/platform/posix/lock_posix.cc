// The lock of a log on POSIX: flock on a lock file beside the log.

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
// process holds it, or kUnavailable with the reason.
LockResult LockOpenFile(int fd, String* reason) {
  while (flock(fd, LOCK_EX | LOCK_NB) != 0) {
    if (errno == EINTR) continue;
    if (errno == EWOULDBLOCK) return LockResult::kBusy;
    *reason = Tr(u"Sperren nicht möglich");
    return LockResult::kUnavailable;
  }
  return LockResult::kLocked;
}

// Why the lock file could not be opened, from open's errno value; OpenRegular
// answers EINVAL for an entry that is no regular file.
String OpenFailure(int error) {
  switch (error) {
    case EISDIR:
      return Tr(u"ist ein Ordner");
    case ELOOP:
      return Tr(u"ist ein symbolischer Link");
    case EINVAL:
      return Tr(u"ist keine gewöhnliche Datei");
    default:
      return FailureText(error);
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

LockResult PosixLockLog(const String& log, std::unique_ptr<FileLock>* lock, String* reason) {
  lock->reset();
  reason->clear();
  std::string native;
  if (!ToNative(log, &native)) {
    *reason = Tr(u"ungültiger Name");
    return LockResult::kUnavailable;
  }
  const std::string lock_file = native + ".lock";
  // A few rounds at most: each lost race means another run just let go.
  for (int round = 0; round < 100; ++round) {
    // O_NOFOLLOW: a link planted at the lock's name never leads the open (of
    // a run as root, say) to another file.
    const int fd = OpenRegular(lock_file, O_RDWR | O_CREAT | O_NOFOLLOW, 0666);
    if (fd < 0) {
      *reason = OpenFailure(errno);
      return LockResult::kUnavailable;
    }
    const LockResult result = LockOpenFile(fd, reason);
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
