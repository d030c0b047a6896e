// Letter case as file systems compare names: the up-case table of NTFS and
// exFAT, and the caseless form of APFS and HFS+. The data comes from the
// Unicode Character Database, through the tables that
// tools/unicode_tables.py writes.
#pragma once

#include "support/strings.h"

namespace fnclean {

/// The simple upper-case mapping of the code unit `c` (UnicodeData.txt), as
/// the up-case tables of NTFS and exFAT hold it for each unit of a name: a
/// surrogate is its own upper case, so a character beyond the Basic
/// Multilingual Plane is never folded.
char16_t UpperCaseUnit(char16_t c);

/// Puts each code unit of `text` in its upper case (UpperCaseUnit).
void ToUpperCaseUnits(String* text);

/// The full case folding of `c` (CaseFolding.txt, statuses C and F: "ß"
/// folds to "ss"), appended to `out`; `c` itself where it has none.
void AppendCaseFolding(char32_t c, String* out);

/// Writes the canonical caseless form of `text` to `out` (which must not
/// overlap it; its earlier content is replaced): the NFD of the full case
/// folding of its NFD. Two texts match without regard to case and
/// normalization form exactly when their forms are equal. Lone surrogates
/// pass through as themselves.
void ToCaselessForm(StringView text, String* out);

}  // namespace fnclean
