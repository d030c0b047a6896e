// The usage text: the help screen, paged by the console window's height, and
// its syntax line.
#pragma once

#include "app/run/app.h"

namespace fnclean {

/// The usage text, paged to the console window; `Beep` sounds first.
void ShowHelp(App& app, bool Beep);

/// The syntax line of the usage text (on POSIX two lines).
String HelpSyntax(const App& app);

}  // namespace fnclean
