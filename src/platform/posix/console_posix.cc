// The console on POSIX: UTF-8 out with LF line ends, keys in from a terminal
// or from a stream.
//
// The terminal stays in its normal (line) mode and leaves it only while a key
// is read or input is looked for, and while interrupts are caught (the walk),
// so that Esc typed meanwhile is not echoed. Signals that end the process
// while the terminal is switched put it back first.
//
// A process in the background of its terminal neither reads it nor switches
// its mode: either would stop the job (SIGTTIN, SIGTTOU), and the mode belongs
// to the foreground job. Such a run sees no keys.

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <deque>
#include <memory>
#include <string>

#include "platform/posix/posix_platform.h"
#include "support/codec.h"
#include "support/error.h"

namespace fnclean {
namespace {

constexpr unsigned char kEscByte = 0x1b;
constexpr char16_t kKeyBackspace = 0x0008;

/// How long the rest of one key's bytes may take to arrive: longer than any
/// terminal needs, shorter than a person needs for a second key.
constexpr int kKeyTailMs = 50;
/// How long a terminal may take to answer a cursor position query.
constexpr int kCursorReplyMs = 300;
/// The walk asks for Esc once per file; the terminal is looked at no more
/// often than this.
constexpr auto kEscCheckInterval = std::chrono::milliseconds(20);

// Results of reading one byte besides the byte itself.
constexpr int kTimedOut = -1;
constexpr int kNoMoreInput = -2;

// Signal state. Process-wide because signals are; the handler reads it.
volatile sig_atomic_t g_interrupted = 0;
volatile sig_atomic_t g_catching = 0;
volatile sig_atomic_t g_raw_fd = -1;  // the terminal out of line mode, or -1
struct termios g_line_mode;           // its mode to restore, valid while g_raw_fd >= 0

constexpr int kCaughtSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};
constexpr int kSignalCount = sizeof(kCaughtSignals) / sizeof(kCaughtSignals[0]);
struct sigaction g_previous[kSignalCount];
bool g_installed[kSignalCount] = {};

/// True when `fd` is this process's controlling terminal and another process
/// group has it in the foreground. Any other terminal stops no one.
bool InBackground(int fd) {
  const pid_t foreground = tcgetpgrp(fd);
  return foreground != -1 && foreground != getpgrp();
}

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
    g_interrupted = 1;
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

/// Switches a terminal to single keys without echo for its lifetime. Signals
/// still work (Ctrl+C stays an interrupt).
class RawMode {
 public:
  explicit RawMode(int fd) {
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
  ~RawMode() {
    if (fd_ < 0) return;
    SetTerminalMode(fd_, g_line_mode);
    g_raw_fd = -1;
    UpdateSignalHandlers();
  }
  RawMode(const RawMode&) = delete;
  RawMode& operator=(const RawMode&) = delete;

 private:
  int fd_ = -1;
};

/// Number of bytes of the UTF-8 sequence that `lead` starts; 1 for a byte
/// that starts none.
int Utf8Length(unsigned char lead) {
  if (lead >= 0xC2 && lead <= 0xDF) return 2;
  if (lead >= 0xE0 && lead <= 0xEF) return 3;
  if (lead >= 0xF0 && lead <= 0xF4) return 4;
  return 1;
}

class PosixConsole : public Console {
 public:
  PosixConsole(int in_fd, int out_fd, int err_fd)
      : in_fd_(in_fd), out_fd_(out_fd), in_tty_(isatty(in_fd) == 1), out_tty_(isatty(out_fd) == 1) {
    output_ = {out_fd_, out_tty_, Rows(out_fd_, out_tty_)};
    if (err_fd >= 0) errors_ = {err_fd, isatty(err_fd) == 1, 0};
    // The terminal for questions: standard output, else standard error,
    // else the controlling terminal of the process.
    if (out_tty_) {
      terminal_ = output_;
    } else if (err_fd >= 0 && isatty(err_fd) == 1) {
      terminal_ = {err_fd, true, Rows(err_fd, true)};
    } else if (err_fd >= 0) {
      own_terminal_fd_ = open("/dev/tty", O_WRONLY | O_NOCTTY | O_CLOEXEC);
      if (own_terminal_fd_ >= 0 && isatty(own_terminal_fd_) == 1)
        terminal_ = {own_terminal_fd_, true, Rows(own_terminal_fd_, true)};
    }
  }
  ~PosixConsole() override {
    if (own_terminal_fd_ >= 0) close(own_terminal_fd_);
  }
  PosixConsole(const PosixConsole&) = delete;
  PosixConsole& operator=(const PosixConsole&) = delete;

