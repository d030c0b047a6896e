/*
 * Writes UTF-16 text as a quoted JSON string and raw bytes as Base64 digits. The string writer
 * replaces lone surrogates, so different texts can end up alike; the surrogate test shows
 * beforehand whether that would happen. The functions share no state, and the writer only appends,
 * leaving earlier output in place.
 */
#include "support/json.h"

#include "support/codec.h"
#include "support/unicode.h"

namespace fnclean {

void AppendJsonString(StringView text, std::string* out) {
  static constexpr char kHex[] = "0123456789abcdef";
  out->push_back('"');
  for (size_t i = 0; i < text.size();) {
    // Moves `i` past the whole character, so each `continue` below goes straight on to the next
    // one.
    const char32_t c = NextCodePoint(text, &i);
    switch (c) {
      case U'"':
        out->append("\\\"");
        continue;
      case U'\\':
        out->append("\\\\");
        continue;
      case U'\n':
        out->append("\\n");
        continue;
      case U'\r':
        out->append("\\r");
        continue;
      case U'\t':
        out->append("\\t");
        continue;
      default:
        break;
    }
    if (c < 0x20 || c == 0x7F) {
      out->append("\\u00");
      out->push_back(kHex[c >> 4]);
      out->push_back(kHex[c & 0xF]);
    } else {
      // A lone surrogate, which NextCodePoint gives as it is, becomes U+FFFD.
      AppendUtf8(c >= 0xD800 && c <= 0xDFFF ? 0xFFFD : c, out);
    }
  }
  out->push_back('"');
}

bool HoldsLoneSurrogate(StringView text) {
  for (size_t i = 0; i < text.size(); ++i) {
    if (!IsSurrogate(text[i])) continue;
    if (IsHighSurrogate(text[i]) && i + 1 < text.size() && IsLowSurrogate(text[i + 1])) {
      ++i;
      continue;
    }
    return true;
  }
  return false;
}

std::string Base64(std::string_view bytes) {
  static constexpr char kDigits[] =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  out.reserve((bytes.size() + 2) / 3 * 4);
  size_t i = 0;
  for (; i + 3 <= bytes.size(); i += 3) {
    // Where char is signed, a byte such as 0xFF would without the casts spread its sign over the
    // other digits.
    const uint32_t v = static_cast<uint8_t>(bytes[i]) << 16 |
                       static_cast<uint8_t>(bytes[i + 1]) << 8 | static_cast<uint8_t>(bytes[i + 2]);
    out.push_back(kDigits[v >> 18]);
    out.push_back(kDigits[(v >> 12) & 63]);
    out.push_back(kDigits[(v >> 6) & 63]);
    out.push_back(kDigits[v & 63]);
  }
  const size_t rest = bytes.size() - i;
  if (rest > 0) {
    // Missing bytes count as zero bits: "fo" gives 0x666F00, digits 25, 38 and 60, hence "Zm8" and
    // one "=".
    uint32_t v = static_cast<uint8_t>(bytes[i]) << 16;
    if (rest == 2) v |= static_cast<uint8_t>(bytes[i + 1]) << 8;
    out.push_back(kDigits[v >> 18]);
    out.push_back(kDigits[(v >> 12) & 63]);
    out.push_back(rest == 2 ? kDigits[(v >> 6) & 63] : '=');
    out.push_back('=');
  }
  return out;
}

}  // namespace fnclean
