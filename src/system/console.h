// The console: text out, single keys in. One implementation per platform and
// fakes in the tests.
#pragma once

#include <cstdint>

#include "support/strings.h"

namespace fnclean {

inline constexpr char16_t kKeyEnter = 0x000D;
inline constexpr char16_t kKeyEsc = 0x001B;

class Console {
 public:
  virtual ~Console() = default;

  /// Writes `text` as it stands and pushes it out at once; POSIX writes each
  /// CR LF as LF. Throws IoError when the write fails.
  virtual void Write(StringView text) = 0;

  /// True when standard output shows no console screen (redirected, or a
  /// terminal that reports no rows).
  virtual bool NoScreen() const = 0;

  /// Rows of the visible window at start-up; 0 without a screen.
  virtual int WindowHeight() const = 0;

  /// 1-based cursor position; 0 without a screen.
  virtual int CursorCol() = 0;
  virtual int CursorRow() = 0;

  /// Moves the cursor to a 1-based position; ignored where impossible.
  virtual void SetCursor(int col, int row) = 0;

  /// True when input waits to be read. Never blocks.
  virtual bool InputPending() = 0;

  /// Waits for a key press that yields a character and returns it (Enter is
  /// U+000D, Esc U+001B). With standard input redirected: the next character
  /// of the input, a line end as Enter, and Esc at its end. Never spins.
  virtual char16_t ReadKey() = 0;

  /// True once the input has run out (redirected input at its end, a
  /// console that can no longer be read): an Esc that `ReadKey` gave since
  /// was typed by nobody.
  virtual bool InputEnded() { return false; }

  /// Consumes waiting input up to and including the first Esc press and tells
  /// whether there was one. Never blocks.
  virtual bool EscPressed() = 0;

  /// The system's default beep; POSIX sends BEL only to a terminal.
  virtual void Beep() = 0;

  /// While on, Ctrl+C (and on POSIX SIGINT, SIGTERM and SIGHUP; on Windows
  /// a closed console window, logoff and shutdown) no longer ends the
  /// process; `InterruptRequested` reports it instead. Off restores the
  /// default handling; the POSIX program, though, notes signals from its
  /// start to its end (`OpenNativeSystem`), so off changes nothing there. Windows ends the process
  /// soon after a close, logoff or shutdown whatever the program does; one that arrived while on is
  /// held until off (for the few seconds Windows grants), so that the work up to then is finished.
  /// A POSIX terminal echoes no keys while it is on.
  virtual void CatchInterrupts(bool on) = 0;

  /// True once an interrupt arrived while interrupts were caught.
  virtual bool InterruptRequested() = 0;

  /// While on, writes, the beep and cursor queries and moves go to the
  /// terminal the user answers at, also when standard output is redirected:
  /// questions and key waits never end up in a file. POSIX: standard output
  /// when it is a terminal, else standard error when it is one, else
  /// /dev/tty. Windows: changes nothing.
  virtual void ToTerminal(bool) {}

  /// While on, writes and the beep go to standard error instead of standard
  /// output (POSIX); `ToTerminal` takes precedence. Windows: changes nothing.
  virtual void ToErrors(bool) {}

  /// True when a person can answer: keys come from a terminal. A question is
  /// then asked and a key waited for; otherwise neither. Windows: always.
  virtual bool CanAsk() { return true; }

  /// True when what goes to the terminal also stands in standard output
  /// (standard output is the terminal). Windows: always.
  virtual bool OutputIsTerminal() { return true; }

  /// Milliseconds from some fixed point in the past; never goes back, and
  /// cheap enough to read every few files of a walk.
  virtual int64_t Milliseconds() = 0;
};

}  // namespace fnclean
