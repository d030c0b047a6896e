#include "app/run/progress.h"

#include "system/konsole.h"
#include "system/messages.h"

namespace fnclean {

String GroupDigits(int64_t count) {
  String s = IntToStr(count);
  const size_t n = (s.size() - 1) / 3;
  for (size_t i = 1; i <= n; ++i) s.insert(s.size() - 4 * i + 1, 1, u'.');
  return s;
}

void Progress::Begin(bool restore) {
  Leave();
  {
    AtTerminal terminal(con_);
    live_ = !con_.NoScreen();
  }
  restore_ = restore;
  examined_ = 0;
  if (live_) start_ms_ = con_.Milliseconds();
}

void Progress::End() {
  Leave();
  live_ = false;
}

void Progress::Update(int64_t renamed) {
  const int64_t now = con_.Milliseconds();
  if (now - start_ms_ < kDelayMs) return;
  if (!shown_.empty() && now - shown_ms_ < kIntervalMs) return;
  shown_ms_ = now;
  const String counter =
      Format(Tr(u" %s geprüft, %s %s"), {GroupDigits(examined_), GroupDigits(renamed),
                                         restore_ ? Tr(u"rückumbenannt") : Tr(u"umbenannt")});
  if (counter == shown_) return;
  // Back to the start of the old counter and over it; the counts only grow,
  // so the new one covers the old one whole.
  AtTerminal terminal(con_);
  con_.Write(String(shown_.size(), u'\b') + counter);
  shown_ = counter;
}

void Progress::Leave() {
  live_ = false;
  if (shown_.empty()) return;
  const size_t n = shown_.size();
  shown_.clear();
  AtTerminal terminal(con_);
  con_.Write(String(n, u'\b') + String(n, u' ') + String(n, u'\b'));
}

void Progress::Quiet() {
  quiet_ = true;
  con_.ToErrors(true);
}

void Progress::SplitTrouble() { split_ = !all_to_errors_ && con_.ErrorsApart(); }

void Progress::AllToErrors() {
  all_to_errors_ = true;
  split_ = false;
  con_.ToErrors(true);
}

void Progress::Follow(const Progress& other) {
  if (other.all_to_errors_) AllToErrors();
  split_ = other.split_;
  if (other.quiet_) Quiet();
}

bool Progress::OutputIsTerminal() {
  if (!split_ || quiet_ || at_terminal_ || !Troubled()) return con_.OutputIsTerminal();
  // The prompt of a key wait went where trouble goes.
  con_.ToErrors(true);
  const bool there = con_.OutputIsTerminal();
  con_.ToErrors(false);
  return there;
}

void Progress::WriteOutput(StringView text) {
  // The counter makes way only where the line lands on the screen.
  const bool standing = quiet_ || all_to_errors_;
  if (standing) con_.ToErrors(false);
  const bool on_screen = con_.OutputIsTerminal();
  if (standing) con_.ToErrors(true);
  if (on_screen) Leave();
  con_.WriteOutput(text);
}

Voice Progress::SetVoice(Voice voice) {
  const Voice before = voice_;
  voice_ = voice;
  held_.clear();
  cut_short_ = false;
  return before;
}

void Progress::Beep() {
  if (quiet_ && voice_ == Voice::kChatter && !cut_short_) {
    // The chatter line so far tells what failed: it is shown after all.
    cut_short_ = true;
    const String held = std::move(held_);
    held_.clear();
    if (!held.empty()) QuietWrite(Stream::kErr, held);
  } else if (split_ && !quiet_ && !at_terminal_ && voice_ == Voice::kChatter && !cut_short_) {
    // The same for a split run: the line begun tells what failed.
    cut_short_ = true;
    if (open_ == Stream::kOut && !line_.empty()) {
      const String line = line_;
      SplitWrite(Stream::kErr, line);
    }
  }
  if (split_ && !quiet_ && !at_terminal_ && Troubled()) {
    // The beep goes with the trouble it belongs to.
    con_.ToErrors(true);
    con_.Beep();
    con_.ToErrors(false);
    return;
  }
  con_.Beep();
}

void Progress::Write(StringView text) {
  Leave();
  if (!quiet_ || at_terminal_) {
    if (split_ && !at_terminal_)
      SplitWrite(Troubled() ? Stream::kErr : Stream::kOut, text);
    else
      con_.Write(text);
    return;
  }
  if (voice_ == Voice::kChatter && !cut_short_) {
    CloseLine();
    const size_t end = text.rfind(u'\n');
    if (end == StringView::npos)
      held_ += text;
    else
      held_.assign(text.substr(end + 1));
    return;
  }
  QuietWrite(voice_ == Voice::kAnswer ? Stream::kOut : Stream::kErr, text);
}

void Progress::QuietWrite(Stream stream, StringView text) {
  // The line ends of the console text belong to its layout on a screen; a
  // quiet run writes whole lines only.
  if (text == u"\r\n") {
    if (open_ == stream) CloseLine();
    return;
  }
  if (open_ != stream) CloseLine();
  Put(stream, text);
  open_ = text.ends_with(u"\r\n") ? Stream::kNone : stream;
}

void Progress::CloseLine() {
  if (open_ == Stream::kNone) return;
  const Stream stream = open_;
  open_ = Stream::kNone;
  Put(stream, u"\r\n");
}

void Progress::SplitWrite(Stream stream, StringView text) {
  const Stream other = stream == Stream::kOut ? Stream::kErr : Stream::kOut;
  const bool line_end_first = text.starts_with(u"\r\n");
  if (open_ == other) {
    // The line of the other stream ends here; a line end that the text
    // starts with was meant for just that.
    Put(other, u"\r\n");
    open_ = Stream::kNone;
    if (other == Stream::kOut) line_.clear();
    cut_[static_cast<int>(other)] = true;
    if (line_end_first) text.remove_prefix(2);
  } else if (line_end_first && (cut_[static_cast<int>(stream)] ||
                                (stream == Stream::kErr && open_ == Stream::kNone))) {
    // Meant for the line the other stream ended already; or trouble that
    // starts a line of its own, where one starts anyway: standard error
    // holds no empty lines.
    text.remove_prefix(2);
  }
  cut_[static_cast<int>(stream)] = false;
  if (text.empty()) return;
  Put(stream, text);
  if (stream == Stream::kOut) {
    const size_t end = text.rfind(u'\n');
    if (end == StringView::npos)
      line_ += text;
    else
      line_.assign(text.substr(end + 1));
  }
  open_ = text.ends_with(u'\n') ? Stream::kNone : stream;
}

void Progress::Put(Stream stream, StringView text) {
  // A quiet run stands at standard error, and so does one whose standard
  // output is the report's; a split run stands at standard output.
  const bool standing = quiet_ || all_to_errors_;
  const bool errors = all_to_errors_ || stream == Stream::kErr;
  if (errors != standing) con_.ToErrors(errors);
  con_.Write(text);
  if (errors != standing) con_.ToErrors(standing);
}

int Progress::CursorCol() {
  Leave();
  return con_.CursorCol();
}

int Progress::CursorRow() {
  Leave();
  return con_.CursorRow();
}

void Progress::SetCursor(int col, int row) {
  Leave();
  con_.SetCursor(col, row);
}

char16_t Progress::ReadKey() {
  Leave();
  return con_.ReadKey();
}

}  // namespace fnclean
