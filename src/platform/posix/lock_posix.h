// The lock of a log on POSIX: flock on a lock file beside the log.
#pragma once

#include <memory>

#include "support/strings.h"
#include "system/file_system.h"

namespace fnclean {

/// `FileSystem::LockLog` here: flock on "<log>.lock".
LockResult PosixLockLog(const String& log, std::unique_ptr<FileLock>* lock, Failure* failure);

}  // namespace fnclean
