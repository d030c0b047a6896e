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

/// The language of `code` ("uk", "el", upper or lower case) among those
/// whose transform the table has, and "ja" (kanji read in Japanese in every
/// name, not only in one with kana); empty for another. The view stays
/// valid.
std::string_view LatinLanguage(StringView code);

/// The languages LatinLanguage knows, separated by blanks.
String LatinLanguages();

/// Appends to `out` the transcription in printable ASCII of the character
/// at `text[at]`, which may be empty (a virama, the silent initial of a
/// Hangul syllable). With `in_context` it is read as its transform reads
/// it beside the next character: two characters read together (ου "ou",
/// เท "the"); an Indic consonant before a vowel sign without its inherent
/// a (कि "ki"). Without, the character alone. A Hangul syllable is
/// written as its initial, vowel and final, with a capital where it starts
/// a word (서울 "Seoul"). Appends nothing and gives a
/// length of 0 for a character the table does not know.
///
/// A script written in several languages (Cyrillic, Arabic) takes the
/// transform of `language` where it has the character, else the one the
/// name's letters tell (Ukrainian і ї є ґ ць, Serbian ђ ћ, ...; Russian where
/// none tells). A kanji in a name that holds kana, or with the language
/// "ja", is written as its first Japanese on reading (東 "Tou"). With its
/// context, a character of a transform stands for
/// the whole run of characters that transform reads (a word).
/// A run reads no further than `run_end` (the next character that is to
/// stay as it is).
LatinForm AppendLatinForm(StringView text, size_t at, bool in_context, String* out,
                          std::string_view language = {}, size_t run_end = StringView::npos);

}  // namespace fnclean
