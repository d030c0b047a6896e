// Splitting of a Windows command line into the program's arguments.
#pragma once

#include <vector>

#include "support/strings.h"

namespace fnclean {

/// The arguments of a Windows command line, the program name excluded.
///
/// The program name is the first token: from an opening double quote up to
/// the closing one, or else up to the first character U+0000..U+0020. After
/// it, characters U+0000..U+0020 outside double quotes separate arguments;
/// double quotes group and are removed; a token that is empty once its quotes
/// are gone (as "") gives no argument. A backslash is an ordinary character.
std::vector<String> SplitWindowsCommandLine(StringView line);

}  // namespace fnclean
