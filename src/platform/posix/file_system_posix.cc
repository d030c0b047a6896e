#include "platform/posix/file_system_posix.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <limits>

#include "platform/posix/append_file_posix.h"
#include "platform/posix/file_content_posix.h"
#include "platform/posix/held_folders_posix.h"
#include "platform/posix/lock_posix.h"
#include "platform/posix/posix_platform.h"
#include "platform/posix/rename_posix.h"
#include "support/codec.h"

namespace fnclean {
namespace {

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

// File system types whose every call is a round trip to another machine or
// process (the magic numbers of statfs f_type).
bool RemoteType(uint64_t type) {
  static constexpr uint32_t kRemote[] = {
      0x6969,      // NFS
      0x517B,      // SMB
      0xFE534D42,  // SMB2
      0xFF534D42,  // CIFS
      0x65735546,  // FUSE, fuseblk and virtiofs alike
      0x01021997,  // 9p
      0x00C36400,  // Ceph
      0x5346414F,  // AFS (OpenAFS)
      0x6B414653,  // AFS (kAFS)
      0x73757245,  // Coda
      0x564C,      // NCP
      0x0BD00BD0,  // Lustre
      0x47504653,  // GPFS
      0x013111A8,  // IBRIX
      0x61636673,  // ACFS
  };
  for (const uint32_t remote : kRemote)
    if (type == remote) return true;
  return false;
}

class PosixFileSystem : public FileSystem {
 public:
  PathStyle Style() const override { return PathStyle::kPosix; }
  bool AttributesBlockRenames() const override { return false; }

  RenameResult RenameNoReplace(const String& from, const String& to) override {
    return RenameNoReplaceNoted(from, to, nullptr);
  }

  RenameResult RenameNoReplaceNoted(const String& from, const String& to,
                                    PlaceholderNotes* notes) override {
    int error = kNoError;
    const RenameResult result = folders_.RenameNoReplace(from, to, &error, notes);
    if (error != kNoError) Failed(error, from);
    return result;
  }

  bool RemovePlaceholder(const String& path, const String& identity) override {
    std::string native;
    struct stat st;
    if (!ToNative(path, &native) || lstat(native.c_str(), &st) != 0) return false;
    // Without an identity, only an entry that bears the placeholder's mark:
    // no permission bits at all.
    if (identity.empty() ? (st.st_mode & 07777) != 0
                         : identity != PlaceholderIdentity(static_cast<uint64_t>(st.st_dev),
                                                           static_cast<uint64_t>(st.st_ino)))
      return false;
    // A folder that holds anything is refused by rmdir itself.
    if (S_ISDIR(st.st_mode)) return rmdir(native.c_str()) == 0;
    return S_ISREG(st.st_mode) && st.st_size == 0 && unlink(native.c_str()) == 0;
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
      Failed(errno, path);
      return false;
    }
    if (!S_ISDIR(st.st_mode)) {
      Failed(ENOTDIR, path);
      return false;
    }
    if (faccessat(AT_FDCWD, native.c_str(), X_OK, AT_EACCESS) != 0) {
      Failed(errno, path);
      return false;
    }
    return true;
  }

  bool ListFolder(const String& folder, Listing* entries) override {
    int error = kNoError;
    const bool listed = folders_.ListFolder(folder, entries, &error);
    if (error != kNoError) Failed(error, folder);
    return listed;
  }

  void KeepWithin(const String& folder) override { folders_.KeepWithin(folder); }

  bool ReportsFoldersNotListed() const override { return true; }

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

  bool ReadFile(const String& path, size_t limit, std::string* bytes, Failure* failure) override {
    return PosixReadFile(path, limit, bytes, failure);
  }

  bool ReadFileRange(const String& path, int64_t offset, size_t length, std::string* bytes,
                     Failure* failure) override {
    return PosixReadFileRange(path, offset, length, bytes, failure);
  }

  bool WriteFileAtomic(const String& path, std::string_view bytes, Failure* failure) override {
    return PosixWriteFileAtomic(path, bytes, failure, &Last());
  }

  std::unique_ptr<AppendFile> OpenAppend(const String& path, AppendMode mode,
                                         Failure* failure) override {
    *failure = Failure();
    std::string native;
    if (!ToNative(path, &native)) {
      *failure = {Fault::kBadName, EINVAL, path};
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
      Failed(errno, path);
      *failure = Last();
      return nullptr;
    }
    return NewPosixAppendFile(fd, fresh, &Last, path);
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

  LockResult LockLog(const String& log, std::unique_ptr<FileLock>* lock,
                     Failure* failure) override {
    return PosixLockLog(log, lock, failure);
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
    struct statvfs vfs;
    if (!AskNearest(path, [&vfs](const char* native) { return statvfs(native, &vfs) == 0; }))
      return -1;
    return TotalBytes(vfs);
  }

  bool OnNetwork(const String& path) override {
    struct statfs fs;
    return AskNearest(path, [&fs](const char* native) { return statfs(native, &fs) == 0; }) &&
           RemoteType(fs.f_type);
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

  Failure LastFailure() override { return Last(); }

  String DecodeAnsi(std::string_view bytes) override { return DecodeSystemText(bytes); }

  std::string EncodeAnsi(StringView text) override { return EncodeUtf8Escaped(text); }

 private:
  // Calls `ask` with the bytes of `path` (empty: the current folder) made
  // absolute, and for a path that does not exist yet, or lies in a folder
  // that may not be entered, with the nearest folder above it, until one
  // answers. False when none does.
  template <typename Ask>
  bool AskNearest(const String& path, const Ask& ask) {
    std::string native = ".";
    if (!path.empty()) {
      String absolute;
      if (!ExpandFileName(path, &absolute) || !ToNative(absolute, &native)) return false;
    }
    for (;;) {
      if (ask(native.c_str())) return true;
      if ((errno != ENOENT && errno != ENOTDIR && errno != EACCES) || native == "/" ||
          native == ".")
        return false;
      while (native.size() > 1 && native.back() == '/') native.pop_back();
      const size_t slash = native.rfind('/');
      native = slash == std::string::npos ? "." : slash == 0 ? "/" : native.substr(0, slash);
    }
  }

  // The calling thread's last failure, for LastFailure: each worker of a
  // walk asks about its own.
  static Failure& Last() {
    thread_local Failure failure;
    return failure;
  }
  static void Failed(int error, const String& path) { Last() = PosixFailure(error, path); }
  // Left by the held folders when no failure of the system came about.
  static constexpr int kNoError = -1;
  HeldFolders folders_;
};

}  // namespace

std::unique_ptr<FileSystem> NewPosixFileSystem() { return std::make_unique<PosixFileSystem>(); }

}  // namespace fnclean