  // Lines end with LF here, wherever the output goes; a lone CR stays.
  void Write(StringView text) override {
    std::string bytes = EncodeUtf8Escaped(text);
    size_t to = 0;
    for (size_t from = 0; from < bytes.size(); ++from) {
      if (bytes[from] == '\r' && from + 1 < bytes.size() && bytes[from + 1] == '\n') continue;
      bytes[to++] = bytes[from];
    }
    bytes.resize(to);
    if (!WriteAll(bytes)) throw IoError("I/O error writing to standard output");
  }

  // A terminal that reports no rows has no window to page.
  bool NoScreen() const override { return !current().tty || current().rows <= 0; }
  int WindowHeight() const override { return current().rows; }

  void ToTerminal(bool on) override { at_terminal_ = on && terminal_.fd >= 0; }
  void ToErrors(bool on) override { at_errors_ = on && errors_.fd >= 0; }
  bool CanAsk() override { return in_tty_ && terminal_.fd >= 0 && !InBackground(in_fd_); }
  bool OutputIsTerminal() override { return out_tty_; }

  int CursorCol() override {
    int row = 0, col = 0;
    return QueryCursor(&row, &col) ? col : 0;
  }
  int CursorRow() override {
    int row = 0, col = 0;
    return QueryCursor(&row, &col) ? row : 0;
  }

  void SetCursor(int col, int row) override {
    // A position of 0 stands for "unknown"; moving there would send the
    // cursor home.
    if (!current().tty || col < 1 || row < 1) return;
    WriteAll("\x1b[" + std::to_string(row) + ";" + std::to_string(col) + "H");
  }

  bool InputPending() override {
    if (!in_tty_ || InBackground(in_fd_)) return false;
    if (!pending_.empty() || !units_.empty()) return true;
    RawMode raw(in_fd_);
    return WaitReadable(0);
  }

  char16_t ReadKey() override {
    if (!units_.empty()) return TakeUnit();
    if (!in_tty_) return ReadStreamKey();
    if (InBackground(in_fd_)) return kKeyEsc;
    RawMode raw(in_fd_);
    for (;;) {
      const int byte = NextByte(-1);
      if (byte < 0) return kKeyEsc;
      if (byte == kEscByte) {
        if (SkipEscapeSequence()) continue;
        return kKeyEsc;
      }
      if (byte == '\r' || byte == '\n') return kKeyEnter;
      if (byte == 0x7f || byte == 0x08) return kKeyBackspace;
      return DecodeKey(static_cast<unsigned char>(byte));
    }
  }

  bool EscPressed() override {
    if (!in_tty_ || InBackground(in_fd_)) return false;
    const auto now = std::chrono::steady_clock::now();
    if (now - last_esc_check_ < kEscCheckInterval) return false;
    last_esc_check_ = now;
    units_.clear();
    RawMode raw(in_fd_);
    for (;;) {
      const int byte = NextByte(0);
      if (byte < 0) return false;
      if (byte == kEscByte && !SkipEscapeSequence()) return true;
    }
  }

  void Beep() override {
    if (current().tty) WriteAll("\a");
  }

  void CatchInterrupts(bool on) override {
    // The mode goes back first: a signal after that finds the terminal as
    // the user left it.
    if (!on) walk_mode_.reset();
    g_catching = on ? 1 : 0;
    UpdateSignalHandlers();
    // While the walk runs, keys are not echoed: an Esc typed between two
    // looks at the input would otherwise show as "^[".
    if (on && in_tty_ && !walk_mode_) walk_mode_ = std::make_unique<RawMode>(in_fd_);
  }

