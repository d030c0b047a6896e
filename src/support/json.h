// Text for JSON: strings and the Base64 of bytes.
#pragma once

#include <string>
#include <string_view>

#include "support/strings.h"

namespace fnclean {

/// Appends `text` to `out` as a JSON string, quotes included, in UTF-8:
/// `"` and `\` escaped, every control character below U+0020 and U+007F
/// written as \n, \t, ... or \u00XX. A lone surrogate, which JSON text
/// cannot carry, becomes U+FFFD.
void AppendJsonString(StringView text, std::string* out);

/// True when `text` holds a lone surrogate, which `AppendJsonString` cannot
/// write as it is.
bool HoldsLoneSurrogate(StringView text);

/// `bytes` in Base64 (RFC 4648, with "=" padding).
std::string Base64(std::string_view bytes);

}  // namespace fnclean
