/*
 * Reads a whole file or a byte range into memory and replaces a file's content in one step. Each
 * function first turns the path into native bytes and reports its outcome twice, as the bool and
 * in `failure`, which is reset on entry. The readers share no state and hand back an empty buffer
 * whenever they fail. The writer fills a temporary file beside the target and renames it only once
 * its data is synced, so the target holds either the old content or the new.
 */
#include "platform/posix/file_content_posix.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <string>

#include "platform/posix/posix_platform.h"

namespace fnclean {

// A file longer than `limit` is cut there and still counts as success.
bool PosixReadFile(const String& path, size_t limit, std::string* bytes, Failure* failure) {
  bytes->clear();
  *failure = Failure();
  std::string native;
  if (!ToNative(path, &native)) {
    *failure = {Fault::kBadName, EINVAL, path};
    return false;
  }
  UniqueFd fd(OpenRegular(native, O_RDONLY));
  if (fd.get() < 0) {
    *failure = PosixFailure(errno, path);
    return false;
  }
  // Room for the whole file at once, as far as its size is known.
  struct stat st;
  if (fstat(fd.get(), &st) == 0 && st.st_size > 0)
    bytes->reserve(std::min(limit, static_cast<size_t>(st.st_size) + 1));
  constexpr size_t kChunk = 64 * 1024;
  // The spare byte reserved above lets the end show without growing the buffer: for 100 bytes the
  // first read asks for at least 101 and gets 100, the next gets 0.
  while (bytes->size() < limit) {
    const size_t have = bytes->size();
    const size_t room = bytes->capacity() - have;
    const size_t want = std::min(limit - have, room > 0 ? room : kChunk);
    bytes->resize(have + want);
    const ssize_t n = read(fd.get(), bytes->data() + have, want);
    if (n < 0) {
      bytes->resize(have);
      if (errno == EINTR) continue;
      *failure = PosixFailure(errno, path);
      bytes->clear();
      return false;
    }
    bytes->resize(have + static_cast<size_t>(n));
    if (n == 0) break;
  }
  return true;
}

bool PosixReadFileRange(const String& path, int64_t offset, size_t length, std::string* bytes,
                        Failure* failure) {
  bytes->clear();
  *failure = Failure();
  std::string native;
  if (!ToNative(path, &native)) {
    *failure = {Fault::kBadName, EINVAL, path};
    return false;
  }
  if (offset < 0) {
    *failure = PosixFailure(EINVAL, path);
    return false;
  }
  UniqueFd fd(OpenRegular(native, O_RDONLY));
  if (fd.get() < 0) {
    *failure = PosixFailure(errno, path);
    return false;
  }
  // No more room than the file holds from `offset` on.
  struct stat st;
  // With 100 bytes in the file, offset 90 and length 50 leave 10; offset 100 or more leaves 0, a
  // success with no bytes.
  if (fstat(fd.get(), &st) == 0)
    length = st.st_size > offset ? std::min(length, static_cast<size_t>(st.st_size - offset)) : 0;
  bytes->resize(length);
  size_t have = 0;
  while (have < length) {
    const ssize_t n = pread(fd.get(), bytes->data() + have, length - have,
                            static_cast<off_t>(offset) + static_cast<off_t>(have));
    if (n < 0) {
      if (errno == EINTR) continue;
      *failure = PosixFailure(errno, path);
      bytes->clear();
      return false;
    }
    // The file may have shrunk since fstat, so the end can come early.
    if (n == 0) break;
    have += static_cast<size_t>(n);
  }
  bytes->resize(have);
  return true;
}

// A name that cannot be converted leaves `seen` untouched, as no system call failed.
bool PosixWriteFileAtomic(const String& path, std::string_view bytes, Failure* failure,
                          Failure* seen) {
  *failure = Failure();
  std::string target;
  if (!ToNative(path, &target)) {
    *failure = {Fault::kBadName, EINVAL, path};
    return false;
  }
  struct stat old;
  const bool replaces_file = stat(target.c_str(), &old) == 0 && S_ISREG(old.st_mode);

  // O_EXCL makes the name ours alone; mode 0666 lets the umask decide for
  // a new file, as for any file the user creates.
  static unsigned serial = 0;
  std::string temp;
  int fd = -1;
  for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
    temp = target + ".tmp" + std::to_string(getpid()) + "-" + std::to_string(++serial);
    fd = open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    // Only a taken name is worth another serial number.
    if (fd < 0 && errno != EEXIST) break;
  }
  if (fd < 0) {
    *failure = PosixFailure(errno, path);
    *seen = *failure;
    return false;
  }
  // Best effort: some file systems keep no modes at all.
  if (replaces_file) fchmod(fd, old.st_mode & 07777);
  bool ok = WriteAll(fd, bytes) && fsync(fd) == 0;
  // Saved at once, since close and unlink below may overwrite errno.
  int error = errno;
  if (close(fd) != 0 && ok) {
    ok = false;
    error = errno;
  }
  if (ok && rename(temp.c_str(), target.c_str()) != 0) {
    ok = false;
    error = errno;
  }
  if (!ok) {
    // The target was not replaced, so only the temporary file has to go.
    unlink(temp.c_str());
    *failure = PosixFailure(error, path);
    *seen = *failure;
    return false;
  }
  SyncFolderOf(target);
  return true;
}

}  // namespace fnclean
