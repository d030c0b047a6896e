// Byte encodings of UTF-16 text: UTF-8 (with a lossless escape for bytes that
// are not UTF-8), UTF-16 and UTF-32 in both byte orders, and Windows-1252.
#pragma once

#include <string>
#include <string_view>

#include "support/strings.h"

namespace fnclean {

/// Decodes UTF-8. Each byte that is not part of a valid sequence becomes the
/// lone surrogate U+DC00 + byte (U+DC80..U+DCFF). Overlong forms, encoded
/// surrogates and values above U+10FFFF count as invalid.
String DecodeUtf8Escaped(std::string_view bytes);
/// The same, written to `out`, which has room for `bytes.size()` units (never
/// fewer are needed); returns the units written.
size_t DecodeUtf8Escaped(std::string_view bytes, char16_t* out);

/// Encodes UTF-16 as UTF-8. A lone U+DC80..U+DCFF becomes its byte again;
/// any other lone surrogate is written as its three-byte form.
std::string EncodeUtf8Escaped(StringView text);
/// The same, written to `out` (its earlier content replaced, its room reused).
void EncodeUtf8Escaped(StringView text, std::string* out);

/// Appends the code point `c` to `out` as UTF-8.
void AppendUtf8(char32_t c, std::string* out);

/// True when `bytes` is valid UTF-8 throughout.
bool IsValidUtf8(std::string_view bytes);

/// UTF-16 with the given byte order; an odd trailing byte is dropped.
String DecodeUtf16(std::string_view bytes, bool big_endian);
std::string EncodeUtf16(StringView text, bool big_endian);

/// UTF-32 with the given byte order. Values above U+10FFFF and encoded
/// surrogates become U+FFFD; a partial trailing unit is dropped.
String DecodeUtf32(std::string_view bytes, bool big_endian);

/// Windows-1252. The five unassigned bytes map to the C1 controls of the
/// same value; characters the code page cannot hold become "?".
String DecodeCp1252(std::string_view bytes);
std::string EncodeCp1252(StringView text);

}  // namespace fnclean
