/*
 * Wraps system calls for the POSIX code and sorts errno values into the program's own results.
 * OpenRegular and WriteAll leave the reason for a failure in errno, which a caller has to take
 * before its next system call. RenameFailure and PosixFailure work from the number they are passed
 * and do not look at errno.
 */
#include "platform/posix/posix_platform.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "support/codec.h"

namespace fnclean {

bool ToNative(const String& path, std::string* native) {
  *native = EncodeUtf8Escaped(path);
  // `native` is filled in either case, so the result has to be checked before the bytes are used.
  return native->find('\0') == std::string::npos;
}

int OpenRegular(const std::string& native, int flags, mode_t mode) {
  const int fd = open(native.c_str(), flags | O_NONBLOCK | O_CLOEXEC, mode);
  if (fd < 0) return -1;
  struct stat st;
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    close(fd);
    // Set after close, which may change errno itself. A folder opened for reading ends up here
    // too, whereas opening one for writing already fails in open with EISDIR.
    errno = EINVAL;
    return -1;
  }
  const int status = fcntl(fd, F_GETFL);
  if (status >= 0) fcntl(fd, F_SETFL, status & ~O_NONBLOCK);
  return fd;
}

String DecodeSystemText(std::string_view bytes) {
  return IsValidUtf8(bytes) ? DecodeUtf8Escaped(bytes) : DecodeCp1252(bytes);
}

RenameResult RenameFailure(int error) {
  switch (error) {
    case EEXIST:
    case ENOTEMPTY:
      return RenameResult::kTaken;
    case ENOENT:
      return RenameResult::kSourceGone;
    // Held for the moment: by a process that has it open, or a call that
    // was interrupted or told to come back.
    case EBUSY:
    case ETXTBSY:
    case EAGAIN:
    case EINTR:
      return RenameResult::kBusy;
    // Access, a read-only medium, no room, a name too long, a folder that is
    // none, another file system, a failed medium: none passes by itself.
    default:
      return RenameResult::kFailed;
  }
}

Failure PosixFailure(int error, const String& path) {
  const auto fault = [error] {
    switch (error) {
      case 0:
        return Fault::kNone;
      case EEXIST:
      case ENOTEMPTY:
        return Fault::kExists;
      case EACCES:
      case EPERM:
        return Fault::kAccessDenied;
      case EROFS:
        return Fault::kReadOnly;
      case ENOSPC:
      case EDQUOT:
        return Fault::kDiskFull;
      case ENOENT:
        return Fault::kNotFound;
      case ENAMETOOLONG:
        return Fault::kNameTooLong;
      case ELOOP:
        return Fault::kSymbolicLink;
      case ENOTDIR:
        return Fault::kNotAFolder;
      default:
        return Fault::kOther;
    }
  };
  // The number is kept beside the fault, so that kOther still tells which error it was.
  return {fault(), error, path};
}

bool WriteAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = write(fd, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      // A write that returns 0 sets no errno, and the caller would otherwise report an old one.
      if (n == 0) errno = EIO;
      return false;
    }
    // A write may take only a part: after 4 of 10 bytes the next round starts at the fifth.
    bytes.remove_prefix(static_cast<size_t>(n));
  }
  return true;
}

void SyncFolderOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  // The slash is kept so that "/x" gives "/" and not an empty name; "a/b" gives "a/", and a bare
  // "b" the current folder.
  const std::string folder = slash == std::string::npos ? "." : path.substr(0, slash + 1);
  UniqueFd fd(open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (fd.get() >= 0) fsync(fd.get());
}

}  // namespace fnclean