  bool InterruptRequested() override { return g_interrupted != 0; }

  int64_t Milliseconds() override {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
  }

 private:
  /// Where text goes: a descriptor, whether it is a terminal, its rows.
  struct Screen {
    int fd = -1;
    bool tty = false;
    int rows = 0;
  };

  static int Rows(int fd, bool tty) {
    struct winsize size = {};
    return tty && ioctl(fd, TIOCGWINSZ, &size) == 0 ? size.ws_row : 0;
  }

  const Screen& current() const {
    return at_terminal_ ? terminal_ : at_errors_ ? errors_ : output_;
  }

  bool WriteAll(std::string_view bytes) {
    const int fd = current().fd;
    while (!bytes.empty()) {
      const ssize_t n = write(fd, bytes.data(), bytes.size());
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) return false;
      bytes.remove_prefix(static_cast<size_t>(n));
    }
    return true;
  }

  /// Waits up to `timeout_ms` (-1: without limit) for input on the input
  /// descriptor. An interrupt that is caught ends the wait.
  bool WaitReadable(int timeout_ms) {
    struct pollfd p = {in_fd_, POLLIN, 0};
    for (;;) {
      const int n = poll(&p, 1, timeout_ms);
      if (n > 0) return true;
      if (n == 0) return false;
      if (errno != EINTR || g_interrupted) return false;
    }
  }

  /// One byte from the input descriptor itself, waiting up to `timeout_ms`
  /// (-1: without limit); kTimedOut, or kNoMoreInput at the end of the input,
  /// on an error or on a caught interrupt.
  int FetchByte(int timeout_ms) {
    for (;;) {
      if (!WaitReadable(timeout_ms)) {
        return timeout_ms >= 0 && !g_interrupted ? kTimedOut : kNoMoreInput;
      }
      unsigned char byte;
      const ssize_t n = ReadHoldingBackTtin(&byte);
      if (n == 1) return byte;
      if (n == 0) return kNoMoreInput;
      if (errno != EINTR && errno != EAGAIN) return kNoMoreInput;
    }
  }

  /// One read of one byte. A process sent to the background just now gets
  /// EIO instead of being stopped by SIGTTIN.
  ssize_t ReadHoldingBackTtin(unsigned char* byte) {
    sigset_t block, previous;
    sigemptyset(&block);
    sigaddset(&block, SIGTTIN);
    sigprocmask(SIG_BLOCK, &block, &previous);
    const ssize_t n = read(in_fd_, byte, 1);
    const int failure = errno;
    sigprocmask(SIG_SETMASK, &previous, nullptr);
    errno = failure;
    return n;
  }

  /// Like FetchByte, but bytes read ahead earlier come first.
  int NextByte(int timeout_ms) {
    if (pending_.empty()) return FetchByte(timeout_ms);
    const unsigned char byte = pending_.front();
    pending_.pop_front();
    return byte;
  }

  char16_t TakeUnit() {
    const char16_t unit = units_.front();
    units_.erase(0, 1);
    return unit;
  }

  /// Called after an ESC byte: consumes the rest of an escape sequence
  /// (ESC [ ... final, ESC O x), as arrow and function keys send, and tells
  /// whether there was one. Otherwise the ESC was the Esc key, and a byte
  /// that followed it stays for the next read.
  bool SkipEscapeSequence() {
    const int next = NextByte(kKeyTailMs);
    if (next == 'O') {
      NextByte(kKeyTailMs);
      return true;
    }
    if (next == '[') {
      // Parameter and intermediate bytes run up to a final byte 0x40..0x7E.
      for (;;) {
        const int byte = NextByte(kKeyTailMs);
        if (byte >= 0 && byte < 0x20) pending_.push_front(static_cast<unsigned char>(byte));
        if (byte < 0x20 || byte > 0x3f) return true;
      }
    }
    if (next >= 0) pending_.push_front(static_cast<unsigned char>(next));
    return false;
  }

