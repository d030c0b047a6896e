// What the files of this folder share: descriptors that close themselves,
// paths as bytes for the system calls, whole writes, and the failures behind
// errno values. Not for use outside this folder.
#pragma once

#include <sys/types.h>
#include <unistd.h>

#include <string>
#include <string_view>

#include "support/strings.h"
#include "system/file_system.h"

namespace fnclean {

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

/// Writes all of `bytes` to `fd`, again after an interruption; false with
/// errno set when not all were written.
bool WriteAll(int fd, std::string_view bytes);

/// Makes a finished rename in the folder of `path` (bytes) durable; best
/// effort.
void SyncFolderOf(const std::string& path);

/// Text in the system's encoding: UTF-8 when `bytes` is valid UTF-8,
/// Windows-1252 otherwise.
String DecodeSystemText(std::string_view bytes);

/// The failure behind the errno value `error` on `path`: kNone for 0,
/// kOther with the number for one no other code names.
Failure PosixFailure(int error, const String& path);

/// The reason behind a failed rename's errno value: kBusy only for a
/// failure that passes by itself (EBUSY, ETXTBSY, EAGAIN, EINTR).
RenameResult RenameFailure(int error);

}  // namespace fnclean
