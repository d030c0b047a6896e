// Text as a list of lines, the way the program reads and writes text files.
#pragma once

#include <vector>

#include "support/strings.h"

namespace fnclean {

using StringList = std::vector<String>;

/// Splits text into lines at CR LF, at a lone CR and at a lone LF, and stops
/// at the first NUL. A final line end does not start another line.
StringList SplitLines(StringView text);

/// Every line followed by CR LF, the last one included.
String JoinLines(const StringList& lines);

}  // namespace fnclean
