// Latin transcriptions of other scripts (Cyrillic, Greek, Armenian,
// Georgian, Hebrew, Arabic, the Indic scripts, Thai, Hangul, Kana and Han),
// as CLDR's transforms write them in ASCII. The data comes from the table
// that tools/latin_tables.py writes.
#pragma once

#include <string_view>

#include "support/strings.h"

namespace fnclean {

/// The ICU, CLDR and Unicode versions the table was made from.
std::string_view LatinVersion();

/// What AppendLatinForm wrote.
struct LatinForm {
  /// The code units of the text it stands for; 0 when there is none.
  size_t length = 0;
  /// It stands for one capital letter and has several letters (Щ "SHCH"),
  /// so that before a small letter only its first one is a capital.
  bool capital = false;
};

/// Appends to `out` the transcription in printable ASCII of the character
/// at `text[at]`, which may be empty (a virama, the silent initial of a
/// Hangul syllable). With `in_context` it is read as its transform reads
/// it beside the next character: two characters read together (ου "ou",
/// きょ "kyo", เท "the"); an Indic consonant before a vowel sign without its
/// inherent a (कि "ki"); a small tsu doubling the consonant that follows
/// (っか "k" + "ka"). Without, the character alone. A Hangul syllable is
/// written as its initial, vowel and final. Appends nothing and gives a
/// length of 0 for a character the table does not know.
LatinForm AppendLatinForm(StringView text, size_t at, bool in_context, String* out);

}  // namespace fnclean
