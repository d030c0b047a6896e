// The file system on Windows, through the wide (W) functions; every path goes
// to the system in its extended-length form (SystemPath), so that names the
// plain form changes (trailing blanks and dots, device names) are reached. The lock of a log
// (lock_win32.cc) and files written at their end (append_file_win32.cc) have files of their own.
#pragma once

#include <memory>

#include "platform/win32/windows_support.h"
#include "system/file_system.h"

namespace fnclean::win32 {

/// True for a directory entry the walk must not enter: a symbolic link, a
/// junction or mount point, or any other reparse point that names another
/// entry (a name surrogate). Other reparse points, such as cloud-file
/// placeholders, are entered like plain folders. `tag` is the reparse tag a
/// directory search reports in dwReserved0.
bool IsLinkEntry(DWORD attributes, DWORD tag);

/// The reason behind a failed MoveFileW's error code: kBusy only for a
/// failure that may pass by itself (a sharing or lock violation, access
/// denied).
RenameResult RenameFailureOf(DWORD error);

/// The file system of this system, one of the platform objects that
/// OpenNativeSystem bundles.
std::unique_ptr<FileSystem> NewFileSystem();

}  // namespace fnclean::win32
