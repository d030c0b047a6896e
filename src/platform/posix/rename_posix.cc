#include "platform/posix/rename_posix.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "support/codec.h"

namespace fnclean {
namespace {

RenameMemory& KnownRefusals() {
  static RenameMemory refusals;
  return refusals;
}

struct Identity {
  dev_t device;
  ino_t inode;
  mode_t mode;
  int64_t size;
};

// The identity of `name` in `dir` (`name` empty: of `dir` itself), from what
// the kernel holds. A name is still looked up as the file system's entry
// cache requires, which on a share without caching is a round trip that
// brings the attributes along; only the second round trip for attributes
// that lookup just brought, or for a descriptor this process holds, is
// spared.
bool IdentityAt(int dir, const char* name, Identity* identity) {
#ifdef AT_STATX_DONT_SYNC
  struct statx sx;
  const int flags =
      AT_STATX_DONT_SYNC | AT_SYMLINK_NOFOLLOW | (name[0] == '\0' ? AT_EMPTY_PATH : 0);
  if (statx(dir, name, flags, STATX_TYPE | STATX_INO | STATX_SIZE, &sx) != 0) return false;
  *identity = {makedev(sx.stx_dev_major, sx.stx_dev_minor), static_cast<ino_t>(sx.stx_ino),
               static_cast<mode_t>(sx.stx_mode), static_cast<int64_t>(sx.stx_size)};
#else
  struct stat st;
  const int flags = AT_SYMLINK_NOFOLLOW | (name[0] == '\0' ? AT_EMPTY_PATH : 0);
  if (fstatat(dir, name, &st, flags) != 0) return false;
  *identity = {st.st_dev, st.st_ino, st.st_mode, static_cast<int64_t>(st.st_size)};
#endif
  return true;
}

bool SameEntry(const Identity& a, const Identity& b) {
  return a.device == b.device && a.inode == b.inode;
}

// True while the entry `to` is still the empty file this process created.
bool PlaceholderIsOurs(int to_dir, const char* to, const Identity& ours) {
  Identity now;
  return IdentityAt(to_dir, to, &now) && S_ISREG(now.mode) && SameEntry(now, ours) && now.size == 0;
}

// A placeholder bears no permission bits at all, as hardly any file of a
// user's does: a process killed before it could note the identity leaves
// one that the next run can still tell from a user's empty file. The mode
// never reaches the renamed entry, which keeps its own.
constexpr mode_t kPlaceholderMode = 0;

// Tells the notes of a placeholder, where there are any. A placeholder is
// noted before it is made and, once made, with its identity, so that a
// process killed at any step leaves a record from which the next run can
// remove it; an error stands for a note that could not be written.
class Told {
 public:
  explicit Told(const PlaceholderTell* tell) : tell_(tell) {}
  bool Making() { return tell_ == nullptr || tell_->notes->Making(tell_->from, tell_->to); }
  bool Made(const Identity& ours) {
    return tell_ == nullptr ||
           tell_->notes->Made(tell_->to, PlaceholderIdentity(static_cast<uint64_t>(ours.device),
                                                             static_cast<uint64_t>(ours.inode)));
  }
  void Gone() {
    if (tell_ != nullptr) tell_->notes->Gone(tell_->to);
  }

