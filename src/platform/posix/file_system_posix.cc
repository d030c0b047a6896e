// The file system on POSIX. Names are bytes; they are decoded as UTF-8, and a
// byte that is not UTF-8 becomes a lone surrogate that encodes back to it, so
// every name survives the trip through the core unchanged.

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <limits>
#include <utility>

#include "platform/posix/posix_platform.h"
#include "support/codec.h"

namespace fnclean {
namespace {

/// Closes a descriptor when it goes out of scope.
class UniqueFd {
 public:
  explicit UniqueFd(int fd) : fd_(fd) {}
  ~UniqueFd() {
    if (fd_ >= 0) close(fd_);
  }
  UniqueFd(const UniqueFd&) = delete;
  UniqueFd& operator=(const UniqueFd&) = delete;
  int get() const { return fd_; }

 private:
  int fd_;
};

/// The bytes of `path` for a system call; false when it holds a NUL, which
/// would silently cut the name short.
bool ToNative(const String& path, std::string* native) {
  *native = EncodeUtf8Escaped(path);
  return native->find('\0') == std::string::npos;
}

/// Makes a finished rename in the folder of `path` durable; best effort.
void SyncFolderOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  const std::string folder = slash == std::string::npos ? "." : path.substr(0, slash + 1);
  UniqueFd fd(open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (fd.get() >= 0) fsync(fd.get());
}

/// Whether a directory entry is a folder, a link, or neither. Regular files
/// are answered from the entry alone; only links and file systems that leave
/// the type open cost a stat.
void ClassifyEntry(int dir_fd, const dirent& entry, DirEntry* out) {
  unsigned char type = entry.d_type;
  if (type == DT_UNKNOWN) {
    struct stat st;
    if (fstatat(dir_fd, entry.d_name, &st, AT_SYMLINK_NOFOLLOW) == 0) {
      type = S_ISDIR(st.st_mode) ? DT_DIR : S_ISLNK(st.st_mode) ? DT_LNK : DT_REG;
    }
  }
  out->is_link = type == DT_LNK;
  if (type == DT_DIR) {
    out->is_folder = true;
  } else if (type == DT_LNK) {
    struct stat st;
    out->is_folder = fstatat(dir_fd, entry.d_name, &st, 0) == 0 && S_ISDIR(st.st_mode);
  }
}

/// Opens `native` without ever waiting (a FIFO with no writer would block a
/// plain open) and keeps the descriptor only for a regular file; blocking
/// mode is restored for the reads and writes that follow. -1 with errno set
/// otherwise.
int OpenRegular(const std::string& native, int flags, mode_t mode = 0) {
  const int fd = open(native.c_str(), flags | O_NONBLOCK | O_CLOEXEC, mode);
  if (fd < 0) return -1;
  struct stat st;
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    close(fd);
    errno = EINVAL;
    return -1;
  }
  const int status = fcntl(fd, F_GETFL);
  if (status >= 0) fcntl(fd, F_SETFL, status & ~O_NONBLOCK);
  return fd;
}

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

// Bytes of `name` on disk: UTF-8, with every escaped byte one byte.
size_t Utf8Length(StringView name) {
  size_t bytes = 0;
  for (size_t i = 0; i < name.size(); ++i) {
    const char16_t c = name[i];
    if (c < 0x80) {
      bytes += 1;
    } else if (c < 0x800) {
      bytes += 2;
    } else if (c >= 0xD800 && c <= 0xDBFF && i + 1 < name.size() && name[i + 1] >= 0xDC00 &&
               name[i + 1] <= 0xDFFF) {
      bytes += 4;
      ++i;
    } else if (c >= 0xDC80 && c <= 0xDCFF) {
      bytes += 1;  // a byte that was not UTF-8, kept as it was
    } else {
      bytes += 3;
    }
  }
  return bytes;
}

constexpr size_t kMaxNameBytes = 255;  // NAME_MAX of every Linux file system

int64_t TotalBytes(const struct statvfs& vfs) {
  constexpr auto kMax = static_cast<uint64_t>(std::numeric_limits<int64_t>::max());
  const uint64_t blocks = vfs.f_blocks;
  const uint64_t block_size = vfs.f_frsize;
  if (block_size != 0 && blocks > kMax / block_size) return std::numeric_limits<int64_t>::max();
  return static_cast<int64_t>(blocks * block_size);
}

// The folders the walk works in, held open: the chain from the outermost
// folder asked for down to the one in use, each opened relative to the one
// above it. A rename or a listing then names only the entry itself, which
// spares the kernel the lookup of the whole path and reaches folders at any
// depth, far beyond PATH_MAX.
class FolderChain {
 public:
  FolderChain() = default;
  FolderChain(const FolderChain&) = delete;
  FolderChain& operator=(const FolderChain&) = delete;
  ~FolderChain() { Drop(); }

