/*
 * Turns the bytes of one input descriptor into UTF-16 units, with two buffers in between: pending_
 * holds bytes that were read but belong to a later key, units_ the rest of a key that decoded to
 * more than one unit. Key reads go through NextByte, which empties pending_ before it turns to the
 * descriptor. A cursor query reads the descriptor directly and puts whatever was not the reply at
 * the end of pending_, so typed bytes keep their order. On a terminal, RawMode is held around each
 * wait and read, and a process in the background does neither.
 */
#include "platform/posix/keys_posix.h"

#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <string>

#include "platform/posix/posix_platform.h"
#include "platform/posix/terminal_posix.h"
#include "support/codec.h"
#include "system/console.h"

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
// Negative like kTimedOut, so one test for byte < 0 covers both and neither can be mistaken for a
// real byte, 0 to 255.
constexpr int kNoMoreInput = -2;

/// Number of bytes of the UTF-8 sequence that `lead` starts; 1 for a byte
/// that starts none.
int Utf8Length(unsigned char lead) {
  // 0xC0, 0xC1 and bytes above 0xF4 never occur in valid UTF-8. Like stray continuation bytes they
  // count as 1, so DecodeKey does not wait for bytes to follow them.
  if (lead >= 0xC2 && lead <= 0xDF) return 2;
  if (lead >= 0xE0 && lead <= 0xEF) return 3;
  if (lead >= 0xF0 && lead <= 0xF4) return 4;
  return 1;
}

}  // namespace

KeyReader::KeyReader(int in_fd) : in_fd_(in_fd), in_tty_(isatty(in_fd) == 1) {}

bool KeyReader::InputPending() {
  if (!in_tty_ || InBackground(in_fd_)) return false;
  if (!pending_.empty() || !units_.empty()) return true;
  // In line mode a terminal counts as readable only after a whole line, so the mode has to change
  // before the poll.
  RawMode raw(in_fd_);
  return WaitReadable(0);
}

char16_t KeyReader::ReadKey() {
  if (!units_.empty()) return TakeUnit();
  if (!in_tty_) return ReadStreamKey();
  if (InBackground(in_fd_)) return kKeyEsc;
  RawMode raw(in_fd_);
  for (;;) {
    const int byte = NextByte(-1);
    if (byte < 0) return kKeyEsc;
    if (byte == kEscByte) {
      // A skipped arrow or function key is no result, so the loop goes on waiting for the next
      // key.
      if (SkipEscapeSequence()) continue;
      return kKeyEsc;
    }
    if (byte == '\r' || byte == '\n') return kKeyEnter;
    if (byte == 0x7f || byte == 0x08) return kKeyBackspace;
    return DecodeKey(static_cast<unsigned char>(byte));
  }
}

bool KeyReader::EscPressed() {
  if (!in_tty_ || InBackground(in_fd_)) return false;
  const auto now = std::chrono::steady_clock::now();
  if (now - last_esc_check_ < kEscCheckInterval) return false;
  last_esc_check_ = now;
  // Looking for Esc uses up the input: the unit left here and the bytes read below are dropped
  // until an Esc turns up or nothing is waiting. What follows the Esc stays.
  units_.clear();
  RawMode raw(in_fd_);
  for (;;) {
    const int byte = NextByte(0);
    if (byte < 0) return false;
    if (byte == kEscByte && !SkipEscapeSequence()) return true;
  }
}

bool KeyReader::WaitReadable(int timeout_ms) {
  struct pollfd p = {in_fd_, POLLIN, 0};
  for (;;) {
    // A signal noted just before the wait would not wake it.
    if (InterruptCaught()) return false;
    const int n = poll(&p, 1, timeout_ms);
    if (n > 0) return true;
    if (n == 0) return false;
    if (errno != EINTR || InterruptCaught()) return false;
  }
}

int KeyReader::FetchByte(int timeout_ms) {
  for (;;) {
    if (!WaitReadable(timeout_ms)) {
      // Without a limit the wait cannot run out, so its failure then means an error or an
      // interrupt, never kTimedOut.
      return timeout_ms >= 0 && !InterruptCaught() ? kTimedOut : kNoMoreInput;
    }
    unsigned char byte;
    const ssize_t n = ReadHoldingBackTtin(&byte);
    if (n == 1) return byte;
    if (n == 0) return kNoMoreInput;
    if (errno != EINTR && errno != EAGAIN) return kNoMoreInput;
  }
}

ssize_t KeyReader::ReadHoldingBackTtin(unsigned char* byte) {
  sigset_t block, previous;
  sigemptyset(&block);
  sigaddset(&block, SIGTTIN);
  sigprocmask(SIG_BLOCK, &block, &previous);
  const ssize_t n = read(in_fd_, byte, 1);
  // Restoring the signal mask may change errno, and FetchByte decides by the value read left
  // whether to try again.
  const int failure = errno;
  sigprocmask(SIG_SETMASK, &previous, nullptr);
  errno = failure;
  return n;
}

