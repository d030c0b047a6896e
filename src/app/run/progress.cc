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
  }
  con_.Beep();
}

void Progress::Write(StringView text) {
  Leave();
  if (!quiet_ || at_terminal_) {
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

void Progress::Put(Stream stream, StringView text) {
  // Answers go to standard output; the rest of a quiet run to standard error.
  if (stream == Stream::kOut) con_.ToErrors(false);
  con_.Write(text);
  if (stream == Stream::kOut) con_.ToErrors(true);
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
