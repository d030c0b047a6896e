// The POSIX implementations behind the platform interfaces, for
// OpenNativeSystem and the tests of this folder. Not for use elsewhere.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "platform/console.h"
#include "platform/file_system.h"
#include "platform/process.h"

namespace fnclean {

/// The file system of this machine; names are bytes, read as UTF-8 with a
/// lossless escape for bytes that are not.
std::unique_ptr<FileSystem> NewPosixFileSystem();

/// A console that reads keys from `in_fd` and writes to `out_fd`. Whether
/// they are terminals, and the window height, are read here once.
std::unique_ptr<Console> NewPosixConsole(int in_fd, int out_fd);

/// The running process, with the arguments of `main`.
std::unique_ptr<Process> NewPosixProcess(int argc, char** argv);

/// Text in the system's encoding: UTF-8 when `bytes` is valid UTF-8,
/// Windows-1252 otherwise.
String DecodeSystemText(std::string_view bytes);

/// Renames by making a hard link at `to` and removing `from`; like every
/// rename here it never replaces an existing `to`. For file systems that
/// refuse an atomic no-replace rename. False, with nothing changed, on
/// failure.
bool RenameByLink(const std::string& from, const std::string& to);

/// `RenameByLink` for names relative to folder descriptors (or AT_FDCWD).
bool RenameByLinkAt(int from_dir, const char* from, int to_dir, const char* to);

/// The one no-replace rename of this platform, for names relative to folder
/// descriptors (or AT_FDCWD): renameat2 with RENAME_NOREPLACE, and where the
/// file system does not know the flag, the fallbacks. False, with errno set
/// and nothing changed, on failure.
bool RenameNoReplaceAt(int from_dir, const char* from, int to_dir, const char* to);

/// The reason behind a failed rename's errno.
RenameResult RenameFailure(int error);

}  // namespace fnclean
