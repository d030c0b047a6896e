// The POSIX implementations behind the platform interfaces and what the files
// of this folder share, for OpenNativeSystem and the tests of this folder.
// Not for use elsewhere.
#pragma once

#include <sys/types.h>
#include <unistd.h>

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "system/console.h"
#include "system/file_system.h"
#include "system/process.h"

namespace fnclean {

/// The file system of this machine; names are bytes, read as UTF-8 with a
/// lossless escape for bytes that are not.
std::unique_ptr<FileSystem> NewPosixFileSystem();

/// A console that reads keys from `in_fd` and writes to `out_fd`. Whether
/// they are terminals, and the window height, are read here once. Questions
/// go to `out_fd` when it is a terminal, else to `err_fd` when that is one,
/// else to /dev/tty; with `err_fd` -1 there is no other terminal than
/// `out_fd`.
std::unique_ptr<Console> NewPosixConsole(int in_fd, int out_fd, int err_fd = -1);

/// The running process, with the arguments of `main`.
std::unique_ptr<Process> NewPosixProcess(int argc, char** argv);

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
bool ToNative(const String& path, std::string* native);

/// Opens `native` without ever waiting (a FIFO with no writer would block a
/// plain open) and keeps the descriptor only for a regular file; blocking
/// mode is restored for the reads and writes that follow. -1 with errno set
/// otherwise.
int OpenRegular(const std::string& native, int flags, mode_t mode = 0);

/// Makes a finished rename in the folder of `path` (bytes) durable; best
/// effort.
void SyncFolderOf(const std::string& path);

/// `FileSystem::ReadFile`, `ReadFileRange` and `WriteFileAtomic` here. The
/// last puts the errno value of a failure the system reported in `failure`.
bool PosixReadFile(const String& path, size_t limit, std::string* bytes, std::string* error);
bool PosixReadFileRange(const String& path, int64_t offset, size_t length, std::string* bytes,
                        std::string* error);
bool PosixWriteFileAtomic(const String& path, std::string_view bytes, std::string* error,
                          int* failure);

/// `FileSystem::LockLog` here: flock on "<log>.lock", else on the log.
LockResult PosixLockLog(const String& log, std::unique_ptr<FileLock>* lock);

/// The folders a walk works in, held open: the chain from the outermost
/// folder asked for down to the one in use, each opened relative to the one
/// above it. A rename or a listing then names only the entry itself, which
/// spares the kernel the lookup of the whole path and reaches folders at any
/// depth, far beyond PATH_MAX.
class HeldFolders {
 public:
  HeldFolders();
  ~HeldFolders();
  HeldFolders(const HeldFolders&) = delete;
  HeldFolders& operator=(const HeldFolders&) = delete;

  /// `FileSystem::RenameNoReplace`; the errno value of a failure the system
  /// reported goes to `failure`.
  RenameResult RenameNoReplace(const String& from, const String& to, int* failure);

  /// `FileSystem::ListFolder`; the folder itself is opened anew, so what is
  /// held never outlives a folder that was replaced since.
  bool ListFolder(const String& folder, std::vector<DirEntry>* entries);

 private:
  struct State;
  std::unique_ptr<State> state_;
};

/// Writes all of `bytes` to `fd`, again after an interruption; false with
/// errno set when not all were written.
bool WriteAll(int fd, std::string_view bytes);

/// A file written at its end through `fd` (open for appending), which it
/// closes. With `room_ahead` the file must be new and open for reading too:
/// room is reserved ahead of the records and written through a mapping, so
/// a process killed meanwhile leaves zero bytes behind the last record.
std::unique_ptr<AppendFile> NewPosixAppendFile(int fd, bool room_ahead);

/// Text in the system's encoding: UTF-8 when `bytes` is valid UTF-8,
/// Windows-1252 otherwise.
String DecodeSystemText(std::string_view bytes);

/// Renames by making a hard link at `to` and removing `from`; like every
/// rename here it never replaces an existing `to`. For file systems that
/// refuse an atomic no-replace rename. False, with nothing changed, on
/// failure.
bool RenameByLink(const std::string& from, const std::string& to);

/// Renames `from` in the folder `from_dir` to `to` in `to_dir` (each folder a
/// descriptor, or AT_FDCWD for a path) and never replaces an existing `to`.
/// Works on every file system: renameat2 with RENAME_NOREPLACE where it is
/// known, else `RenameByLinkAt`, else `RenameByPlaceholderAt`. 0 on success,
/// else the errno value of the failure (EEXIST: the name is taken).
int RenameNoReplaceAt(int from_dir, const char* from, int to_dir, const char* to);

/// The steps of `RenameNoReplaceAt`, each on its own; same arguments and
/// results. `RenameByLinkAt`: a hard link at `to`, then `from` removed.
/// `RenameByPlaceholderAt`: for file systems without hard links; `to` is
/// created empty and exclusively (a folder for a folder), which reserves the
/// name, and `from` is renamed over that placeholder, which is removed again
/// when the rename fails. A placeholder that is no longer the empty file
/// created here is left alone (EEXIST); a folder is never renamed over a
/// folder that holds anything. Only a replacement of the placeholder in the
/// moment between that check and the rename itself goes unnoticed.
int RenameByLinkAt(int from_dir, const char* from, int to_dir, const char* to);
int RenameByPlaceholderAt(int from_dir, const char* from, int to_dir, const char* to);

/// A few German words for the errno value `error` ("Zugriff verweigert"),
/// "Fehler N" for an unusual one; empty for 0.
String FailureText(int error);

/// The reason behind a failed rename's errno value.
RenameResult RenameFailure(int error);

}  // namespace fnclean
