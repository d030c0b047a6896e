// Files written at their end on POSIX: the calls on the open file behind a
// `JournalFile`. A journal takes a record per rename, so it is written
// through a shared mapping (mmap) of room reserved ahead: a record is a copy
// into the page cache, not a system call, and it is there for every reader
// the moment it is copied, whatever happens to this process afterwards.
// Each chunk of it (a megabyte) is also flushed to the disk by a helper
// thread while the records go on, so the flush at its end has little left
// to wait for.
#pragma once

#include <memory>

#include "support/strings.h"
#include "system/file_system.h"

namespace fnclean {

/// A file written at its end through `fd` (open for appending), which it
/// closes. With `room_ahead` the file must be new and open for reading too:
/// room is reserved ahead of the records and written through a mapping, so
/// a process killed meanwhile leaves zero bytes behind the last record. A
/// write that fails leaves its failure on `path` in `last_failure()` (when
/// given), the last failure of the thread that wrote.
std::unique_ptr<AppendFile> NewPosixAppendFile(int fd, bool room_ahead, Failure& (*last_failure)(),
                                               const String& path);

}  // namespace fnclean
