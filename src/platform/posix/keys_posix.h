// Keys on POSIX: read from a terminal a key at a time out of line mode, the
// escape sequences of arrow and function keys skipped and UTF-8 decoded, or
// from a pipe or file as its characters in order; and the terminal's answer
// to where its cursor is, which arrives among the keys.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <deque>
#include <string>

#include "support/strings.h"

namespace fnclean {

/// The keys of a console, read from its input descriptor:
/// `Console::InputPending`, `ReadKey` and `EscPressed` here. A terminal is
/// read a key at a time out of line mode, a pipe or file character by
/// character; a process in the background of its terminal sees no keys.
class KeyReader {
 public:
  explicit KeyReader(int in_fd);
  KeyReader(const KeyReader&) = delete;
  KeyReader& operator=(const KeyReader&) = delete;

  /// True when the keys come from a terminal.
  bool FromTerminal() const { return in_tty_; }

  bool InputPending();
  char16_t ReadKey();
  bool EscPressed();

  /// Asks the terminal where the cursor is: "ESC [ 6 n" to `out_fd`,
  /// answered with "ESC [ row ; col R" among the keys. Keys typed meanwhile
  /// stay for later reads. False without an answer.
  bool QueryCursor(int out_fd, int* row, int* col);

 private:
  /// Waits up to `timeout_ms` (-1: without limit) for input on the input
  /// descriptor. An interrupt that is caught ends the wait.
  bool WaitReadable(int timeout_ms);

  /// One byte from the input descriptor itself, waiting up to `timeout_ms`
  /// (-1: without limit); kTimedOut, or kNoMoreInput at the end of the input,
  /// on an error or on a caught interrupt.
  int FetchByte(int timeout_ms);

  /// One read of one byte. A process sent to the background just now gets
  /// EIO instead of being stopped by SIGTTIN.
  ssize_t ReadHoldingBackTtin(unsigned char* byte);

  /// Like FetchByte, but bytes read ahead earlier come first.
  int NextByte(int timeout_ms);

  char16_t TakeUnit();

  /// Called after an ESC byte: consumes the rest of an escape sequence
  /// (ESC [ ... final, ESC O x), as arrow and function keys send, and tells
  /// whether there was one. Otherwise the ESC was the Esc key, and a byte
  /// that followed it stays for the next read.
  bool SkipEscapeSequence();

  /// The character that starts with `lead`, its further UTF-8 bytes read as
  /// they come. A unit that does not fit the result waits in units_.
  char16_t DecodeKey(unsigned char lead);

  /// ReadKey on a pipe or file: its characters in order, each line end as
  /// one Enter, and Esc once nothing more can be read.
  char16_t ReadStreamKey();

  /// When `got` ends with a cursor position reply: reads it, keeps what came
  /// before it as typed input, and returns true.
  bool ParseCursorReply(std::string* got, int* row, int* col);

  const int in_fd_;
  const bool in_tty_;
  std::deque<unsigned char> pending_;  // bytes read ahead, not yet a key
  String units_;                       // rest of a key that gave two units
  bool after_cr_ = false;              // a LF right after a CR ends no second line
  std::chrono::steady_clock::time_point last_esc_check_;
};

}  // namespace fnclean
