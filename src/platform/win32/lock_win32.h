// The lock of a log on Windows: a byte-range lock on a lock file beside the
// log.
#pragma once

#include <memory>

#include "support/strings.h"
#include "system/file_system.h"

namespace fnclean::win32 {

/// `FileSystem::LockLog` here: a byte-range lock on "<log>.lock".
LockResult LockLogFile(const String& log, std::unique_ptr<FileLock>* lock, Failure* failure);

}  // namespace fnclean::win32
