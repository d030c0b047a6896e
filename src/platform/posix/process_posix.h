// The running process on POSIX, and the bundle of the native platform.
#pragma once

#include <memory>

#include "system/process.h"

namespace fnclean {

/// The running process, with the arguments of `main`.
std::unique_ptr<Process> NewPosixProcess(int argc, char** argv);

}  // namespace fnclean
