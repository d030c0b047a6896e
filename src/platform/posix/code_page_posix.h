// The code pages of old names on POSIX: the C library's iconv.
#pragma once

#include <memory>

#include "support/strings.h"
#include "system/code_page.h"

namespace fnclean {

/// The C library's converter from the code page `name` (as iconv names it,
/// in any case); null when it knows none by that name.
std::unique_ptr<CodePage> OpenIconvCodePage(StringView name);

}  // namespace fnclean