 private:
  const PlaceholderTell* tell_;
};

// A folder's name is reserved by an empty folder: rename() replaces an empty
// folder with a folder, never one that holds anything.
int RenameFolderByPlaceholderAt(int from_dir, const char* from, int to_dir, const char* to,
                                Told& told) {
  if (!told.Making()) return EIO;
  int failure = 0;
  Identity ours{};
  if (mkdirat(to_dir, to, kPlaceholderMode) != 0) {
    failure = errno;
  } else if (!IdentityAt(to_dir, to, &ours)) {
    failure = errno;
  } else if (!S_ISDIR(ours.mode)) {
    failure = EEXIST;  // someone else's entry by now
  } else if (!told.Made(ours)) {
    unlinkat(to_dir, to, AT_REMOVEDIR);
    failure = EIO;
  } else if (renameat(from_dir, from, to_dir, to) != 0) {
    failure = errno;
    Identity now;
    if (IdentityAt(to_dir, to, &now) && S_ISDIR(now.mode) && SameEntry(now, ours))
      unlinkat(to_dir, to, AT_REMOVEDIR);  // fails, as it should, should it hold anything now
  }
  told.Gone();
  return failure;
}

// A file's name is reserved by an empty file. The source is not looked at
// first: a folder answers the rename over the file with ENOTDIR, and a
// source that is gone with ENOENT, and either way the placeholder goes again.
int RenameFileByPlaceholderAt(int from_dir, const char* from, int to_dir, const char* to,
                              Told& told) {
  if (!told.Making()) return EIO;
  // O_EXCL makes the name ours or fails: no entry that exists, a dangling
  // link included, is ever opened or replaced. An open file rather than
  // mknodat: the descriptor is what tells the placeholder's identity for
  // certain, and holding it open keeps its inode number from passing to a
  // file made meanwhile; on FUSE mknodat costs the same calls but the flush.
  const int fd =
      openat(to_dir, to, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, kPlaceholderMode);
  if (fd < 0) {
    const int failure = errno;
    told.Gone();
    return failure;
  }
  Identity ours{};
  int failure = 0;
  if (!IdentityAt(fd, "", &ours))
    failure = errno;
  else if (!told.Made(ours))
    failure = EIO;
  if (failure != 0) {
    close(fd);
    unlinkat(to_dir, to, 0);
    told.Gone();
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
  if (!still_ours) {
    failure = EEXIST;
  } else if (renameat(from_dir, from, to_dir, to) != 0) {
    failure = errno;
    if (PlaceholderIsOurs(to_dir, to, ours)) unlinkat(to_dir, to, 0);
  }
  told.Gone();
  return failure;
}

// The placeholder way; `folder` tells whether the source was a folder.
int RenameByPlaceholder(int from_dir, const char* from, int to_dir, const char* to, bool* folder,
                        const PlaceholderTell* tell) {
  Told told(tell);
  const int failure = RenameFileByPlaceholderAt(from_dir, from, to_dir, to, told);
  *folder = failure == ENOTDIR || failure == EISDIR;
  if (!*folder) return failure;
  return RenameFolderByPlaceholderAt(from_dir, from, to_dir, to, told);
}

// True for a failure that tells only that a way does not work here, nothing
// of the target: the next way may still work. EPERM and EIO may also tell of
// the folder or the medium; then the next way meets the same refusal and
// says so itself.
bool WayRefused(int error) {
  switch (error) {
    case EINVAL:  // a flag or call the file system does not know
    case EPERM:   // no hard links here (link(2)); or the folder's own rule
    case EOPNOTSUPP:
#if defined(ENOTSUP) && ENOTSUP != EOPNOTSUPP
    case ENOTSUP:
#endif
    case ENOSYS:
    case EIO:  // how some FUSE file systems answer a call they do not serve
    case EXDEV:
    case EMLINK:  // too many hard links to this file
      return true;
    default:
      return false;
  }
}

// The identity of the folder that holds `name` in `dir`: `dir` itself, or,
// for a path from the current folder, the folder the path names.
bool FolderIdentity(int dir, const char* name, Identity* identity) {
  const char* last = std::strrchr(name, '/');
  if (dir != AT_FDCWD || last == nullptr) return IdentityAt(dir, "", identity);
  // "/." follows a link that stands for the folder.
  const std::string folder = std::string(name, static_cast<size_t>(last - name)) + "/.";
  return IdentityAt(AT_FDCWD, folder.c_str(), identity);
}

// The ways of one rename through the system's calls.
class SystemWays : public RenameWays {
 public:
  SystemWays(int from_dir, const char* from, int to_dir, const char* to,
             const PlaceholderTell* tell = nullptr)
      : from_dir_(from_dir), from_(from), to_dir_(to_dir), to_(to), tell_(tell) {}

  int WithFlag() override {
#ifdef SYS_renameat2
    constexpr unsigned kRenameNoReplace = 1;  // RENAME_NOREPLACE of <linux/fs.h>
    return syscall(SYS_renameat2, from_dir_, from_, to_dir_, to_, kRenameNoReplace) == 0 ? 0
                                                                                         : errno;
#else
    return ENOSYS;
#endif
  }

  int Link() override {
    // linkat without AT_SYMLINK_FOLLOW moves a link itself, not its target.
    return linkat(from_dir_, from_, to_dir_, to_, 0) == 0 ? 0 : errno;
  }

  int DropSource() override {
    if (unlinkat(from_dir_, from_, 0) == 0) return 0;
    const int failure = errno;
    unlinkat(to_dir_, to_, 0);
    return failure;
  }

  int ByPlaceholder(bool* folder) override {
    return RenameByPlaceholder(from_dir_, from_, to_dir_, to_, folder, tell_);
  }

  bool Folder(FolderFacts* facts) override {
    // Both names lie on one file system (else the rename fails, EXDEV), the
    // target folder's; asked of the kernel alone.
    Identity to_folder;
    if (!FolderIdentity(to_dir_, to_, &to_folder)) return false;
    Identity from_folder = to_folder;
    if ((from_dir_ != to_dir_ || from_dir_ == AT_FDCWD) &&
        !FolderIdentity(from_dir_, from_, &from_folder))
      return false;
    facts->device = to_folder.device;
    facts->owners_only = (from_folder.mode & S_ISVTX) != 0;
    return true;
  }

 private:
  const int from_dir_;
  const char* const from_;
  const int to_dir_;
  const char* const to_;
  const PlaceholderTell* const tell_;
};

}  // namespace

bool RenameMemory::Any() const { return any_.load(std::memory_order_acquire); }

unsigned RenameMemory::Of(dev_t device) {
  const std::lock_guard<std::mutex> hold(mutex_);
  for (const auto& [known, refused] : table_)
    if (known == device) return refused;
  return 0;
}

void RenameMemory::Note(dev_t device, unsigned refused) {
  const std::lock_guard<std::mutex> hold(mutex_);
  for (auto& [known, seen] : table_) {
    if (known == device) {
      seen |= refused;
      return;
    }
  }
  table_.emplace_back(device, refused);
  any_.store(true, std::memory_order_release);
}

int RenameNoReplaceBy(RenameWays& ways, RenameMemory& memory) {
  // The folder is looked at only once some file system has refused
  // something, or where a way needs to know it.
  RenameWays::FolderFacts folder{};
  int looked = 0;  // 0: not yet, 1: known, -1: unknown
  const auto look = [&] {
    if (looked == 0) looked = ways.Folder(&folder) ? 1 : -1;
    return looked > 0;
  };
  const unsigned refused = memory.Any() && look() ? memory.Of(folder.device) : 0;
  // What this call found refused; noted for the device only once another
  // way succeeded, since EINVAL also answers a folder moved into itself,
  // EPERM a hard link to a folder or a folder the user may not change, and
  // EIO a medium that failed.
  unsigned seen = 0;
  const auto note = [&](unsigned what) {
    if (what != 0 && look()) memory.Note(folder.device, what);
  };
  int failure = 0;
  if (!(refused & RenameMemory::kNoRenameFlag)) {
    failure = ways.WithFlag();
    if (failure == 0 || !WayRefused(failure)) return failure;
    seen |= RenameMemory::kNoRenameFlag;
  }
  // In a folder where only an entry's owner may move it (the sticky bit),
  // a hard link could be made where its source cannot be removed, and
  // neither could the link again: the file would keep two names. The
  // placeholder way leaves nothing behind there.
  const bool owners_only = look() && folder.owners_only;
  if (!(refused & RenameMemory::kNoHardLinks) && !owners_only) {
    failure = ways.Link();
    if (failure == 0) {
      // Hard links work here: whatever removing the source answers is the
      // answer.
      failure = ways.DropSource();
      if (failure == 0) note(seen);
      return failure;
    }
    if (!WayRefused(failure)) return failure;
    seen |= RenameMemory::kNoHardLinks;
  }
  bool moved_folder = false;
  failure = ways.ByPlaceholder(&moved_folder);
  // A folder tells nothing about hard links, which are for files only.
  if (failure == 0) note(moved_folder ? seen & ~RenameMemory::kNoHardLinks : seen);
  return failure;
}

int RenameByLinkAt(int from_dir, const char* from, int to_dir, const char* to) {
  SystemWays ways(from_dir, from, to_dir, to);
  const int failure = ways.Link();
  return failure != 0 ? failure : ways.DropSource();
}

int RenameByPlaceholderAt(int from_dir, const char* from, int to_dir, const char* to,
                          const PlaceholderTell* tell) {
  bool folder;
  return RenameByPlaceholder(from_dir, from, to_dir, to, &folder, tell);
}

String PlaceholderIdentity(uint64_t device, uint64_t inode) {
  return DecodeUtf8Escaped(std::to_string(device) + ":" + std::to_string(inode));
}

int RenameNoReplaceAt(int from_dir, const char* from, int to_dir, const char* to,
                      const PlaceholderTell* tell) {
  SystemWays ways(from_dir, from, to_dir, to, tell);
  return RenameNoReplaceBy(ways, KnownRefusals());
}

bool RenameByLink(const std::string& from, const std::string& to) {
  const int failure = RenameByLinkAt(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str());
  errno = failure;
  return failure == 0;
}

}  // namespace fnclean