  /// A descriptor of `folder` (bytes, no trailing "/" but for the root),
  /// valid until the next call; -1 with errno set when it cannot be opened.
  /// `fresh` opens the folder itself anew even when it is held.
  int Open(const std::string& folder, bool fresh) {
    while (!levels_.empty() && !Within(folder, levels_.back().path)) Pop();
    if (fresh && !levels_.empty() && levels_.back().path == folder) Pop();
    if (!levels_.empty() && levels_.back().path == folder) return levels_.back().fd;
    size_t done = 0;  // bytes of `folder` that the top level stands for
    int base = AT_FDCWD;
    if (!levels_.empty()) {
      const std::string& top = levels_.back().path;
      done = top == "/" ? 1 : top.size() + 1;
      base = levels_.back().fd;
    }
    // Down in pieces short enough for one system call, at "/" boundaries.
    while (done < folder.size() || levels_.empty()) {
      size_t end = folder.size();
      if (end - done >= kPiece) {
        end = folder.rfind('/', done + kPiece);
        if (end == std::string::npos || end <= done) end = folder.find('/', done + 1);
        if (end == std::string::npos) end = folder.size();
        if (end == 0) end = 1;  // the root itself
      }
      const std::string piece = folder.substr(done, end - done);
      const int fd = openat(base, piece.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
      if (fd < 0) return -1;
      Push(folder.substr(0, end), fd);
      base = fd;
      done = end == 1 && folder[0] == '/' ? 1 : end + 1;
      if (end >= folder.size()) break;
    }
    return levels_.back().fd;
  }

  /// Closes every folder held.
  void Drop() {
    while (!levels_.empty()) Pop();
  }

 private:
  // Enough for any tree without running out of descriptors.
  static constexpr size_t kMaxLevels = 64;
  static constexpr size_t kPiece = PATH_MAX / 2;

  struct Level {
    std::string path;
    int fd;
  };

  // True when `path` is `folder` or lies below it.
  static bool Within(const std::string& path, const std::string& folder) {
    if (folder == "/") return !path.empty() && path[0] == '/';
    return path.size() >= folder.size() && path.compare(0, folder.size(), folder) == 0 &&
           (path.size() == folder.size() || path[folder.size()] == '/');
  }

  void Push(std::string path, int fd) {
    if (levels_.size() == kMaxLevels) {
      // The outermost levels go first; reaching them again opens them anew.
      close(levels_.front().fd);
      levels_.erase(levels_.begin());
    }
    levels_.push_back({std::move(path), fd});
  }

  void Pop() {
    close(levels_.back().fd);
    levels_.pop_back();
  }

  std::vector<Level> levels_;
};

// A folder of a path, and its bytes as FolderChain takes them; kept from one
// path to the next, since a walk renames many files in one folder.
struct NativeFolder {
  String path;
  std::string bytes;
};

// A path split into its folder and the entry's name (bytes).
bool SplitNative(StringView path, NativeFolder* folder, std::string* name) {
  const size_t slash = path.rfind(u'/');
  EncodeUtf8Escaped(slash == StringView::npos ? path : path.substr(slash + 1), name);
  if (name->empty() || name->find('\0') != std::string::npos) return false;
  const StringView folder_path = slash == StringView::npos ? StringView(u".")
                                 : slash == 0              ? StringView(u"/")
                                                           : path.substr(0, slash);
  if (!SameUnits(folder_path, folder->path) || folder->bytes.empty()) {
    folder->path.assign(folder_path);
    EncodeUtf8Escaped(folder_path, &folder->bytes);
  }
  return folder->bytes.find('\0') == std::string::npos;
}

class PosixFileSystem : public FileSystem {
 public:
  PathStyle Style() const override { return PathStyle::kPosix; }
  bool AttributesBlockRenames() const override { return false; }

