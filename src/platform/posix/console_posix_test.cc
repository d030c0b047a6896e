#include "platform/posix/console_posix.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "support/error.h"

namespace fnclean {
namespace {

std::string Drain(int fd) {
  std::string bytes;
  char buffer[256];
  ssize_t n;
  while ((n = read(fd, buffer, sizeof buffer)) > 0) bytes.append(buffer, static_cast<size_t>(n));
  return bytes;
}

std::vector<char16_t> ReadKeys(Console& console, size_t count) {
  std::vector<char16_t> keys;
  for (size_t i = 0; i < count; ++i) keys.push_back(console.ReadKey());
  return keys;
}

// Standard input and output redirected to pipes, files or /dev/null.

TEST(PosixConsoleStreamTest, KeysFromRedirectedInput) {
  const struct {
    const char* input;
    std::vector<char16_t> keys;
  } kCases[] = {
      {"ab", {u'a', u'b', kKeyEsc, kKeyEsc}},
      {"x\r\ny", {u'x', kKeyEnter, u'y', kKeyEsc}},
      {"\n\n", {kKeyEnter, kKeyEnter, kKeyEsc}},
      {"\r\r\n\n", {kKeyEnter, kKeyEnter, kKeyEnter, kKeyEsc}},
      {"\xc3\xa4\xff", {0x00E4, 0xDCFF, kKeyEsc}},
      {"\xf0\x9f\x98\x80!", {0xD83D, 0xDE00, u'!', kKeyEsc}},
      {"\xe2\x82", {0xDCE2, 0xDC82, kKeyEsc}},  // cut short by the end
      {"", {kKeyEsc}},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.input);
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    const std::string input = c.input;
    ASSERT_EQ(write(fds[1], input.data(), input.size()), static_cast<ssize_t>(input.size()));
    close(fds[1]);
    auto console = NewPosixConsole(fds[0], STDERR_FILENO);
    EXPECT_EQ(ReadKeys(*console, c.keys.size()), c.keys);
    EXPECT_FALSE(console->InputPending());
    close(fds[0]);
  }
}

TEST(PosixConsoleStreamTest, RedirectedOutputGetsTheTextAndNothingElse) {
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  const int null = open("/dev/null", O_RDONLY);
  ASSERT_GE(null, 0);
  {
    auto console = NewPosixConsole(null, fds[1]);
    EXPECT_TRUE(console->NoScreen());
    EXPECT_EQ(console->WindowHeight(), 0);
    EXPECT_EQ(console->CursorCol(), 0);
    EXPECT_EQ(console->CursorRow(), 0);
    EXPECT_FALSE(console->InputPending());
    EXPECT_FALSE(console->EscPressed());
    console->Beep();
    console->SetCursor(2, 3);
    console->Write(u"Gr\u00f6\u00dfe \xDCFF\U0001F600\r\n");
    console->Write(u"");
    // Lines end with LF; a lone CR stays.
    console->Write(u"a\rb\r\r\n\r\nc\r");
  }
  close(fds[1]);
  close(null);
  EXPECT_EQ(Drain(fds[0]),
            "Gr\xc3\xb6\xc3\x9f"
            "e \xff\xf0\x9f\x98\x80\n"
            "a\rb\r\n\nc\r");
  close(fds[0]);
}

TEST(PosixConsoleStreamTest, FailedWriteThrows) {
  const int read_only = open("/dev/null", O_RDONLY);
  ASSERT_GE(read_only, 0);
  auto console = NewPosixConsole(read_only, read_only);
  EXPECT_THROW(console->Write(u"x"), IoError);
  close(read_only);
}

TEST(PosixConsoleStreamTest, CaughtInterruptsAreReportedAndReleased) {
  // In a child of its own: the flag is process-wide, and the last step ends
  // the process.
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    auto console = NewPosixConsole(STDIN_FILENO, STDERR_FILENO);
    console->CatchInterrupts(true);
    if (console->InterruptRequested()) _exit(1);
    raise(SIGINT);
    raise(SIGTERM);
    raise(SIGHUP);
    if (!console->InterruptRequested()) _exit(2);
    console->CatchInterrupts(false);
    raise(SIGTERM);  // ends the process again
    _exit(3);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM) << "status " << status;
}

// A pseudo terminal stands in for the user's terminal: bytes written to the
// master side arrive as typed keys.

