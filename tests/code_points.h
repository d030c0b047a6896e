// Texts spelled as code points, both ways, for the tests of Unicode rules
// and their messages.
#pragma once

#include <cstdio>
#include <sstream>
#include <string>

#include "support/strings.h"
#include "support/unicode.h"

namespace fnclean {

/// "0044 0307" as UTF-16.
inline String FromCodes(const std::string& codes) {
  std::istringstream in(codes);
  String text;
  for (std::string code; in >> code;)
    AppendCodePoint(static_cast<char32_t>(std::stoul(code, nullptr, 16)), &text);
  return text;
}

/// "0061 1F3FD" for the code points of `text`, each behind `prefix` ("U+"
/// gives "U+0061 U+1F3FD").
inline std::string Hex(StringView text, const char* prefix = "") {
  std::string out;
  for (size_t i = 0; i < text.size();) {
    char buffer[24];
    snprintf(buffer, sizeof buffer, "%s%s%04X", out.empty() ? "" : " ", prefix,
             static_cast<unsigned>(NextCodePoint(text, &i)));
    out += buffer;
  }
  return out;
}

/// "U+0044 U+0307" for a message.
inline std::string CodesOf(StringView text) { return Hex(text, "U+"); }

}  // namespace fnclean
