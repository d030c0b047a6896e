// What Unicode says about characters: user-perceived characters (extended
// grapheme clusters), the composed form NFC, and the plain form of a letter.
// The data comes from the Unicode Character Database, through the tables
// that tools/unicode_tables.py writes.
#pragma once

#include <cstdint>
#include <string_view>

#include "support/strings.h"

namespace fnclean {

/// The Unicode version of the tables, such as "15.0.0".
std::string_view UnicodeVersion();

/// The code point at `text[*at]`, with `*at` moved past it. A surrogate
/// pair gives the character outside the Basic Multilingual Plane it stands
/// for; a lone surrogate gives its own value.
char32_t NextCodePoint(StringView text, size_t* at);

/// Appends `c` to `out` as one code unit or a surrogate pair.
void AppendCodePoint(char32_t c, String* out);

/// Finds the boundaries of extended grapheme clusters (the default rules of
/// UAX #29, the emoji sequences included) in code points fed one by one.
class GraphemeBreaker {
 public:
  /// True when a cluster boundary lies before `c`, which then follows the
  /// code points fed so far. The first code point always starts a cluster.
  bool BreakBefore(char32_t c);

 private:
  uint8_t prev_ = 0xFF;             // property of the code point before; none yet
  bool pictograph_extend_ = false;  // after a pictograph and Extend*
  bool pictograph_zwj_ = false;     // after a pictograph, Extend* and a joiner
  bool odd_regional_ = false;       // an odd count of regional indicators before
};

/// True for a character that is Extended_Pictographic (most emoji) and no
/// other grapheme-cluster class: one that forms a cluster of its own unless
/// a joiner or a modifier follows it.
bool IsPictograph(char32_t c);

/// True when the user-perceived character `cluster` shows as a picture by
/// default: it holds a character with Emoji_Presentation (😀, ☔) or a
/// character followed by the emoji selector U+FE0F (❤️, the keycap 1️⃣).
/// A character shown as text by default (©, ‼, a digit) alone is none.
bool IsEmojiPicture(StringView cluster);

/// True for a character that dresses an emoji rather than being one: an
/// emoji modifier (skin tone) U+1F3FB..U+1F3FF, a variation selector U+FE0E
/// or U+FE0F, the zero-width joiner U+200D, the combining keycap U+20E3 or
/// a tag character U+E0020..U+E007F.
bool IsEmojiPart(char32_t c);

/// True when the user-perceived character `cluster` is an emoji (😀, ✌🏽,
/// ❤️, 🇩🇪, 1️⃣, ℹ️): a character of it is a pictograph (IsPictograph), a
/// regional indicator or one with Emoji_Presentation (an emoji part,
/// IsEmojiPart, counts only where it comes first), or it is a keycap (a
/// digit, # or * with U+20E3). A letter, digit or mark with emoji parts
/// after it (a + U+1F3FD, 1 + U+FE0F) is none.
bool IsEmojiSequence(StringView cluster);

/// Writes `text` in its canonically composed form (NFC) to `out`, which
/// must not overlap it; its earlier content is replaced. Lone surrogates
/// pass through as characters that neither compose nor reorder.
void ToNfc(StringView text, String* out);

/// Writes `text` in its canonically decomposed form (NFD) to `out`, which
/// must not overlap it; its earlier content is replaced. Lone surrogates
/// pass through as characters that neither decompose nor reorder.
void ToNfd(StringView text, String* out);

/// True when `text` is certainly in NFC already, so that ToNfc would give
/// it back unchanged: each of its characters has no combining class, joins
/// nothing before it and composes back from its decomposition (ASCII, most
/// letters, Han, Hangul syllables, emoji).
bool IsPlainNfc(StringView text);

/// The plain form of `c`: its compatibility decomposition without marks,
/// with Latin letters that have no decomposition (ø, æ, ß, þ, ł, ...) and
/// typographic punctuation (dashes, curly quotes) spelled in ASCII: é gives
/// "e", ™ "TM", ½ "1/2", – "-". Empty when `c` has none. Never holds a
/// surrogate or a control.
StringView PlainForm(char32_t c);

/// True for a capital letter whose plain form has several letters (Þ "TH",
/// Œ "OE", Æ "AE").
bool IsCapitalWithLongPlainForm(char32_t c);

}  // namespace fnclean