class PosixConsoleTerminalTest : public testing::Test {
 protected:
  void SetUp() override {
    master_ = posix_openpt(O_RDWR | O_NOCTTY);
    if (master_ < 0 || grantpt(master_) != 0 || unlockpt(master_) != 0) {
      GTEST_SKIP() << "no pseudo terminals here";
    }
    slave_ = open(ptsname(master_), O_RDWR | O_NOCTTY);
    ASSERT_GE(slave_, 0);
    struct winsize size = {};
    size.ws_row = 33;
    size.ws_col = 90;
    ASSERT_EQ(ioctl(master_, TIOCSWINSZ, &size), 0);
    // Between reads the terminal is in line mode, which would edit typed
    // bytes (DEL erases) before the console sees them; the tests type ahead,
    // so the terminal's own mode here does no line editing.
    struct termios mode;
    ASSERT_EQ(tcgetattr(slave_, &mode), 0);
    mode.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO);
    ASSERT_EQ(tcsetattr(slave_, TCSANOW, &mode), 0);
  }
  void TearDown() override {
    if (slave_ >= 0) close(slave_);
    if (master_ >= 0) close(master_);
  }

  void Type(const std::string& bytes) {
    ASSERT_EQ(write(master_, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  }
  /// Waits until typed bytes have reached the terminal's input queue.
  void AwaitInput() {
    struct pollfd p = {slave_, POLLIN, 0};
    ASSERT_EQ(poll(&p, 1, 5000), 1);
  }

  /// The first `count` bytes that the console wrote to the terminal.
  std::string Output(size_t count) {
    std::string bytes;
    struct pollfd p = {master_, POLLIN, 0};
    while (bytes.size() < count && poll(&p, 1, 5000) == 1) {
      char buffer[64];
      const ssize_t n = read(master_, buffer, std::min(sizeof buffer, count - bytes.size()));
      if (n <= 0) break;
      bytes.append(buffer, static_cast<size_t>(n));
    }
    return bytes;
  }

  int master_ = -1;
  int slave_ = -1;
};

TEST_F(PosixConsoleTerminalTest, KeysFromTheTerminal) {
  const struct {
    const char* typed;
    std::vector<char16_t> keys;
  } kCases[] = {
      {"\x1b[Ax", {u'x'}},         // arrow up, then x
      {"\x1bOPy", {u'y'}},         // F1
      {"\x1b[1;5Cz", {u'z'}},      // Ctrl+Right
      {"\x1b[15~\x7f", {0x0008}},  // F5, then Backspace
      {"\r\n", {kKeyEnter, kKeyEnter}},
      {"\xc3\xa4\xf0\x9f\x98\x80", {0x00E4, 0xD83D, 0xDE00}},
      {"\x1bq", {kKeyEsc, u'q'}},  // Esc, then q
      {"\x1b", {kKeyEsc}},         // Esc alone
  };
  auto console = NewPosixConsole(slave_, slave_);
  EXPECT_FALSE(console->NoScreen());
  EXPECT_EQ(console->WindowHeight(), 33);
  for (const auto& c : kCases) {
    SCOPED_TRACE(testing::PrintToString(std::string(c.typed)));
    Type(c.typed);
    EXPECT_EQ(ReadKeys(*console, c.keys.size()), c.keys);
    EXPECT_FALSE(console->InputPending());
  }
}

TEST_F(PosixConsoleTerminalTest, EscPressedConsumesInputUpToTheFirstEsc) {
  const struct {
    const char* typed;
    bool esc;
    bool rest_pending;
  } kCases[] = {
      {"ab\x1b[Bc\x1b"
       "d",
       true, true},
      {"ab\x1b[Bc\x1bOB", false, false},
      {"\x1b", true, false},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(testing::PrintToString(std::string(c.typed)));
    auto console = NewPosixConsole(slave_, slave_);
    Type(c.typed);
    AwaitInput();
    EXPECT_EQ(console->EscPressed(), c.esc);
    EXPECT_EQ(console->InputPending(), c.rest_pending);
    if (c.rest_pending) {
      EXPECT_EQ(console->ReadKey(), u'd');
    }
  }
}

TEST_F(PosixConsoleTerminalTest, CursorPositionFromTheTerminalsReply) {
  auto console = NewPosixConsole(slave_, slave_);
  Type("q\x1b[7;12R");
  EXPECT_EQ(console->CursorRow(), 7);
  Type("\x1b[7;12R");
  EXPECT_EQ(console->CursorCol(), 12);
  EXPECT_EQ(console->ReadKey(), u'q');  // typed before the reply, kept
  console->SetCursor(12, 7);
  console->SetCursor(0, 0);  // unknown position: the cursor stays
  console->Write(u"|");
  const std::string expected = "\x1b[6n\x1b[6n\x1b[7;12H|";
  EXPECT_EQ(Output(expected.size()), expected);
}

TEST_F(PosixConsoleTerminalTest, ZeroRowsIsNoScreen) {
  struct winsize size = {};
  size.ws_col = 80;
  ASSERT_EQ(ioctl(master_, TIOCSWINSZ, &size), 0);
  auto console = NewPosixConsole(slave_, slave_);
  EXPECT_TRUE(console->NoScreen());
  EXPECT_EQ(console->WindowHeight(), 0);
}

// While interrupts are caught (the walk), typed keys are not echoed and are
// there for EscPressed at once; afterwards the line mode is back.
TEST_F(PosixConsoleTerminalTest, NoEchoWhileInterruptsAreCaught) {
  struct termios line_mode;
  ASSERT_EQ(tcgetattr(slave_, &line_mode), 0);
  line_mode.c_lflag |= ICANON | ECHO;
  ASSERT_EQ(tcsetattr(slave_, TCSANOW, &line_mode), 0);
  auto console = NewPosixConsole(slave_, slave_);
  console->CatchInterrupts(true);
  struct termios now;
  ASSERT_EQ(tcgetattr(slave_, &now), 0);
  EXPECT_FALSE(now.c_lflag & (ICANON | ECHO));
  Type("\x1b");
  AwaitInput();
  EXPECT_TRUE(console->EscPressed());
  console->CatchInterrupts(false);
  ASSERT_EQ(tcgetattr(slave_, &now), 0);
  EXPECT_EQ(now.c_lflag, line_mode.c_lflag);
  // Nothing was echoed back to the terminal.
  struct pollfd p = {master_, POLLIN, 0};
  EXPECT_EQ(poll(&p, 1, 100), 0);
}

TEST_F(PosixConsoleTerminalTest, TerminalModeIsRestoredAfterAKeyAndOnAKill) {
  struct termios line_mode;
  ASSERT_EQ(tcgetattr(slave_, &line_mode), 0);
  line_mode.c_lflag |= ICANON | ECHO;
  ASSERT_EQ(tcsetattr(slave_, TCSANOW, &line_mode), 0);

  auto console = NewPosixConsole(slave_, slave_);
  Type("\x1b[Ax");
  EXPECT_EQ(console->ReadKey(), u'x');
  struct termios now;
  ASSERT_EQ(tcgetattr(slave_, &now), 0);
  EXPECT_EQ(now.c_lflag, line_mode.c_lflag);

  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    console->ReadKey();
    _exit(0);
  }
  // Wait until the child has the terminal in single-key mode, then end it.
  for (int i = 0; i < 5000; ++i) {
    ASSERT_EQ(tcgetattr(slave_, &now), 0);
    if (!(now.c_lflag & ICANON)) break;
    usleep(1000);
  }
  EXPECT_FALSE(now.c_lflag & ICANON);
  kill(child, SIGTERM);
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM);
  ASSERT_EQ(tcgetattr(slave_, &now), 0);
  EXPECT_EQ(now.c_lflag, line_mode.c_lflag);
}

// A quiet run's trouble goes to standard error; standard output gets the
// rest.
TEST(PosixConsoleStreamTest, ToErrorsSwitchesToStandardError) {
  int out[2], err[2];
  ASSERT_EQ(pipe(out), 0);
  ASSERT_EQ(pipe(err), 0);
  const int null = open("/dev/null", O_RDONLY);
  ASSERT_GE(null, 0);
  {
    auto console = NewPosixConsole(null, out[1], err[1]);
    console->Write(u"a\r\n");
    console->ToErrors(true);
    console->Write(u"b\r\n");
    console->ToErrors(false);
    console->Write(u"c\r\n");
  }
  close(out[1]);
  close(err[1]);
  EXPECT_EQ(Drain(out[0]), "a\nc\n");
  EXPECT_EQ(Drain(err[0]), "b\n");
  close(out[0]);
  close(err[0]);
  close(null);
}

}  // namespace
}  // namespace fnclean
