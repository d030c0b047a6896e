// The console on POSIX: UTF-8 out with LF line ends to standard output or to
// the terminal that questions go to, keys in through a KeyReader
// (keys_posix.cc). The terminal's mode and the signals around it are in
// terminal_posix.cc. A process in the background of its terminal sees no
// keys.
#pragma once

#include <memory>

#include "system/console.h"

namespace fnclean {

/// A console that reads keys from `in_fd` and writes to `out_fd`. Whether
/// they are terminals, and the window height, are read here once. Questions
/// go to `out_fd` when it is a terminal, else to `err_fd` when that is one,
/// else to /dev/tty; with `err_fd` -1 there is no other terminal than
/// `out_fd`.
std::unique_ptr<Console> NewPosixConsole(int in_fd, int out_fd, int err_fd = -1);

}  // namespace fnclean
