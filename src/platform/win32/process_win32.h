// The running process on Windows, and the bundle of the native platform.
#pragma once

#include <memory>

#include "system/process.h"

namespace fnclean::win32 {

/// The running process, one of the platform objects that OpenNativeSystem
/// bundles.
std::unique_ptr<Process> NewProcess();

}  // namespace fnclean::win32
