// Whole files on POSIX: read from their start or a range of them, and
// written in one step through a temporary file renamed over the old one.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "support/strings.h"
#include "system/file_system.h"

namespace fnclean {

/// `FileSystem::ReadFile`, `ReadFileRange` and `WriteFileAtomic` here. The
/// last puts a failure the system reported in `seen` as well.
bool PosixReadFile(const String& path, size_t limit, std::string* bytes, Failure* failure);
bool PosixReadFileRange(const String& path, int64_t offset, size_t length, std::string* bytes,
                        Failure* failure);
bool PosixWriteFileAtomic(const String& path, std::string_view bytes, Failure* failure,
                          Failure* seen);

}  // namespace fnclean
