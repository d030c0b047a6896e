// Console output and prompts on top of the platform console.
#pragma once

#include "support/strings.h"
#include "system/console.h"

namespace fnclean {

/// Writes `text` without a line end and pushes it out.
void ConWrite(Console& con, StringView text);

/// Writes `text` followed by CR LF in one write; an empty text gives CR LF.
void ConWriteLn(Console& con, StringView text);

/// Single-key choice at the cursor: shows `Default`, lets one of the letters
/// of `Allowed` replace it, and returns the shown letter (upper case) on
/// Enter, or `EscResult` (upper case) on Esc. Other keys are ignored, and so
/// is Enter while the shown letter is not allowed.
char16_t AskChoice(Console& con, StringView Allowed, char16_t Default, char16_t EscResult);

/// Writes, the beep and cursor moves go to the terminal while it lives
/// (Console::ToTerminal).
class AtTerminal {
 public:
  explicit AtTerminal(Console& con) : con_(con) { con_.ToTerminal(true); }
  ~AtTerminal() { con_.ToTerminal(false); }
  AtTerminal(const AtTerminal&) = delete;
  AtTerminal& operator=(const AtTerminal&) = delete;

 private:
  Console& con_;
};

/// The key wait behind `prompt` (a message ending "(Taste)..."), which was
/// just written: where output is redirected, the prompt is shown again at
/// the terminal and the wait happens there. Nobody is waited for where no
/// one can answer.
void WaitForKey(Console& con, StringView prompt);

/// Writes the message of a failure that the run goes on after, `message`
/// ending with its reason: where someone can press a key, followed by
/// ", (Taste)..." and the wait for a key; elsewhere followed by "!". No line
/// end either way.
void FailureLine(Console& con, StringView message);

}  // namespace fnclean
