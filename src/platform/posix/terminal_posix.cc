#include "platform/posix/terminal_posix.h"

#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>

namespace fnclean {
namespace {

// Signal state. Process-wide because signals are; the handler reads it.
// The workers of a run read the interrupt while the handler may write it:
// a lock-free atomic serves both a handler and other threads.
std::atomic<bool> g_interrupted{false};
std::atomic<bool> g_catching{false};
static_assert(std::atomic<bool>::is_always_lock_free);
volatile sig_atomic_t g_held = 0;     // caught from the start to the end of the process
volatile sig_atomic_t g_raw_fd = -1;  // the terminal out of line mode, or -1
struct termios g_line_mode;           // its mode to restore, valid while g_raw_fd >= 0

constexpr int kCaughtSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};
constexpr int kSignalCount = sizeof(kCaughtSignals) / sizeof(kCaughtSignals[0]);
struct sigaction g_previous[kSignalCount];
bool g_installed[kSignalCount] = {};

/// Sets the mode of terminal `fd` unless this process is in its background.
/// SIGTTOU is held back meanwhile, so a job sent to the background between
/// the test and the change is not stopped either. Safe in a signal handler.
bool SetTerminalMode(int fd, const struct termios& mode) {
  sigset_t block, previous;
  sigemptyset(&block);
  sigaddset(&block, SIGTTOU);
  sigprocmask(SIG_BLOCK, &block, &previous);
  const bool done = !InBackground(fd) && tcsetattr(fd, TCSANOW, &mode) == 0;
  sigprocmask(SIG_SETMASK, &previous, nullptr);
  return done;
}

void OnSignal(int sig) {
  const int saved_errno = errno;
  if (g_catching) {
    g_interrupted.store(true);
    errno = saved_errno;
    return;
  }
  const int fd = g_raw_fd;
  if (fd >= 0) SetTerminalMode(fd, g_line_mode);
  // Hand the signal on to what handled it before; it is delivered once this
  // handler returns, which usually ends the process.
  for (int i = 0; i < kSignalCount; ++i) {
    if (kCaughtSignals[i] == sig) sigaction(sig, &g_previous[i], nullptr);
  }
  raise(sig);
  errno = saved_errno;
}

/// Our handler is in place exactly while interrupts are caught or the
/// terminal is out of line mode. A signal the process was told to ignore
/// stays ignored.
void UpdateSignalHandlers() {
  const bool wanted = g_catching || g_raw_fd >= 0;
  for (int i = 0; i < kSignalCount; ++i) {
    const int sig = kCaughtSignals[i];
    if (wanted && !g_installed[i]) {
      struct sigaction current;
      if (sigaction(sig, nullptr, &current) != 0) continue;
      if (!(current.sa_flags & SA_SIGINFO) && current.sa_handler == SIG_IGN) continue;
      struct sigaction ours = {};
      ours.sa_handler = OnSignal;
      sigemptyset(&ours.sa_mask);
      for (const int other : kCaughtSignals) sigaddset(&ours.sa_mask, other);
      ours.sa_flags = SA_RESTART;
      g_installed[i] = sigaction(sig, &ours, &g_previous[i]) == 0;
    } else if (!wanted && g_installed[i]) {
      sigaction(sig, &g_previous[i], nullptr);
      g_installed[i] = false;
    }
  }
}

}  // namespace

bool InBackground(int fd) {
  const pid_t foreground = tcgetpgrp(fd);
  return foreground != -1 && foreground != getpgrp();
}

RawMode::RawMode(int fd) {
  if (g_raw_fd >= 0 || InBackground(fd)) return;
  struct termios line_mode;
  if (tcgetattr(fd, &line_mode) != 0) return;
  struct termios raw = line_mode;
  raw.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO);
  raw.c_cc[VMIN] = 1;
  raw.c_cc[VTIME] = 0;
  // Publish the way back before leaving line mode, so that a signal at any
  // point finds it.
  g_line_mode = line_mode;
  std::atomic_signal_fence(std::memory_order_seq_cst);
  g_raw_fd = fd;
  UpdateSignalHandlers();
  if (SetTerminalMode(fd, raw)) {
    fd_ = fd;
  } else {
    g_raw_fd = -1;
    UpdateSignalHandlers();
  }
}

RawMode::~RawMode() {
  if (fd_ < 0) return;
  SetTerminalMode(fd_, g_line_mode);
  g_raw_fd = -1;
  UpdateSignalHandlers();
}

void HoldInterruptSignals() {
  g_held = 1;
  g_catching = true;
  UpdateSignalHandlers();
  // A signal that came while a parent kept them blocked is noted now.
  sigset_t ours;
  sigemptyset(&ours);
  for (const int sig : kCaughtSignals) sigaddset(&ours, sig);
  sigprocmask(SIG_UNBLOCK, &ours, nullptr);
}

void CatchInterruptSignals(bool on) {
  g_catching = on || g_held;
  UpdateSignalHandlers();
}

bool InterruptCaught() { return g_interrupted.load(); }

}  // namespace fnclean
