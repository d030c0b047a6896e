#include "system/konsole.h"

#include "system/messages.h"

namespace fnclean {

void ConWrite(Console& con, StringView text) { con.Write(text); }

void ConWriteLn(Console& con, StringView text) {
  String line(text);
  line += u"\r\n";
  con.Write(line);
}

void WaitForKey(Console& con, StringView prompt) {
  if (!con.CanAsk()) return;
  if (con.OutputIsTerminal()) {
    con.ReadKey();
    return;
  }
  AtTerminal terminal(con);
  ConWriteLn(con, u"");
  ConWrite(con, prompt);
  con.ReadKey();
  ConWriteLn(con, u"");
}

void FailureLine(Console& con, StringView message) {
  // A key nobody can press is not asked for: the line ends with its reason.
  if (!con.CanAsk()) {
    ConWrite(con, String(message) + u"!");
    return;
  }
  const String prompt = String(message) + Tr(u", (Taste)...");
  ConWrite(con, prompt);
  WaitForKey(con, prompt);
}

char16_t AskChoice(Console& con, StringView Allowed, char16_t Default, char16_t EscResult) {
  const String allowed = AnsiUpperCase(Allowed);
  const char16_t esc = UpCase(EscResult);
  const int col = con.CursorCol();
  const int row = con.CursorRow();
  char16_t current = UpCase(Default);
  con.Write(String(1, current));
  con.SetCursor(col, row);
  for (;;) {
    const char16_t key = UpCase(con.ReadKey());
    if (key == kKeyEnter) {
      if (allowed.find(current) != String::npos) return current;
    } else if (key == kKeyEsc) {
      return esc;
    } else if (allowed.find(key) != String::npos) {
      current = key;
      con.Write(String(1, current));
      con.SetCursor(col, row);
    }
  }
}

}  // namespace fnclean
