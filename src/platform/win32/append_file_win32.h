// Files written at their end on Windows: the calls on the open file behind a
// `JournalFile`. A journal (a new file) takes a record per rename, so it is
// written through a mapped view of room reserved ahead: a record is a copy
// into the system's file cache, not a system call, and it stays there for
// every reader whatever happens to this process afterwards. Each megabyte of
// records is handed on to the disk as the view moves past it; the flush when
// the file is closed waits for all of it.
#pragma once

#include <memory>
#include <string_view>

#include "platform/win32/windows_support.h"
#include "system/file_system.h"

namespace fnclean::win32 {

/// Writes all of `bytes` at the file pointer of `file`; false when not all
/// were written.
bool WriteAll(HANDLE file, std::string_view bytes);

/// A file written at its end through `file` (open for writing), which it
/// closes. With `room_ahead` the file must be new and open for reading too:
/// room is reserved ahead of the records and written through a mapped view,
/// so a process killed meanwhile leaves zero bytes behind the last record.
std::unique_ptr<AppendFile> NewAppendFile(ScopedHandle file, bool room_ahead);

}  // namespace fnclean::win32