  RenameResult RenameNoReplace(const String& from, const String& to) override {
    std::string& from_name = from_name_;
    std::string& to_name = to_name_;
    if (!SplitNative(from, &from_folder_, &from_name) || !SplitNative(to, &to_folder_, &to_name))
      return RenameResult::kFailed;
    const std::string& from_folder = from_folder_.bytes;
    const std::string& to_folder = to_folder_.bytes;
    int failure = 0;
    for (int attempt = 0; attempt < 2; ++attempt) {
      // A folder held from before may have been removed (and made anew)
      // since; then the chain is opened once more from the top.
      if (attempt > 0) folders_.Drop();
      int from_dir = folders_.Open(from_folder, false);
      if (from_dir < 0) return Failed(errno);
      int to_dir = from_dir;
      int own_from = -1;
      if (to_folder != from_folder) {
        // Renames within one folder are the rule; for another folder the
        // source's folder is held only for this call.
        own_from = dup(from_dir);
        from_dir = own_from;
        to_dir = folders_.Open(to_folder, false);
      }
      const UniqueFd guard(own_from);
      if (from_dir < 0 || to_dir < 0) {
        last_failure_ = errno;
        return RenameResult::kFailed;
      }
      failure = RenameNoReplaceAt(from_dir, from_name.c_str(), to_dir, to_name.c_str());
      if (failure == 0) return RenameResult::kDone;
      if (failure != ENOENT) break;
    }
    return Failed(failure);
  }

  bool NameFits(StringView name) const override { return Utf8Length(name) <= kMaxNameBytes; }