int KeyReader::NextByte(int timeout_ms) {
  if (pending_.empty()) return FetchByte(timeout_ms);
  const unsigned char byte = pending_.front();
  pending_.pop_front();
  return byte;
}

char16_t KeyReader::TakeUnit() {
  const char16_t unit = units_.front();
  units_.erase(0, 1);
  return unit;
}

bool KeyReader::SkipEscapeSequence() {
  const int next = NextByte(kKeyTailMs);
  if (next == 'O') {
    NextByte(kKeyTailMs);
    return true;
  }
  if (next == '[') {
    // Parameter and intermediate bytes run up to a final byte 0x40..0x7E.
    for (;;) {
      const int byte = NextByte(kKeyTailMs);
      // A control byte is no part of the sequence. In ESC [ ESC the second ESC goes back and is
      // read as the start of the next key.
      if (byte >= 0 && byte < 0x20) pending_.push_front(static_cast<unsigned char>(byte));
      // For ESC [ 1 ; 5 C the bytes 0x31, 0x3b and 0x35 keep the loop going and C, 0x43, ends it.
      // The negative results are below 0x20 as well, so a sequence that breaks off ends here too.
      if (byte < 0x20 || byte > 0x3f) return true;
    }
  }
  if (next >= 0) pending_.push_front(static_cast<unsigned char>(next));
  return false;
}

char16_t KeyReader::DecodeKey(unsigned char lead) {
  std::string bytes(1, static_cast<char>(lead));
  for (int i = 1; i < Utf8Length(lead); ++i) {
    const int byte = NextByte(kKeyTailMs);
    if (byte < 0) break;
    // Not a continuation byte, so the character is cut short and this byte starts the next key:
    // after 0xE2 an 'a' goes back instead of being lost.
    if ((byte & 0xC0) != 0x80) {
      pending_.push_front(static_cast<unsigned char>(byte));
      break;
    }
    bytes.push_back(static_cast<char>(byte));
  }
  // Replaces units_, which ReadKey has found empty before it gets here. F0 9F 98 80 becomes D83D
  // DE00: the first unit is returned now, the second by the next ReadKey.
  units_ = DecodeUtf8Escaped(bytes);
  return TakeUnit();
}

char16_t KeyReader::ReadStreamKey() {
  int byte = NextByte(-1);
  // The LF of a CR LF is dropped on the call after the CR, not by reading ahead, which could block
  // on a pipe after the Enter. CR LF CR LF gives two Enters, as the byte fetched in place of the
  // LF sets after_cr_ again.
  if (byte == '\n' && after_cr_) byte = NextByte(-1);
  after_cr_ = byte == '\r';
  if (byte < 0) return kKeyEsc;
  if (byte == '\r' || byte == '\n') return kKeyEnter;
  return DecodeKey(static_cast<unsigned char>(byte));
}

bool KeyReader::QueryCursor(int out_fd, int* row, int* col) {
  if (!in_tty_ || InBackground(in_fd_)) return false;
  RawMode raw(in_fd_);
  if (!WriteAll(out_fd, "\x1b[6n")) return false;
  // One deadline for the whole reply, so that keys typed meanwhile cannot prolong the wait.
  const auto deadline =
      std::chrono::steady_clock::now() + std::chrono::milliseconds(kCursorReplyMs);
  std::string got;
  for (;;) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    const int byte = left.count() > 0 ? FetchByte(static_cast<int>(left.count())) : kTimedOut;
    if (byte < 0) break;
    got.push_back(static_cast<char>(byte));
    // A typed capital R gets here as well; it fails to parse and reading goes on.
    if (byte == 'R' && ParseCursorReply(&got, row, col)) return true;
  }
  pending_.insert(pending_.end(), got.begin(), got.end());
  return false;
}

// With "ab" typed before ESC [ 12 ; 40 R, start is 2, row becomes 12, col 40, and "ab" moves to
// pending_. When it returns false, nothing has been changed, so QueryCursor can keep collecting in
// `got`.
bool KeyReader::ParseCursorReply(std::string* got, int* row, int* col) {
  const size_t start = got->rfind('\x1b');
  if (start == std::string::npos || got->compare(start, 2, "\x1b[") != 0) return false;
  int numbers[2] = {0, 0};
  int index = 0;
  size_t digits = 0;
  for (size_t i = start + 2; i + 1 < got->size(); ++i) {
    const char c = (*got)[i];
    // The bound is tested before the multiplication, so a number reaches 999999 at most and cannot
    // overflow an int.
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

}  // namespace fnclean
