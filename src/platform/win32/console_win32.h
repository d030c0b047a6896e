// The console on Windows: text written with WriteConsoleW to a console and in
// the ANSI code page to a file or pipe, keys read from the console's input
// events or as the characters of redirected input, and the control events
// noted while interrupts are caught.
#pragma once

#include <memory>

#include "platform/win32/windows_support.h"
#include "system/console.h"

namespace fnclean::win32 {

/// The console control handler that a console installs while it catches
/// interrupts: Ctrl+C and Ctrl+Break are noted; a close, logoff or shutdown
/// is noted and held until the console stops catching (at most about four
/// seconds, within what Windows grants).
BOOL WINAPI OnControlEvent(DWORD type);

/// The console on the standard input and output, one of the platform
/// objects that OpenNativeSystem bundles. Building it sets up the console
/// modes.
std::unique_ptr<Console> NewConsole();

/// A console on the given input and output handles instead of the standard
/// ones.
std::unique_ptr<Console> NewConsole(HANDLE input, HANDLE output);

}  // namespace fnclean::win32
