#include "platform/posix/console_posix.h"

#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <memory>
#include <string>

#include "platform/posix/keys_posix.h"
#include "platform/posix/posix_platform.h"
#include "platform/posix/terminal_posix.h"
#include "support/codec.h"
#include "support/error.h"

namespace fnclean {
namespace {

class PosixConsole : public Console {
 public:
  PosixConsole(int in_fd, int out_fd, int err_fd)
      : in_fd_(in_fd), out_tty_(isatty(out_fd) == 1), keys_(in_fd) {
    output_ = {out_fd, out_tty_, Rows(out_fd, out_tty_)};
    if (err_fd >= 0) errors_ = {err_fd, isatty(err_fd) == 1, 0};
    errors_apart_ = err_fd >= 0 && !SameFile(out_fd, err_fd);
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
  void Write(StringView text) override { WriteTo(current().fd, text); }
  void WriteOutput(StringView text) override { WriteTo(output_.fd, text); }

  void WriteTo(int fd, StringView text) {
    std::string bytes = EncodeUtf8Escaped(text);
    size_t to = 0;
    for (size_t from = 0; from < bytes.size(); ++from) {
      if (bytes[from] == '\r' && from + 1 < bytes.size() && bytes[from + 1] == '\n') continue;
      bytes[to++] = bytes[from];
    }
    bytes.resize(to);
    if (!WriteAll(fd, bytes)) throw IoError("I/O error writing to standard output");
  }

  // A terminal that reports no rows has no window to page.
  bool NoScreen() const override { return !current().tty || current().rows <= 0; }
  int WindowHeight() const override { return current().rows; }

  void ToTerminal(bool on) override { at_terminal_ = on && terminal_.fd >= 0; }
  void ToErrors(bool on) override { at_errors_ = on && errors_.fd >= 0; }
  bool ErrorsApart() override { return errors_apart_; }
  bool CanAsk() override {
    return keys_.FromTerminal() && terminal_.fd >= 0 && !InBackground(in_fd_);
  }
  bool OutputIsTerminal() override {
    return at_errors_ ? errors_.tty && (!errors_apart_ || terminal_.fd == errors_.fd) : out_tty_;
  }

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
    WriteAll(current().fd, "\x1b[" + std::to_string(row) + ";" + std::to_string(col) + "H");
  }

  bool InputPending() override { return keys_.InputPending(); }
  char16_t ReadKey() override { return keys_.ReadKey(); }
  bool EscPressed() override { return keys_.EscPressed(); }

  void Beep() override {
    if (current().tty) WriteAll(current().fd, "\a");
  }

  void CatchInterrupts(bool on) override {
    // The mode goes back first: a signal after that finds the terminal as
    // the user left it.
    if (!on) walk_mode_.reset();
    CatchInterruptSignals(on);
    // While the walk runs, keys are not echoed: an Esc typed between two
    // looks at the input would otherwise show as "^[".
    if (on && keys_.FromTerminal() && !walk_mode_) walk_mode_ = std::make_unique<RawMode>(in_fd_);
  }

  bool InterruptRequested() override { return InterruptCaught(); }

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

  // Both descriptors write the one file, pipe or terminal.
  static bool SameFile(int a, int b) {
    struct stat sa = {}, sb = {};
    if (fstat(a, &sa) != 0 || fstat(b, &sb) != 0) return false;
    return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
  }

  static int Rows(int fd, bool tty) {
    struct winsize size = {};
    return tty && ioctl(fd, TIOCGWINSZ, &size) == 0 ? size.ws_row : 0;
  }

  const Screen& current() const {
    return at_terminal_ ? terminal_ : at_errors_ ? errors_ : output_;
  }

  bool QueryCursor(int* row, int* col) {
    return current().tty && keys_.QueryCursor(current().fd, row, col);
  }

  const int in_fd_;
  const bool out_tty_;
  KeyReader keys_;
  Screen output_;    // standard output
  Screen terminal_;  // where questions go; fd -1 when there is no terminal
  Screen errors_;    // standard error, never paged; fd -1 when not given
  int own_terminal_fd_ = -1;
  bool at_terminal_ = false;
  bool at_errors_ = false;
  bool errors_apart_ = false;
  std::unique_ptr<RawMode> walk_mode_;  // keys unechoed while interrupts are caught
};

}  // namespace

std::unique_ptr<Console> NewPosixConsole(int in_fd, int out_fd, int err_fd) {
  return std::make_unique<PosixConsole>(in_fd, out_fd, err_fd);
}

}  // namespace fnclean