  int32_t GetAttributes(const String& path) override {
    std::string native;
    struct stat st;
    if (!ToNative(path, &native) || lstat(native.c_str(), &st) != 0) return -1;
    int32_t attributes = 0;
    if (S_ISDIR(st.st_mode)) attributes |= kAttrDirectory;
    if ((st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0) attributes |= kAttrReadOnly;
    return attributes;
  }

  // Changing the mode around a rename would gain nothing here and would leave
  // the file with other permissions if the process died in between.
  void SetAttributes(const String&, int32_t) override {}

  bool FileExists(const String& path) override {
    std::string native;
    struct stat st;
    if (!ToNative(path, &native) || lstat(native.c_str(), &st) != 0) return false;
    if (S_ISLNK(st.st_mode)) {
      // A dangling link is still an entry that takes the name.
      struct stat target;
      return stat(native.c_str(), &target) != 0 || !S_ISDIR(target.st_mode);
    }
    return !S_ISDIR(st.st_mode);
  }

  bool DirectoryExists(const String& path) override {
    std::string native;
    struct stat st;
    // A folder this process may not enter holds nothing it could list or
    // rename, so it counts as missing.
    if (!ToNative(path, &native) || stat(native.c_str(), &st) != 0) {
      last_failure_ = errno;
      return false;
    }
    if (!S_ISDIR(st.st_mode)) {
      last_failure_ = ENOTDIR;
      return false;
    }
    if (faccessat(AT_FDCWD, native.c_str(), X_OK, AT_EACCESS) != 0) {
      last_failure_ = errno;
      return false;
    }
    return true;
  }

  bool ListFolder(const String& folder, std::vector<DirEntry>* entries) override {
    entries->clear();
    std::string native;
    if (!ToNative(folder, &native)) return false;
    while (native.size() > 1 && native.back() == '/') native.pop_back();
    if (native.empty()) native = ".";
    // The folder is opened anew for every listing, so what is held never
    // outlives a folder that was replaced since.
    int held = folders_.Open(native, true);
    if (held < 0 && errno == ENOENT) {
      // A folder above it may have been replaced since it was held.
      folders_.Drop();
      held = folders_.Open(native, true);
    }
    if (held < 0) return false;
    DIR* dir = fdopendir(openat(held, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (dir == nullptr) return false;
    const int dir_fd = dirfd(dir);
    bool ok = true;
    for (;;) {
      errno = 0;
      const dirent* entry = readdir(dir);
      if (entry == nullptr) {
        ok = errno == 0;
        break;
      }
      const char* name = entry->d_name;
      if (name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0'))) continue;
      DirEntry& out = entries->emplace_back();
      out.name = DecodeUtf8Escaped(name);
      ClassifyEntry(dir_fd, *entry, &out);
    }
    closedir(dir);
    if (!ok) entries->clear();
    return ok;
  }

  bool ExpandFileName(const String& path, String* absolute) override {
    absolute->clear();
    if (path.empty()) return false;
    String full;
    if (path.front() == u'/') {
      full = path;
    } else {
      const String current = CurrentDir();
      if (current.empty()) return false;
      full = current + u'/' + path;
    }
    // Lexical on purpose: the name the user gave is the one that is shown
    // and logged, links and all.
    std::vector<StringView> parts;
    const StringView rest(full);
    size_t start = 0;
    while (start <= rest.size()) {
      const size_t end = std::min(rest.find(u'/', start), rest.size());
      const StringView part = rest.substr(start, end - start);
      if (part == u"..") {
        if (!parts.empty()) parts.pop_back();
      } else if (!part.empty() && part != u".") {
        parts.push_back(part);
      }
      start = end + 1;
    }
    for (const StringView part : parts) {
      absolute->push_back(u'/');
      absolute->append(part);
    }
    if (absolute->empty()) {
      *absolute = u"/";
    } else if (path.back() == u'/') {
      absolute->push_back(u'/');
    }
    return true;
  }

  String CurrentDir() override {
    std::string buffer(256, '\0');
    while (getcwd(buffer.data(), buffer.size()) == nullptr) {
      if (errno != ERANGE) return String();
      buffer.resize(buffer.size() * 2);
    }
    buffer.resize(std::strlen(buffer.c_str()));
    return DecodeUtf8Escaped(buffer);
  }

  bool ReadFile(const String& path, size_t limit, std::string* bytes, std::string* error) override {
    bytes->clear();
    error->clear();
    std::string native;
    if (!ToNative(path, &native)) {
      *error = std::strerror(EINVAL);
      return false;
    }
    UniqueFd fd(OpenRegular(native, O_RDONLY));
    if (fd.get() < 0) {
      *error = std::strerror(errno);
      return false;
    }
    // Room for the whole file at once, as far as its size is known.
    struct stat st;
    if (fstat(fd.get(), &st) == 0 && st.st_size > 0)
      bytes->reserve(std::min(limit, static_cast<size_t>(st.st_size) + 1));
    constexpr size_t kChunk = 64 * 1024;
    while (bytes->size() < limit) {
      const size_t have = bytes->size();
      const size_t room = bytes->capacity() - have;
      const size_t want = std::min(limit - have, room > 0 ? room : kChunk);
      bytes->resize(have + want);
      const ssize_t n = read(fd.get(), bytes->data() + have, want);
      if (n < 0) {
        bytes->resize(have);
        if (errno == EINTR) continue;
        *error = std::strerror(errno);
        bytes->clear();
        return false;
      }
      bytes->resize(have + static_cast<size_t>(n));
      if (n == 0) break;
    }
    return true;
  }

  bool ReadFileRange(const String& path, int64_t offset, size_t length, std::string* bytes,
                     std::string* error) override {
    bytes->clear();
    error->clear();
    std::string native;
    if (!ToNative(path, &native) || offset < 0) {
      *error = std::strerror(EINVAL);
      return false;
    }
    UniqueFd fd(OpenRegular(native, O_RDONLY));
    if (fd.get() < 0) {
      *error = std::strerror(errno);
      return false;
    }
    // No more room than the file holds from `offset` on.
    struct stat st;
    if (fstat(fd.get(), &st) == 0)
      length = st.st_size > offset ? std::min(length, static_cast<size_t>(st.st_size - offset)) : 0;
    bytes->resize(length);
    size_t have = 0;
    while (have < length) {
      const ssize_t n = pread(fd.get(), bytes->data() + have, length - have,
                              static_cast<off_t>(offset) + static_cast<off_t>(have));
      if (n < 0) {
        if (errno == EINTR) continue;
        *error = std::strerror(errno);
        bytes->clear();
        return false;
      }
      if (n == 0) break;
      have += static_cast<size_t>(n);
    }
    bytes->resize(have);
    return true;
  }

  bool WriteFileAtomic(const String& path, std::string_view bytes, std::string* error) override {
    error->clear();
    std::string target;
    if (!ToNative(path, &target)) {
      *error = std::strerror(EINVAL);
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
      if (fd < 0 && errno != EEXIST) break;
    }
    if (fd < 0) {
      last_failure_ = errno;
      *error = std::strerror(errno);
      return false;
    }
    // Best effort: some file systems keep no modes at all.
    if (replaces_file) fchmod(fd, old.st_mode & 07777);
    bool ok = WriteAll(fd, bytes) && fsync(fd) == 0;
    int failure = errno;
    if (close(fd) != 0 && ok) {
      ok = false;
      failure = errno;
    }
    if (ok && rename(temp.c_str(), target.c_str()) != 0) {
      ok = false;
      failure = errno;
    }
    if (!ok) {
      unlink(temp.c_str());
      last_failure_ = failure;
      *error = std::strerror(failure);
      return false;
    }
    SyncFolderOf(target);
    return true;
  }

  std::unique_ptr<AppendFile> OpenAppend(const String& path, AppendMode mode,
                                         std::string* error) override {
    error->clear();
    std::string native;
    if (!ToNative(path, &native)) {
      *error = std::strerror(EINVAL);
      return nullptr;
    }
    // O_APPEND: every write lands at the end, whoever else writes the file.
    // A new file is written through a mapping, which needs it readable.
    const bool fresh = mode == AppendMode::kNew;
    const int flags = (fresh ? O_RDWR : O_WRONLY) | O_CREAT | O_APPEND |
                      (fresh                        ? O_EXCL
                       : mode == AppendMode::kEmpty ? O_TRUNC
                                                    : 0);
    const int fd = OpenRegular(native, flags, 0666);
    if (fd < 0) {
      last_failure_ = errno;
      *error = std::strerror(errno);
      return nullptr;
    }
    return NewPosixAppendFile(fd, fresh);
  }

  bool ReplaceFile(const String& from, const String& to) override {
    std::string native_from, native_to;
    if (!ToNative(from, &native_from) || !ToNative(to, &native_to)) return false;
    if (rename(native_from.c_str(), native_to.c_str()) != 0) return false;
    SyncFolderOf(native_to);
    return true;
  }

  void TakeOwnerAndMode(const String& path, const String& model) override {
    std::string native, native_model;
    struct stat old;
    if (!ToNative(path, &native) || !ToNative(model, &native_model) ||
        stat(native_model.c_str(), &old) != 0 || !S_ISREG(old.st_mode))
      return;
    // Only root may give a file away, and some file systems keep no owners
    // or modes at all; what cannot be copied stays as the process made it.
    if (chown(native.c_str(), old.st_uid, old.st_gid) != 0) {
      // The file keeps the process's owner.
    }
    chmod(native.c_str(), old.st_mode & 07777);
  }

  bool IsRegularFileOrMissing(const String& path) override {
    std::string native;
    struct stat st;
    if (!ToNative(path, &native)) return false;
    if (stat(native.c_str(), &st) != 0) return errno == ENOENT;
    return S_ISREG(st.st_mode);
  }

  String ResolveLink(const String& path) override {
    std::string native;
    struct stat st;
    if (!ToNative(path, &native) || lstat(native.c_str(), &st) != 0 || !S_ISLNK(st.st_mode))
      return path;
    if (char* real = realpath(native.c_str(), nullptr)) {
      const String resolved = DecodeUtf8Escaped(real);
      free(real);
      return resolved;
    }
    // A link that leads to nothing yet: the name at its end, where a file
    // is to be made, in its folder resolved as far as that exists.
    std::string at = native;
    for (int hop = 0;; ++hop) {
      if (hop == 40) return path;  // a circle of links
      if (lstat(at.c_str(), &st) != 0) break;
      if (!S_ISLNK(st.st_mode)) return path;
      std::string target(PATH_MAX, '\0');
      const ssize_t n = readlink(at.c_str(), target.data(), target.size());
      if (n <= 0 || static_cast<size_t>(n) >= target.size()) return path;
      target.resize(static_cast<size_t>(n));
      const size_t slash = at.rfind('/');
      at = target.front() == '/' || slash == std::string::npos ? target
                                                               : at.substr(0, slash + 1) + target;
    }
    const size_t slash = at.rfind('/');
    if (slash != std::string::npos && slash > 0) {
      if (char* folder = realpath(at.substr(0, slash).c_str(), nullptr)) {
        at = std::string(folder) + at.substr(slash);
        free(folder);
      }
    }
    return DecodeUtf8Escaped(at);
  }

  LockResult LockLog(const String& log, std::unique_ptr<FileLock>* lock) override {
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

  bool DeleteFile(const String& path) override {
    std::string native;
    return ToNative(path, &native) && unlink(native.c_str()) == 0;
  }

  int64_t FileSize(const String& path) override {
    std::string native;
    struct stat st;
    if (!ToNative(path, &native) || stat(native.c_str(), &st) != 0) return -1;
    return static_cast<int64_t>(st.st_size);
  }

  int64_t DiskSize(const String& path) override {
    std::string native = ".";
    if (!path.empty()) {
      String absolute;
      if (!ExpandFileName(path, &absolute) || !ToNative(absolute, &native)) return -1;
    }
    // A path that does not exist yet, or lies in a folder that may not be
    // entered, is on the drive of the nearest folder above it that answers.
    for (;;) {
      struct statvfs vfs;
      if (statvfs(native.c_str(), &vfs) == 0) return TotalBytes(vfs);
      if ((errno != ENOENT && errno != ENOTDIR && errno != EACCES) || native == "/" ||
          native == ".")
        return -1;
      while (native.size() > 1 && native.back() == '/') native.pop_back();
      const size_t slash = native.rfind('/');
      native = slash == std::string::npos ? "." : slash == 0 ? "/" : native.substr(0, slash);
    }
  }

  String ModifiedText(const String& path) override {
    std::string native;
    struct stat st;
    struct tm local;
    char text[32];
    if (!ToNative(path, &native) || stat(native.c_str(), &st) != 0 ||
        localtime_r(&st.st_mtime, &local) == nullptr ||
        strftime(text, sizeof text, "%d.%m.%Y %H:%M", &local) == 0)
      return String();
    return DecodeUtf8Escaped(text);
  }

  String LastFailureReason() override { return FailureText(last_failure_); }

  String DecodeAnsi(std::string_view bytes) override { return DecodeSystemText(bytes); }

  std::string EncodeAnsi(StringView text) override { return EncodeUtf8Escaped(text); }

 private:
  /// A failed rename, its reason kept for LastFailureReason.
  RenameResult Failed(int error) {
    last_failure_ = error;
    return RenameFailure(error);
  }

  int last_failure_ = 0;
  FolderChain folders_;
  // Kept to spare allocations per rename.
  NativeFolder from_folder_, to_folder_;
  std::string from_name_, to_name_;
};

}  // namespace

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
    default:
      return RenameResult::kFailed;
  }
}

String FailureText(int error) {
  switch (error) {
    case 0:
    case EEXIST:  // the message says already that the name is taken
    case ENOTEMPTY:
      return String();
    case EACCES:
    case EPERM:
      return u"Zugriff verweigert";
    case EROFS:
      return u"Dateisystem schreibgeschützt";
    case ENOSPC:
    case EDQUOT:
      return u"kein Platz mehr frei";
    case ENOENT:
      return u"nicht gefunden";
    case ENAMETOOLONG:
      return u"Name zu lang";
    default:
      return u"Fehler " + IntToStr(error);
  }
}

std::unique_ptr<FileSystem> NewPosixFileSystem() { return std::make_unique<PosixFileSystem>(); }

}  // namespace fnclean
