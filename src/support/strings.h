// Text helpers shared by every part of the program. Strings are UTF-16 code
// units; a name may hold unpaired surrogates and they survive every helper.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>

namespace fnclean {

using String = std::u16string;
using StringView = std::u16string_view;

/// Removes every leading and trailing character from U+0000 to U+0020.
String Trim(StringView text);
/// The same on `text` itself, which keeps its room.
void TrimInPlace(String* text);

/// True when both strings have the same length and the same characters,
/// where only the ASCII letters a-z are folded onto A-Z.
bool SameText(StringView a, StringView b);

/// True when `a` and `b` hold the same code units; a quicker `a == b`.
bool SameUnits(StringView a, StringView b);

/// Replaces each "%s" of `pattern` with the next argument, in order. A "%s"
/// without an argument left stays as it is.
String Format(StringView pattern, std::initializer_list<StringView> args);

/// Decimal text of `value`.
String IntToStr(int64_t value);

/// Upper case of one code unit for Latin, Greek and Cyrillic letters; every
/// other unit, surrogates included, is returned unchanged.
char16_t UpCase(char16_t c);

/// `UpCase` applied to every code unit.
String AnsiUpperCase(StringView text);

/// True for a code unit from U+D800 to U+DFFF.
inline bool IsSurrogate(char16_t c) { return c >= 0xD800 && c <= 0xDFFF; }
/// True for the first half of a surrogate pair, U+D800 to U+DBFF.
inline bool IsHighSurrogate(char16_t c) { return c >= 0xD800 && c <= 0xDBFF; }
/// True for the second half of a surrogate pair, U+DC00 to U+DFFF.
inline bool IsLowSurrogate(char16_t c) { return c >= 0xDC00 && c <= 0xDFFF; }

/// Converts UTF-8 text (as written in sources and tests) to UTF-16. Bytes
/// that are not valid UTF-8 become lone surrogates U+DC80..U+DCFF.
String U16(std::string_view utf8);

/// Converts UTF-16 to UTF-8; lone surrogates U+DC80..U+DCFF become the byte
/// they stand for, so `U8(U16(x)) == x` for every byte string x.
std::string U8(StringView text);

}  // namespace fnclean
