#include "platform/win32/console_win32.h"

#include <atomic>
#include <deque>
#include <string>

#include "platform/win32/windows_support.h"
#include "support/error.h"

namespace fnclean::win32 {

namespace {

// WriteConsoleW refuses very large buffers on older systems.
constexpr size_t kConsoleChunk = 8192;

std::atomic<bool> g_interrupted{false};

// Set while nothing is held: no interrupts are caught, or the work they
// wait for is done. A manual-reset event, made with the first console.
HANDLE g_released = nullptr;

// Windows ends the process some seconds after a close (five), logoff or
// shutdown, whether the handler returns or not; the wait ends a little
// before.
constexpr DWORD kCloseGraceMs = 4500;

}  // namespace

BOOL WINAPI OnControlEvent(DWORD type) {
  switch (type) {
    case CTRL_C_EVENT:
    case CTRL_BREAK_EVENT:
      g_interrupted = true;
      return TRUE;
    case CTRL_CLOSE_EVENT:
    case CTRL_LOGOFF_EVENT:
    case CTRL_SHUTDOWN_EVENT:
      // The process ends when this returns. Meanwhile the walk stops after
      // the file at hand and saves the log; this runs on a thread of its own.
      g_interrupted = true;
      if (g_released) ::WaitForSingleObject(g_released, kCloseGraceMs);
      return TRUE;
    default:
      return FALSE;
  }
}

namespace {

[[noreturn]] void ThrowIoError() {
  throw IoError("I/O error writing to standard output: " + ErrorText(::GetLastError()));
}

bool IsConsole(HANDLE handle) {
  DWORD mode;
  return handle != nullptr && handle != INVALID_HANDLE_VALUE && ::GetConsoleMode(handle, &mode);
}

void SetModeBit(HANDLE handle, DWORD bit) {
  DWORD mode;
  if (::GetConsoleMode(handle, &mode)) ::SetConsoleMode(handle, mode | bit);
}

// The number of bytes of the ANSI character that begins with `lead`.
int AnsiCharLength(unsigned char lead) {
  if (::GetACP() == CP_UTF8) {
    if (lead >= 0xF0 && lead <= 0xF4) return 4;
    if (lead >= 0xE0) return 3;
    if (lead >= 0xC2 && lead < 0xE0) return 2;
    return 1;
  }
  return ::IsDBCSLeadByteEx(CP_ACP, lead) ? 2 : 1;
}

class Win32Console : public Console {
 public:
  Win32Console(HANDLE input, HANDLE output)
      : in_(input),
        out_(output),
        in_is_console_(IsConsole(input)),
        out_is_console_(IsConsole(output)) {
    CONSOLE_SCREEN_BUFFER_INFO info;
    no_screen_ = !::GetConsoleScreenBufferInfo(out_, &info) || info.dwMaximumWindowSize.X <= 0 ||
                 info.dwMaximumWindowSize.Y <= 0;
    window_height_ = no_screen_ ? 0 : info.srWindow.Bottom - info.srWindow.Top + 1;
    if (out_is_console_) SetModeBit(out_, ENABLE_PROCESSED_OUTPUT);
    if (in_is_console_) {
      SetModeBit(in_, ENABLE_PROCESSED_INPUT);
      // Some consoles (Wine's) show keys typed before the program started
      // only once the input has been looked at; EscPressed must see them.
      INPUT_RECORD record;
      DWORD count;
      ::PeekConsoleInputW(in_, &record, 1, &count);
    }
  }

  ~Win32Console() override { CatchInterrupts(false); }

  void Write(StringView text) override {
    if (out_is_console_) {
      WriteToConsole(text);
    } else {
      WriteToFile(text);
    }
  }

  bool NoScreen() const override { return no_screen_; }
  int WindowHeight() const override { return window_height_; }

  int CursorCol() override {
    CONSOLE_SCREEN_BUFFER_INFO info;
    if (no_screen_ || !::GetConsoleScreenBufferInfo(out_, &info)) return 0;
    return info.dwCursorPosition.X + 1;
  }

  int CursorRow() override {
    CONSOLE_SCREEN_BUFFER_INFO info;
    if (no_screen_ || !::GetConsoleScreenBufferInfo(out_, &info)) return 0;
    return info.dwCursorPosition.Y + 1;
  }

  void SetCursor(int col, int row) override {
    if (col < 1 || row < 1 || col > 0x8000 || row > 0x8000) return;
    COORD position{static_cast<SHORT>(col - 1), static_cast<SHORT>(row - 1)};
    ::SetConsoleCursorPosition(out_, position);
  }

  bool InputPending() override {
    DWORD count = 0;
    return in_is_console_ && ::GetNumberOfConsoleInputEvents(in_, &count) && count > 0;
  }

  char16_t ReadKey() override { return in_is_console_ ? ReadConsoleKey() : ReadInputChar(); }

  bool InputEnded() override { return input_ended_; }

