/*
 * Trims, compares, formats and upper-cases UTF-16 text one code unit at a time, without any
 * locale. Both trims share one search for the bounds. The ASCII fold serves the comparison and the
 * low end of the wider case map, so ä and Ä differ in SameText but agree after AnsiUpperCase.
 * UTF-8 conversion is left to the codec.
 */
#include "support/strings.h"

#include <cstring>

#include "support/codec.h"

namespace fnclean {

// Where the text is left once blanks and controls are off both ends.
static void TrimBounds(StringView text, size_t* begin, size_t* end) {
  *begin = 0;
  *end = text.size();
  while (*begin < *end && text[*begin] <= 0x20) ++*begin;
  while (*end > *begin && text[*end - 1] <= 0x20) --*end;
}

String Trim(StringView text) {
  size_t begin, end;
  TrimBounds(text, &begin, &end);
  return String(text.substr(begin, end - begin));
}

void TrimInPlace(String* text) {
  size_t begin, end;
  TrimBounds(*text, &begin, &end);
  // The tail goes first, because erasing the front would shift the position of the end.
  text->erase(end);
  text->erase(0, begin);
}

static char16_t AsciiUpper(char16_t c) {
  return (c >= u'a' && c <= u'z') ? static_cast<char16_t>(c - 0x20) : c;
}

bool SameText(StringView a, StringView b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (AsciiUpper(a[i]) != AsciiUpper(b[i])) return false;
  return true;
}

// An empty view may hold a null pointer, which memcmp must not get even for zero bytes.
bool SameUnits(StringView a, StringView b) {
  return a.size() == b.size() &&
         (a.empty() || std::memcmp(a.data(), b.data(), a.size() * sizeof(char16_t)) == 0);
}

String Format(StringView pattern, std::initializer_list<StringView> args) {
  String out;
  out.reserve(pattern.size() + 64);
  auto next = args.begin();
  for (size_t i = 0; i < pattern.size(); ++i) {
    if (pattern[i] == u'%' && i + 1 < pattern.size() && pattern[i + 1] == u's' &&
        next != args.end()) {
      // The argument is not scanned again, so a "%s" inside it stays as text.
      out += *next++;
      ++i;
    } else {
      out += pattern[i];
    }
  }
  return out;
}

String IntToStr(int64_t value) {
  const bool negative = value < 0;
  // Negating as unsigned keeps the lowest int64_t from overflowing; it gives 9223372036854775808.
  uint64_t v = negative ? 0 - static_cast<uint64_t>(value) : static_cast<uint64_t>(value);
  String digits;
  do {
    digits.insert(digits.begin(), static_cast<char16_t>(u'0' + v % 10));
    v /= 10;
  } while (v != 0);
  if (negative) digits.insert(digits.begin(), u'-');
  return digits;
}

char16_t UpCase(char16_t c) {
  if (c < 0x80) return AsciiUpper(c);
  if (c == 0xB5) return 0x039C;
  if ((c >= 0xE0 && c <= 0xFE && c != 0xF7)) return static_cast<char16_t>(c - 0x20);
  if (c == 0xFF) return 0x0178;
  // Latin Extended-A: pairs of capital and small letter.
  if ((c >= 0x0100 && c <= 0x0137) || (c >= 0x014A && c <= 0x0177))
    return (c & 1) ? static_cast<char16_t>(c - 1) : c;
  // Here the capitals are the odd codes, the reverse of the ranges above: U+013A becomes U+0139.
  if ((c >= 0x0139 && c <= 0x0148) || (c >= 0x0179 && c <= 0x017E))
    return (c & 1) ? c : static_cast<char16_t>(c - 1);
  // Greek and Cyrillic.
  if (c >= 0x03B1 && c <= 0x03C9 && c != 0x03C2) return static_cast<char16_t>(c - 0x20);
  if (c >= 0x0430 && c <= 0x044F) return static_cast<char16_t>(c - 0x20);
  if (c >= 0x0450 && c <= 0x045F) return static_cast<char16_t>(c - 0x50);
  return c;
}

String AnsiUpperCase(StringView text) {
  String out(text);
  for (char16_t& c : out) c = UpCase(c);
  return out;
}

String U16(std::string_view utf8) { return DecodeUtf8Escaped(utf8); }

std::string U8(StringView text) { return EncodeUtf8Escaped(text); }

}  // namespace fnclean
