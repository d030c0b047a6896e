// The no-replace rename on POSIX, for every file system: an atomic
// renameat2(RENAME_NOREPLACE) where the file system knows the flag, a hard
// link and an unlink where it has hard links (files only), and otherwise a
// placeholder (an empty file, or an empty folder for a folder) that reserves
// the target name before a plain rename moves over it.

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>

#include "platform/posix/posix_platform.h"

namespace fnclean {
namespace {

bool SameEntry(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// True while the entry `to` is still the empty file this process created.
bool PlaceholderIsOurs(int to_dir, const char* to, const struct stat& ours) {
  struct stat now;
  return fstatat(to_dir, to, &now, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(now.st_mode) &&
         SameEntry(now, ours) && now.st_size == 0;
}

// A folder's name is reserved by an empty folder: rename() replaces an empty
// folder with a folder, never one that holds anything.
int RenameFolderByPlaceholderAt(int from_dir, const char* from, int to_dir, const char* to) {
  if (mkdirat(to_dir, to, 0700) != 0) return errno;
  struct stat ours;
  if (fstatat(to_dir, to, &ours, AT_SYMLINK_NOFOLLOW) != 0) return errno;
  if (!S_ISDIR(ours.st_mode)) return EEXIST;  // someone else's entry by now
  if (renameat(from_dir, from, to_dir, to) == 0) return 0;
  const int failure = errno;
  struct stat now;
  if (fstatat(to_dir, to, &now, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(now.st_mode) &&
      SameEntry(now, ours))
    unlinkat(to_dir, to, AT_REMOVEDIR);  // fails, as it should, should it hold anything now
  return failure;
}

}  // namespace

int RenameByLinkAt(int from_dir, const char* from, int to_dir, const char* to) {
  // linkat without AT_SYMLINK_FOLLOW moves a link itself, not its target.
  if (linkat(from_dir, from, to_dir, to, 0) != 0) return errno;
  if (unlinkat(from_dir, from, 0) == 0) return 0;
  const int failure = errno;
  unlinkat(to_dir, to, 0);
  return failure;
}

int RenameByPlaceholderAt(int from_dir, const char* from, int to_dir, const char* to) {
  // A source that is not there would leave nothing but the placeholder.
  struct stat source;
  if (fstatat(from_dir, from, &source, AT_SYMLINK_NOFOLLOW) != 0) return errno;
  if (S_ISDIR(source.st_mode)) return RenameFolderByPlaceholderAt(from_dir, from, to_dir, to);
  // O_EXCL makes the name ours or fails: no entry that exists, a dangling
  // link included, is ever opened or replaced.
  const int fd = openat(to_dir, to, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) return errno;
  struct stat ours;
  if (fstat(fd, &ours) != 0) {
    const int failure = errno;
    close(fd);
    unlinkat(to_dir, to, 0);
    return failure;
  }
  // rename() replaces what it finds. Should anyone have put something of
  // their own at the name since it was reserved, it stays untouched. The
  // check runs while the placeholder is open, so its inode number cannot
  // pass to a new file meanwhile.
  const bool still_ours = PlaceholderIsOurs(to_dir, to, ours);
  // Closed before the rename: an open file that a rename replaces would be
  // kept on FUSE as a hidden ".fuse_hidden" entry until it is closed.
  close(fd);
  if (!still_ours) return EEXIST;
  if (renameat(from_dir, from, to_dir, to) == 0) return 0;
  const int failure = errno;
  if (PlaceholderIsOurs(to_dir, to, ours)) unlinkat(to_dir, to, 0);
  return failure;
}

int RenameNoReplaceAt(int from_dir, const char* from, int to_dir, const char* to) {
#ifdef SYS_renameat2
  constexpr unsigned kRenameNoReplace = 1;  // RENAME_NOREPLACE of <linux/fs.h>
  if (syscall(SYS_renameat2, from_dir, from, to_dir, to, kRenameNoReplace) == 0) return 0;
  // Only a file system (or kernel) that does not know the flag gets a
  // fallback; any other failure is the answer.
  if (errno != EINVAL && errno != ENOSYS && errno != EOPNOTSUPP) return errno;
#endif
  const int by_link = RenameByLinkAt(from_dir, from, to_dir, to);
  // Without hard links (exFAT, FAT, SMB, many FUSE file systems) the name is
  // reserved by a placeholder instead.
  if (by_link != EPERM && by_link != EOPNOTSUPP && by_link != ENOSYS) return by_link;
  return RenameByPlaceholderAt(from_dir, from, to_dir, to);
}

bool RenameByLink(const std::string& from, const std::string& to) {
  const int failure = RenameByLinkAt(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str());
  errno = failure;
  return failure == 0;
}

}  // namespace fnclean
