// The file system on POSIX. Names are bytes; they are decoded as UTF-8, and a
// byte that is not UTF-8 becomes a lone surrogate that encodes back to it, so
// every name survives the trip through the core unchanged. The listing and
// the renames in folders held open (held_folders_posix.cc), whole files read
// and written (file_content_posix.cc), the lock of a log (lock_posix.cc) and
// files written at their end (append_file_posix.cc) have files of their own.
#pragma once

#include <memory>

#include "system/file_system.h"

namespace fnclean {

/// The file system of this machine; names are bytes, read as UTF-8 with a
/// lossless escape for bytes that are not.
std::unique_ptr<FileSystem> NewPosixFileSystem();

}  // namespace fnclean
