// The cleaning rule for the stem of one name.
#pragma once

#include <string_view>

#include "datfile/dat_file.h"
#include "support/paths.h"
#include "support/strings.h"

namespace fnclean {

/// What the cleaning rule keeps of a stem.
struct StemRule {
  /// The allowed characters; without them every character inside the Basic
  /// Multilingual Plane stays.
  const TDatFile* allowed = nullptr;
  /// With `allowed`: a character that is not allowed gives way to its Latin
  /// transcription (Щ to SHCH, 東 to Dong, ου to ou) or else its plain form
  /// (é to e, ß to ss, – to -) where each character of that is allowed. A
  /// capital written with several letters keeps only its first one a
  /// capital before a small letter (Þór to Thor, ÞÓR to THOR).
  bool transliterate = false;
  /// Keeps the lone surrogates U+DC80..U+DCFF, which stand for bytes of a
  /// POSIX name that are not UTF-8.
  bool keep_escaped_bytes = false;
  /// Removes every user-perceived character that shows as a picture
  /// (IsEmojiPicture), also inside the Basic Multilingual Plane.
  bool all_emoji = false;
  /// With `transliterate`: the language of names whose letters do not tell
  /// it (LatinLanguage); empty: told from each name.
  std::string_view language = {};
};

/// Writes to `out` (its room reused) what the rule leaves of `stem`,
/// untrimmed:
/// - a user-perceived character (an extended grapheme cluster: an emoji
///   with its joiners, modifiers and selectors, a letter with its marks)
///   that holds a character outside the Basic Multilingual Plane goes whole;
/// - with `all_emoji`, so does one that shows as a picture (❤️, ☔, 1️⃣);
/// - in one that is no emoji (IsEmojiSequence), an emoji part after its
///   first character (IsEmojiPart: a skin tone, selector, joiner, keycap or
///   tag) goes alone where it lies outside the Basic Multilingual Plane, and
///   with `all_emoji` so does the selector U+FE0F; the rest is taken as a
///   cluster of its own: Hand🏽 is Hand, and under `all_emoji` 1 + U+FE0F
///   is 1;
/// - a lone surrogate goes, unless `keep_escaped_bytes` keeps it;
/// - with `allowed`, the stem is composed (NFC) first, so that u + U+0308
///   is ü, and every character that is not allowed goes or is transliterated.
/// Where a removal brings blanks together, one of them stays; blanks that
/// stood together before stay as they are.
void CleanStem(StringView stem, const StemRule& rule, String* out);

/// True when the cleaning leaves `stem` exactly as it is, told quickly for
/// the common stem: CleanStem gives it back, no blank or control stands at
/// either end to be trimmed, and it is none that needs the placeholder
/// under `style` (NeedsPlaceholderStem). False when unsure.
bool StemIsClean(StringView stem, const StemRule& rule, PathStyle style);

/// The same for a whole name, of a file or a folder, whose every unit lies in
/// U+0021..U+007F (as `DirEntry::plain` tells), told without finding its
/// stem: true when `StemIsClean` passes its stem wherever the extension
/// starts, under either style. False when unsure.
inline bool PlainNameIsClean(StringView name, const StemRule& rule) {
  // Not starting with a dot, the stem holds at least the first unit, so it is
  // neither empty, "." nor "..", and with no blank anywhere none stands at
  // either end of it. ASCII passes the rule where the data file allows it.
  if (name.empty() || name.front() == u'.') return false;
  if (rule.allowed == nullptr) return true;
  for (char16_t c : name)
    if (!rule.allowed->FindChar(c)) return false;
  return true;
}

}  // namespace fnclean
