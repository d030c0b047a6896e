#include "app/run/progress.h"

#include "system/konsole.h"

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
  const String counter = Format(
      u" %s geprüft, %s %s",
      {GroupDigits(examined_), GroupDigits(renamed), restore_ ? u"rückumbenannt" : u"umbenannt"});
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

void Progress::Write(StringView text) {
  Leave();
  con_.Write(text);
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