  /// The character that starts with `lead`, its further UTF-8 bytes read as
  /// they come. A unit that does not fit the result waits in units_.
  char16_t DecodeKey(unsigned char lead) {
    std::string bytes(1, static_cast<char>(lead));
    for (int i = 1; i < Utf8Length(lead); ++i) {
      const int byte = NextByte(kKeyTailMs);
      if (byte < 0) break;
      if ((byte & 0xC0) != 0x80) {
        pending_.push_front(static_cast<unsigned char>(byte));
        break;
      }
      bytes.push_back(static_cast<char>(byte));
    }
    units_ = DecodeUtf8Escaped(bytes);
    return TakeUnit();
  }

  /// ReadKey on a pipe or file: its characters in order, each line end as
  /// one Enter, and Esc once nothing more can be read.
  char16_t ReadStreamKey() {
    int byte = NextByte(-1);
    if (byte == '\n' && after_cr_) byte = NextByte(-1);
    after_cr_ = byte == '\r';
    if (byte < 0) return kKeyEsc;
    if (byte == '\r' || byte == '\n') return kKeyEnter;
    return DecodeKey(static_cast<unsigned char>(byte));
  }

  /// Asks the terminal where the cursor is ("ESC [ 6 n", answered with
  /// "ESC [ row ; col R"). Keys typed meanwhile stay for later reads.
  bool QueryCursor(int* row, int* col) {
    if (!current().tty || !in_tty_ || InBackground(in_fd_)) return false;
    RawMode raw(in_fd_);
    if (!WriteAll("\x1b[6n")) return false;
    const auto deadline =
        std::chrono::steady_clock::now() + std::chrono::milliseconds(kCursorReplyMs);
    std::string got;
    for (;;) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
          deadline - std::chrono::steady_clock::now());
      const int byte = left.count() > 0 ? FetchByte(static_cast<int>(left.count())) : kTimedOut;
      if (byte < 0) break;
      got.push_back(static_cast<char>(byte));
      if (byte == 'R' && ParseCursorReply(&got, row, col)) return true;
    }
    pending_.insert(pending_.end(), got.begin(), got.end());
    return false;
  }

  /// When `got` ends with a cursor position reply: reads it, keeps what came
  /// before it as typed input, and returns true.
  bool ParseCursorReply(std::string* got, int* row, int* col) {
    const size_t start = got->rfind('\x1b');
    if (start == std::string::npos || got->compare(start, 2, "\x1b[") != 0) return false;
    int numbers[2] = {0, 0};
    int index = 0;
    size_t digits = 0;
    for (size_t i = start + 2; i + 1 < got->size(); ++i) {
      const char c = (*got)[i];
      if (c >= '0' && c <= '9' && numbers[index] < 100000) {
        numbers[index] = numbers[index] * 10 + (c - '0');
        ++digits;
      } else if (c == ';' && index == 0 && digits > 0) {
        index = 1;
        digits = 0;
      } else {
        return false;
      }
    }
    if (index != 1 || digits == 0) return false;
    pending_.insert(pending_.end(), got->begin(), got->begin() + static_cast<ptrdiff_t>(start));
    *row = numbers[0];
    *col = numbers[1];
    return true;
  }

  const int in_fd_;
  const int out_fd_;
  const bool in_tty_;
  const bool out_tty_;
  Screen output_;    // standard output
  Screen terminal_;  // where questions go; fd -1 when there is no terminal
  Screen errors_;    // standard error, never paged; fd -1 when not given
  int own_terminal_fd_ = -1;
  bool at_terminal_ = false;
  bool at_errors_ = false;
  std::deque<unsigned char> pending_;  // bytes read ahead, not yet a key
  String units_;                       // rest of a key that gave two units
  bool after_cr_ = false;              // a LF right after a CR ends no second line
  std::chrono::steady_clock::time_point last_esc_check_;
  std::unique_ptr<RawMode> walk_mode_;  // keys unechoed while interrupts are caught
};

}  // namespace

std::unique_ptr<Console> NewPosixConsole(int in_fd, int out_fd, int err_fd) {
  return std::make_unique<PosixConsole>(in_fd, out_fd, err_fd);
}

}  // namespace fnclean
