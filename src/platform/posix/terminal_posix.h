// The terminal's mode and the signals around it on POSIX. The terminal
// stays in its normal (line) mode and leaves it only while a key is read or
// input is looked for, and while interrupts are caught (the walk), so that
// Esc typed meanwhile is not echoed. Signals that end the process while the
// terminal is switched put it back first.
//
// A process in the background of its terminal neither reads it nor switches
// its mode: either would stop the job (SIGTTIN, SIGTTOU), and the mode belongs
// to the foreground job.
#pragma once

namespace fnclean {

/// True when `fd` is this process's controlling terminal and another process
/// group has it in the foreground. Any other terminal stops no one.
bool InBackground(int fd);

/// Switches a terminal to single keys without echo for its lifetime; does
/// nothing when this process is in the terminal's background or another
/// terminal is switched already. Signals still work (Ctrl+C stays an
/// interrupt), and one that ends the process meanwhile puts the terminal
/// back first.
class RawMode {
 public:
  explicit RawMode(int fd);
  ~RawMode();
  RawMode(const RawMode&) = delete;
  RawMode& operator=(const RawMode&) = delete;

 private:
  int fd_ = -1;
};

/// While on, SIGINT, SIGTERM, SIGHUP and SIGQUIT are noted instead of ending
/// the process (`Console::CatchInterrupts`).
void CatchInterruptSignals(bool on);

/// From now on to the end of the process those signals are noted, whatever
/// `CatchInterruptSignals` says, and no longer blocked (one that arrived
/// while they were is noted at once). Called first thing, so that a signal
/// at any moment of a run ends it the way Ctrl+C does, never midway.
void HoldInterruptSignals();

/// True once a signal was noted while they were caught.
bool InterruptCaught();

}  // namespace fnclean
