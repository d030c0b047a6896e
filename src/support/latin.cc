#include "support/latin.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <iterator>

#include "support/latin_rules.h"
#include "support/unicode.h"

namespace fnclean {

namespace {

struct LatinEntry {
  uint16_t at;
  uint8_t length, flags;
};

struct LatinBlock {
  char16_t first, last;
  uint16_t at;
};

struct LatinPair {
  char16_t first, second;
  uint16_t entry;
};

struct LatinTransform {
  const char* language;
  uint16_t filter, start, pass, pass_count;
};

struct LatinTransformStart {
  char16_t first, last;
  uint8_t transform;
};

struct JapaneseSpan {
  uint16_t at;
  uint8_t length;
};

struct JapaneseReading {
  char16_t c;
  uint16_t reading;
};

#include "support/latin_data.inc"

constexpr TransformTables kTransformTables{kTransformSetRanges,      kTransformSets,
                                           kTransformElements,       kTransformRules,
                                           kTransformOutput,         kTransformCandidates,
                                           kTransformRuleLists,      kTransformPasses,
                                           kTransformDecompositions, kTransformDecompositionPool};

enum Flags : uint8_t { kCapital = 1, kInherent = 2, kVowelSign = 4 };

// Hangul syllables are their conjoining letters, by arithmetic.
constexpr char32_t kSBase = 0xAC00, kLBase = 0x1100, kVBase = 0x1161, kTBase = 0x11A7;
constexpr char32_t kTCount = 28, kNCount = 21 * kTCount, kSCount = 19 * kNCount;

// The entry of `c`, or 0.
uint16_t EntryOf(char32_t c) {
  if (c < kLatinBlocks[0].first || c > 0xFFFF) return 0;
  const LatinBlock* end = std::end(kLatinBlocks);
  const LatinBlock* it =
      std::upper_bound(std::begin(kLatinBlocks), end, c,
                       [](char32_t x, const LatinBlock& b) { return x < b.first; });
  --it;
  return c <= it->last ? kLatinIndex[it->at + (c - it->first)] : 0;
}

uint16_t PairOf(char32_t a, char32_t b) {
  // Few characters start a pair: a bit for each unit tells, where the search
  // would cost a dozen steps for every character transcribed.
  static const std::array<uint64_t, 0x10000 / 64> starts = [] {
    std::array<uint64_t, 0x10000 / 64> bits{};
    for (const LatinPair& p : kLatinPairs) bits[p.first >> 6] |= uint64_t{1} << (p.first & 63);
    return bits;
  }();
  if (a > 0xFFFF || (starts[a >> 6] >> (a & 63) & 1) == 0) return 0;
  const LatinPair* end = std::end(kLatinPairs);
  const LatinPair* it = std::lower_bound(
      std::begin(kLatinPairs), end, std::pair{a, b}, [](const LatinPair& p, auto key) {
        return p.first < key.first || (p.first == key.first && p.second < key.second);
      });
  return it != end && it->first == a && it->second == b ? it->entry : 0;
}

void Append(const LatinEntry& e, size_t drop_last, String* out) {
  for (size_t i = 0; i + drop_last < e.length; ++i) out->push_back(kLatinPool[e.at + i]);
}

// The code point at `at`, or 0 at the end of `text`.
char32_t PeekCodePoint(StringView text, size_t at) {
  return at < text.size() ? NextCodePoint(text, &at) : 0;
}

bool Among(char32_t c, std::u32string_view letters) {
  return letters.find(c) != std::u32string_view::npos;
}

// The language of a name in Cyrillic letters, told by the letters only one
// of them has: Belarusian ў, Ukrainian є ї, Serbian ђ ћ, Macedonian ѓ ѕ ќ,
// the old Bulgarian ѣ ѫ. Ukrainian and Belarusian share і and ґ, and a
// soft sign after ц, which Russian never writes (Донецьк, грецька), where
// ы э ё are Belarusian; Serbian and Macedonian share ј љ њ џ. Russian
// where nothing tells.
std::string_view CyrillicLanguage(StringView text) {
  bool uk_or_be = false, not_uk = false, sr_or_mk = false;
  char32_t c = 0;
  for (size_t i = 0; i < text.size();) {
    const char32_t before = c;
    c = NextCodePoint(text, &i);
    if (c < 0x0400 || c > 0x04FF) continue;
    if (c >= 0x0410 && c <= 0x044F) {  // the letters of Russian
      not_uk |= Among(c, U"ыЫэЭ");
      uk_or_be |= Among(c, U"ьЬ") && Among(before, U"цЦ");
      continue;
    }
    if (Among(c, U"ўЎ")) return "be";
    if (Among(c, U"єЄїЇ")) return "uk";
    if (Among(c, U"ђЂћЋ")) return "sr";
    if (Among(c, U"ѓЃѕЅќЌ")) return "mk";
    if (Among(c, U"ѣѢѫѪ")) return "bg";
    uk_or_be |= Among(c, U"іІґҐ");
    not_uk |= Among(c, U"ыЫэЭёЁ");
    sr_or_mk |= Among(c, U"јЈљЉњЊџЏ");
  }
  if (uk_or_be) return not_uk ? "be" : "uk";
  return sr_or_mk ? "sr" : "ru";
}

// Persian writes letters Arabic has not (پ چ ژ گ) and its own kaf and yeh.
std::string_view ArabicLanguage(StringView text) {
  for (const char16_t c : text)
    if (Among(c, U"\u067E\u0686\u0698\u06AF\u06A9\u06CC")) return "fa";
  return "ar";
}

const LatinTransform* TransformOf(std::string_view language) {
  for (const LatinTransform& t : kLatinTransforms)
    if (language == t.language) return &t;
  return nullptr;
}

// The transform that writes `c` in the name `text`, or none: the one of
// `language` or of the name's language where a script has several.
const LatinTransform* TransformFor(StringView text, char32_t c, std::string_view language) {
  if (c < 0x80 || c > 0xFFFF) return nullptr;
  const LatinTransformStart* end = std::end(kLatinTransformStarts);
  const LatinTransformStart* it =
      std::upper_bound(std::begin(kLatinTransformStarts), end, c,
                       [](char32_t x, const LatinTransformStart& s) { return x < s.first; });
  if (it == std::begin(kLatinTransformStarts) || c > (--it)->last) return nullptr;
  const LatinTransform* first = &kLatinTransforms[it->transform];
  const LatinTransform* told = language.empty() ? nullptr : TransformOf(language);
  if (told != nullptr && TransformSetHas(kTransformTables, told->start, c)) return told;
  told = nullptr;
  if (c >= 0x0400 && c <= 0x052F)
    told = TransformOf(CyrillicLanguage(text));
  else if (c >= 0x0600 && c <= 0x06FF)
    told = TransformOf(ArabicLanguage(text));
  return told != nullptr && TransformSetHas(kTransformTables, told->start, c) ? told : first;
}

bool IsKana(char32_t c) { return (c >= 0x3041 && c <= 0x309F) || (c >= 0x30A1 && c <= 0x30FA); }

// Japanese, which the kanji readings stand for among the languages.
constexpr std::string_view kJapanese = "ja";

// The Japanese reading of the kanji `c` where `text` holds kana or the
// language is Japanese: a name with kana is Japanese, and its kanji are not
// read as Mandarin. Empty for none.
std::string_view JapaneseReadingOf(StringView text, char32_t c, std::string_view language) {
  const JapaneseReading* end = std::end(kJapaneseReadings);
  const JapaneseReading* it =
      std::lower_bound(std::begin(kJapaneseReadings), end, c,
                       [](const JapaneseReading& r, char32_t x) { return r.c < x; });
  if (it == end || it->c != c) return {};
  const JapaneseSpan& span = kJapaneseSpans[it->reading];
  const std::string_view reading(kJapanesePool + span.at, span.length);
  if (language == kJapanese) return reading;
  for (size_t i = 0; i < text.size();)
    if (IsKana(NextCodePoint(text, &i))) return reading;
  return {};
}

}  // namespace

std::string_view LatinVersion() { return kLatinVersion; }

std::string_view LatinLanguage(StringView code) {
  for (const LatinTransform& t : kLatinTransforms) {
    const std::string_view name = t.language;
    if (code.size() != name.size()) continue;
    bool same = true;
    for (size_t i = 0; i < name.size(); ++i) same &= (code[i] | 0x20) == name[i];
    if (same) return name;
  }
  return {};
}

String LatinLanguages() {
  String list;
  for (const LatinTransform& t : kLatinTransforms) {
    if (!list.empty()) list += u' ';
    for (const char* p = t.language; *p != 0; ++p) list += static_cast<char16_t>(*p);
  }
  return list;
}

LatinForm AppendLatinForm(StringView text, size_t at, bool in_context, String* out,
                          std::string_view language, size_t run_end) {
  size_t i = at;
  const char32_t c = NextCodePoint(text, &i);
  if (const LatinTransform* t = TransformFor(text, c, language)) {
    // The run of characters the transform reads, in context: a word.
    std::u32string run(1, c);
    while (in_context && i < text.size() && i < run_end && text[i] >= 0x80 &&
           TransformSetHas(kTransformTables, t->filter, text[i]))
      run.push_back(text[i++]);
    const bool single = run.size() == 1;
    const size_t start = out->size();
    RunTransform(kTransformTables, t->pass, t->pass_count, &run);
    // What the transform leaves as it is (a Hebrew letter without its
    // points) takes the single transcription of the table.
    for (const char32_t latin : run) {
      const uint16_t entry = latin < 0x80 ? 0 : EntryOf(latin);
      if (entry != 0)
        Append(kLatinEntries[entry], 0, out);
      else
        AppendCodePoint(latin, out);
    }
    // A letter read alone that stands for several capitals (Щ SHCH) is one
    // capital before a small letter, as the transform would read it there.
    bool capitals = single && out->size() > start + 1;
    for (size_t k = start; capitals && k < out->size(); ++k)
      capitals = (*out)[k] >= u'A' && (*out)[k] <= u'Z';
    return {i - at, capitals};
  }
  if (c >= kSBase && c < kSBase + kSCount) {
    const char32_t s = c - kSBase;
    const size_t start = out->size();
    Append(kLatinEntries[EntryOf(kLBase + s / kNCount)], 0, out);
    Append(kLatinEntries[EntryOf(kVBase + s % kNCount / kTCount)], 0, out);
    if (s % kTCount != 0) Append(kLatinEntries[EntryOf(kTBase + s % kTCount)], 0, out);
    // A Hangul word starts with a capital, as a name in Latin letters does
    // (서울 Seoul); its syllables stay together.
    const bool word_start = at == 0 || text[at - 1] < kSBase || text[at - 1] >= kSBase + kSCount;
    if (word_start && out->size() > start && (*out)[start] >= u'a' && (*out)[start] <= u'z')
      (*out)[start] = static_cast<char16_t>((*out)[start] - 32);
    return {i - at, false};
  }
  if (const std::string_view reading = JapaneseReadingOf(text, c, language); !reading.empty()) {
    for (const char letter : reading) out->push_back(static_cast<char16_t>(letter));
    return {i - at, false};
  }
  uint16_t entry = EntryOf(c);
  if (entry == 0) return {};
  if (in_context && i < text.size()) {
    size_t after = i;
    if (const uint16_t pair = PairOf(c, NextCodePoint(text, &after))) {
      entry = pair;
      i = after;
    }
  }
  const LatinEntry& e = kLatinEntries[entry];
  const bool before_sign = in_context && (e.flags & kInherent) != 0 &&
                           (kLatinEntries[EntryOf(PeekCodePoint(text, i))].flags & kVowelSign) != 0;
  Append(e, before_sign ? 1 : 0, out);
  return {i - at, (e.flags & kCapital) != 0};
}

}  // namespace fnclean