  bool EscPressed() override {
    bool pressed = false;
    while (!pressed && InputPending()) {
      INPUT_RECORD record;
      DWORD count = 0;
      if (!::ReadConsoleInputW(in_, &record, 1, &count) || count == 0) break;
      pressed = record.EventType == KEY_EVENT && record.Event.KeyEvent.bKeyDown &&
                record.Event.KeyEvent.wVirtualKeyCode == VK_ESCAPE;
    }
    return pressed;
  }

  void Beep() override { ::MessageBeep(MB_OK); }

  void CatchInterrupts(bool on) override {
    if (on == catching_) return;
    if (!g_released) g_released = ::CreateEventW(nullptr, TRUE, TRUE, nullptr);
    if (on) {
      if (g_released) ::ResetEvent(g_released);
      if (::SetConsoleCtrlHandler(OnControlEvent, TRUE)) catching_ = true;
      return;
    }
    // A close that waits in the handler may now end the process.
    if (g_released) ::SetEvent(g_released);
    if (::SetConsoleCtrlHandler(OnControlEvent, FALSE)) catching_ = false;
  }

  bool InterruptRequested() override { return g_interrupted; }

  int64_t Milliseconds() override { return static_cast<int64_t>(::GetTickCount64()); }

 private:
  void WriteToConsole(StringView text) {
    while (!text.empty()) {
      size_t piece = text.size() < kConsoleChunk ? text.size() : kConsoleChunk;
      // Keep a surrogate pair in one piece.
      if (piece < text.size() && piece > 1 && text[piece - 1] >= 0xD800 &&
          text[piece - 1] <= 0xDBFF) {
        --piece;
      }
      DWORD written = 0;
      if (!::WriteConsoleW(out_, text.data(), static_cast<DWORD>(piece), &written, nullptr) ||
          written == 0) {
        ThrowIoError();
      }
      text.remove_prefix(written);
    }
  }

  void WriteToFile(StringView text) {
    std::string bytes = EncodeAnsiText(text);
    std::string_view rest = bytes;
    while (!rest.empty()) {
      DWORD written = 0;
      if (!::WriteFile(out_, rest.data(), static_cast<DWORD>(rest.size()), &written, nullptr) ||
          written == 0) {
        ThrowIoError();
      }
      rest.remove_prefix(written);
    }
  }

  char16_t ReadConsoleKey() {
    for (;;) {
      INPUT_RECORD record;
      DWORD count = 0;
      // A console that cannot be read any more ends every prompt like Esc.
      if (!::ReadConsoleInputW(in_, &record, 1, &count) || count == 0) return InputRanOut();
      if (record.EventType != KEY_EVENT || !record.Event.KeyEvent.bKeyDown) continue;
      char16_t c = static_cast<char16_t>(record.Event.KeyEvent.uChar.UnicodeChar);
      // Wine reports Esc with the character 0.
      if (c == 0 && record.Event.KeyEvent.wVirtualKeyCode == VK_ESCAPE) c = kKeyEsc;
      if (c != 0) return c;
    }
  }

  // The next character of redirected input; CR LF, LF and CR are all Enter.
  char16_t ReadInputChar() {
    if (!pending_.empty()) {
      char16_t c = pending_.front();
      pending_.pop_front();
      return c;
    }
    unsigned char byte;
    if (!ReadByte(&byte)) return InputRanOut();
    if (byte == '\n' && after_cr_) {
      after_cr_ = false;
      if (!ReadByte(&byte)) return InputRanOut();
    }
    after_cr_ = byte == '\r';
    if (byte == '\r' || byte == '\n') return kKeyEnter;
    std::string bytes(1, static_cast<char>(byte));
    for (int more = AnsiCharLength(byte) - 1; more > 0 && ReadByte(&byte); --more) {
      bytes += static_cast<char>(byte);
    }
    String text = DecodeAnsiBytes(bytes);
    if (text.empty()) return u'?';
    pending_.assign(text.begin() + 1, text.end());
    return text.front();
  }

  char16_t InputRanOut() {
    input_ended_ = true;
    return kKeyEsc;
  }

  bool ReadByte(unsigned char* byte) {
    DWORD got = 0;
    return ::ReadFile(in_, byte, 1, &got, nullptr) && got == 1;
  }

  HANDLE in_;
  HANDLE out_;
  bool in_is_console_;
  bool out_is_console_;
  bool no_screen_ = true;
  int window_height_ = 0;
  bool catching_ = false;
  bool after_cr_ = false;
  bool input_ended_ = false;
  std::deque<char16_t> pending_;
};

}  // namespace

std::unique_ptr<Console> NewConsole(HANDLE input, HANDLE output) {
  return std::make_unique<Win32Console>(input, output);
}

std::unique_ptr<Console> NewConsole() {
  return NewConsole(::GetStdHandle(STD_INPUT_HANDLE), ::GetStdHandle(STD_OUTPUT_HANDLE));
}

}  // namespace fnclean::win32
