// The console of a run, with a sign of life on long walks.
#pragma once

#include <cstdint>

#include "support/strings.h"
#include "system/console.h"

namespace fnclean {

/// `count` with a "." before every complete group of three digits.
String GroupDigits(int64_t count);

/// What a piece of text is to a quiet run (Progress::Quiet).
enum class Voice {
  kTrouble,  ///< the default: refusals, failures, whatever explains the exit status
  kChatter,  ///< banner, settings, progress text, log line, summary
  kAnswer,   ///< what the command line asked for: the help, the history, a preview's renames
};

/// The console as a run writes to it. While a walk is on, `Tick` counts the
/// files it examines; once the walk has taken longer than a second, the
/// counts stand behind the progress text ("Umbenennung läuft..."), renewed a
/// few times a second. Every other write (and every cursor query or move)
/// first takes the counter away again, so the screen ends exactly as it would
/// have without it. The counter lives on the progress line only: once other
/// text has followed the progress text, it stays away until the walk ends.
/// The counter is shown at the terminal, never in redirected output; without
/// a screen there it never shows.
class Progress : public Console {
 public:
  explicit Progress(Console& con) : con_(con) {}
  Progress(const Progress&) = delete;
  Progress& operator=(const Progress&) = delete;

  /// Starts counting a walk, right after the progress text was written.
  /// `restore` words the counter for an undo.
  void Begin(bool restore);

  /// Ends the walk: takes the counter away and shows it no more.
  void End();

  /// From now on the run is quiet: chatter is dropped, trouble goes to
  /// standard error and answers to standard output, each in whole lines and
  /// without empty ones. A quiet run shows no counter, asks nothing and waits
  /// for no key (no screen, nobody to ask). A chatter line that a beep cuts
  /// short is trouble, together with the rest of that voice.
  void Quiet();
  bool IsQuiet() const { return quiet_; }

  /// The console below the counter.
  Console& Underlying() { return con_; }

  /// Sets the voice of the writes that follow; returns the one before.
  Voice SetVoice(Voice voice);

  /// One more file examined, `renamed` files renamed so far. Costs an
  /// increment; the clock is read only once in `kClockSpan` calls.
  void Tick(int64_t renamed) {
    if ((++examined_ & (kClockSpan - 1)) == 0 && live_) Update(renamed);
  }

  /// Calls of `Tick` between two looks at the clock (a power of two).
  static constexpr int64_t kClockSpan = 16;
  /// How long a walk runs before the counter shows, and the least time
  /// between two updates of it.
  static constexpr int64_t kDelayMs = 1000;
  static constexpr int64_t kIntervalMs = 250;

  // Console
  void Write(StringView text) override;
  bool NoScreen() const override { return quiet_ || con_.NoScreen(); }
  int WindowHeight() const override { return con_.WindowHeight(); }
  int CursorCol() override;
  int CursorRow() override;
  void SetCursor(int col, int row) override;
  bool InputPending() override { return con_.InputPending(); }
  char16_t ReadKey() override;
  bool InputEnded() override { return con_.InputEnded(); }
  bool EscPressed() override { return con_.EscPressed(); }
  void Beep() override;
  void CatchInterrupts(bool on) override { con_.CatchInterrupts(on); }
  bool InterruptRequested() override { return con_.InterruptRequested(); }
  int64_t Milliseconds() override { return con_.Milliseconds(); }
  void ToTerminal(bool on) override {
    at_terminal_ = on;
    con_.ToTerminal(on);
  }
  bool CanAsk() override { return !quiet_ && con_.CanAsk(); }
  bool OutputIsTerminal() override { return con_.OutputIsTerminal(); }

 private:
  void Update(int64_t renamed);
  /// Takes the counter off the screen, if it is there, and keeps it off for
  /// the rest of the walk.
  void Leave();

  enum class Stream { kNone, kOut, kErr };
  /// Writes `text` of a quiet run to `stream`, as whole lines.
  void QuietWrite(Stream stream, StringView text);
  /// Ends the line that a quiet run left open.
  void CloseLine();
  void Put(Stream stream, StringView text);

  Console& con_;
  bool live_ = false;     // a walk runs and the cursor stands behind the progress text
  bool restore_ = false;  // the walk is an undo
  int64_t examined_ = 0;
  int64_t start_ms_ = 0;
  int64_t shown_ms_ = 0;
  String shown_;  // the counter on the screen; empty when there is none

  bool quiet_ = false;
  bool at_terminal_ = false;
  Voice voice_ = Voice::kTrouble;
  String held_;                  // the chatter line begun, shown should a beep cut it short
  bool cut_short_ = false;       // a beep made the chatter of this voice trouble
  Stream open_ = Stream::kNone;  // where a quiet run's line is not yet ended
};

/// The voice of the writes to `progress` while it lives.
class InVoice {
 public:
  InVoice(Progress& progress, Voice voice)
      : progress_(progress), before_(progress.SetVoice(voice)) {}
  ~InVoice() { progress_.SetVoice(before_); }
  InVoice(const InVoice&) = delete;
  InVoice& operator=(const InVoice&) = delete;

 private:
  Progress& progress_;
  Voice before_;
};

}  // namespace fnclean
