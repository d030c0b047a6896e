#include "support/unicode.h"

#include <algorithm>
#include <array>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

namespace fnclean {

namespace {

struct CodeRange {
  char32_t first, last;
  uint8_t value;
};

struct Mapping {
  char32_t code;
  uint32_t at, length;
};

struct Composition {
  char32_t first, second, composite;
};

#include "support/unicode_data.inc"

enum Grapheme : uint8_t {
  kOther,
  kCR,
  kLF,
  kControl,
  kExtend,
  kZWJ,
  kRegional,
  kPrepend,
  kSpacingMark,
  kL,
  kV,
  kT,
  kLV,
  kLVT,
  kPictograph,
};

template <size_t N>
uint8_t RangeValue(const CodeRange (&ranges)[N], char32_t c) {
  const CodeRange* it = std::upper_bound(
      ranges, ranges + N, c, [](char32_t x, const CodeRange& r) { return x < r.first; });
  if (it == ranges) return 0;
  --it;
  return c <= it->last ? it->value : 0;
}

template <size_t N>
const Mapping* FindMapping(const Mapping (&mappings)[N], char32_t c) {
  const Mapping* it = std::lower_bound(mappings, mappings + N, c,
                                       [](const Mapping& m, char32_t x) { return m.code < x; });
  return it != mappings + N && it->code == c ? it : nullptr;
}

uint8_t GraphemeOf(char32_t c) {
  // Most names are ASCII: no search for them.
  if (c < 0x7F) return c >= 0x20 ? kOther : c == u'\r' ? kCR : c == u'\n' ? kLF : kControl;
  return RangeValue(kGraphemeRanges, c);
}

uint8_t CombiningClass(char32_t c) {
  return c < kNfcQuickBelow ? 0 : RangeValue(kCombiningClassRanges, c);
}

// Hangul syllables compose and decompose by arithmetic, not by table.
constexpr char32_t kSBase = 0xAC00, kLBase = 0x1100, kVBase = 0x1161, kTBase = 0x11A7;
constexpr char32_t kLCount = 19, kVCount = 21, kTCount = 28, kNCount = kVCount * kTCount;
constexpr char32_t kSCount = kLCount * kNCount;

void Decompose(char32_t c, std::u32string* out) {
  if (c >= kSBase && c < kSBase + kSCount) {
    const char32_t s = c - kSBase;
    out->push_back(kLBase + s / kNCount);
    out->push_back(kVBase + (s % kNCount) / kTCount);
    if (s % kTCount != 0) out->push_back(kTBase + s % kTCount);
    return;
  }
  const Mapping* m = c < kNfcQuickBelow ? nullptr : FindMapping(kDecompositions, c);
  if (m == nullptr) {
    out->push_back(c);
    return;
  }
  for (uint32_t i = 0; i < m->length; ++i) Decompose(kDecompositionPool[m->at + i], out);
}

// Canonical order: the marks between two starters sorted by class, stably.
void SortMarks(std::u32string* chars) {
  for (size_t i = 1; i < chars->size(); ++i) {
    const uint8_t cc = CombiningClass((*chars)[i]);
    if (cc == 0) continue;
    for (size_t j = i; j > 0 && CombiningClass((*chars)[j - 1]) > cc; --j)
      std::swap((*chars)[j], (*chars)[j - 1]);
  }
}

// The primary composite of `a` and `b`, or 0.
char32_t Compose(char32_t a, char32_t b) {
  if (a >= kLBase && a < kLBase + kLCount && b >= kVBase && b < kVBase + kVCount)
    return kSBase + ((a - kLBase) * kVCount + (b - kVBase)) * kTCount;
  if (a >= kSBase && a < kSBase + kSCount && (a - kSBase) % kTCount == 0 && b > kTBase &&
      b < kTBase + kTCount)
    return a + (b - kTBase);
  const Composition* end = kCompositions + std::size(kCompositions);
  const Composition* it =
      std::lower_bound(kCompositions, end, std::pair{a, b}, [](const Composition& x, auto key) {
        return x.first < key.first || (x.first == key.first && x.second < key.second);
      });
  return it != end && it->first == a && it->second == b ? it->composite : 0;
}

// True when `c` is the second character of a composite: one that may join
// the character before it.
bool ComposesWithBefore(char32_t c) {
  if ((c >= kVBase && c < kVBase + kVCount) || (c > kTBase && c < kTBase + kTCount)) return true;
  static const std::vector<char32_t> seconds = [] {
    std::vector<char32_t> all;
    for (const Composition& x : kCompositions) all.push_back(x.second);
    std::sort(all.begin(), all.end());
    all.erase(std::unique(all.begin(), all.end()), all.end());
    return all;
  }();
  return std::binary_search(seconds.begin(), seconds.end(), c);
}

// True when ToNfc gives `c` back wherever it stands. It has no combining
// class and composes with nothing before it; its decomposition starts with
// such a character too and composes back to `c`. Such a decomposition is
// walled in by starters that join nothing before them, so no mark of it is
// reordered past its ends and no composition reaches across them: a text of
// such characters is its own NFC, character by character.
bool StaysUnderNfc(char32_t c) {
  if (CombiningClass(c) != 0 || ComposesWithBefore(c)) return false;
  // A Hangul syllable falls apart into jamo that compose back to it, the
  // first of them a leading consonant, which joins nothing before it.
  if (c < kNfcQuickBelow || (c >= kSBase && c < kSBase + kSCount)) return true;
  if (FindMapping(kDecompositions, c) == nullptr) return true;
  std::u32string parts;
  Decompose(c, &parts);
  if (CombiningClass(parts[0]) != 0 || ComposesWithBefore(parts[0])) return false;
  String one, composed;
  AppendCodePoint(c, &one);
  ToNfc(one, &composed);
  return composed == one;
}

// StaysUnderNfc for every code point, worked out once from the few
// characters that can fail it: a bit for each unit of the Basic
// Multilingual Plane, ranges beyond it.
class NfcStable {
 public:
  NfcStable() {
    bits_.fill(~uint64_t{0});
    for (const CodeRange& r : kCombiningClassRanges)
      if (r.value != 0) Drop(r.first, r.last);
    for (const Composition& x : kCompositions) Drop(x.second, x.second);
    Drop(kVBase, kVBase + kVCount - 1);
    Drop(kTBase + 1, kTBase + kTCount - 1);
    for (const Mapping& m : kDecompositions)
      if (!StaysUnderNfc(m.code)) Drop(m.code, m.code);
    // Sorted and merged, so that the range before a code point is the only
    // one that can hold it.
    std::sort(beyond_.begin(), beyond_.end());
    std::vector<Range> merged;
    for (const Range& r : beyond_) {
      if (!merged.empty() && r.first <= merged.back().last + 1)
        merged.back().last = std::max(merged.back().last, r.last);
      else
        merged.push_back(r);
    }
    beyond_ = std::move(merged);
  }

  bool Holds(char32_t c) const {
    if (c < 0x10000) return (bits_[c >> 6] >> (c & 63) & 1) != 0;
    const auto it = std::upper_bound(beyond_.begin(), beyond_.end(), c,
                                     [](char32_t x, const Range& r) { return x < r.first; });
    return it == beyond_.begin() || c > std::prev(it)->last;
  }

 private:
  struct Range {
    char32_t first, last;
    bool operator<(const Range& o) const { return first < o.first; }
  };

  void Drop(char32_t first, char32_t last) {
    for (char32_t c = first; c <= last && c < 0x10000; ++c)
      bits_[c >> 6] &= ~(uint64_t{1} << (c & 63));
    if (last >= 0x10000) beyond_.push_back({std::max<char32_t>(first, 0x10000), last});
  }

  std::array<uint64_t, 0x10000 / 64> bits_;
  std::vector<Range> beyond_;  // code points beyond the plane that fail
};

}  // namespace

std::string_view UnicodeVersion() { return kUnicodeVersion; }

char32_t NextCodePoint(StringView text, size_t* at) {
  const char16_t c = text[(*at)++];
  if (c >= 0xD800 && c <= 0xDBFF && *at < text.size() && text[*at] >= 0xDC00 && text[*at] <= 0xDFFF)
    return 0x10000 + ((char32_t{c} - 0xD800) << 10) + (text[(*at)++] - 0xDC00);
  return c;
}

void AppendCodePoint(char32_t c, String* out) {
  if (c < 0x10000) {
    out->push_back(static_cast<char16_t>(c));
    return;
  }
  out->push_back(static_cast<char16_t>(0xD800 + ((c - 0x10000) >> 10)));
  out->push_back(static_cast<char16_t>(0xDC00 + ((c - 0x10000) & 0x3FF)));
}

bool GraphemeBreaker::BreakBefore(char32_t c) {
  const uint8_t p = GraphemeOf(c), prev = prev_;
  bool joined;
  if (prev == 0xFF) {
    joined = false;
  } else if (prev == kCR && p == kLF) {
    joined = true;
  } else if (prev == kControl || prev == kCR || prev == kLF || p == kControl || p == kCR ||
             p == kLF) {
    joined = false;
  } else if (prev == kL && (p == kL || p == kV || p == kLV || p == kLVT)) {
    joined = true;
  } else if ((prev == kLV || prev == kV) && (p == kV || p == kT)) {
    joined = true;
  } else if ((prev == kLVT || prev == kT) && p == kT) {
    joined = true;
  } else if (p == kExtend || p == kZWJ || p == kSpacingMark || prev == kPrepend) {
    joined = true;
  } else if (p == kPictograph && pictograph_zwj_) {
    joined = true;  // an emoji ZWJ sequence
  } else {
    joined = p == kRegional && prev == kRegional && odd_regional_;  // flags go in pairs
  }
  odd_regional_ = p == kRegional && !(prev == kRegional && odd_regional_);
  pictograph_zwj_ = p == kZWJ && pictograph_extend_;
  pictograph_extend_ = p == kPictograph || (p == kExtend && pictograph_extend_);
  prev_ = p;
  return !joined;
}

bool IsPictograph(char32_t c) { return RangeValue(kPictographRanges, c) != 0; }

bool IsEmojiPicture(StringView cluster) {
  for (size_t i = 0; i < cluster.size();) {
    const size_t at = i;
    const char32_t c = NextCodePoint(cluster, &i);
    if ((c == 0xFE0F && at > 0) ||
        (c >= kEmojiPresentationRanges[0].first && RangeValue(kEmojiPresentationRanges, c) != 0))
      return true;
  }
  return false;
}

bool IsEmojiPart(char32_t c) {
  return (c >= 0x1F3FB && c <= 0x1F3FF) || c == 0xFE0E || c == 0xFE0F || c == 0x200D ||
         c == 0x20E3 || (c >= 0xE0020 && c <= 0xE007F);
}

bool IsEmojiSequence(StringView cluster) {
  bool keycap_base = false;
  for (size_t i = 0; i < cluster.size();) {
    const size_t at = i;
    const char32_t c = NextCodePoint(cluster, &i);
    if (at == 0) {
      keycap_base = (c >= u'0' && c <= u'9') || c == u'#' || c == u'*';
    } else if (IsEmojiPart(c)) {
      if (c == 0x20E3 && keycap_base) return true;
      continue;
    }
    if (IsPictograph(c) || GraphemeOf(c) == kRegional ||
        (c >= kEmojiPresentationRanges[0].first && RangeValue(kEmojiPresentationRanges, c) != 0))
      return true;
  }
  return false;
}

bool IsPlainNfc(StringView text) {
  size_t i = 0;
  while (i < text.size() && text[i] < kNfcQuickBelow) ++i;
  if (i == text.size()) return true;
  static const NfcStable stable;
  while (i < text.size())
    if (!stable.Holds(NextCodePoint(text, &i))) return false;
  return true;
}

void ToNfc(StringView text, String* out) {
  out->clear();
  std::u32string chars;
  chars.reserve(text.size());
  for (size_t i = 0; i < text.size();) Decompose(NextCodePoint(text, &i), &chars);
  SortMarks(&chars);
  // Composition: each character joins the last starter where nothing
  // between them blocks it.
  size_t starter = 0, kept = 0;
  bool have_starter = false;
  int last_class = -1;
  for (size_t i = 0; i < chars.size(); ++i) {
    const char32_t c = chars[i];
    const uint8_t cc = CombiningClass(c);
    // A class of 0 last means the starter itself came last.
    if (have_starter && (last_class < cc || last_class == 0)) {
      if (const char32_t composite = Compose(chars[starter], c)) {
        chars[starter] = composite;
        continue;
      }
    }
    if (cc == 0) {
      starter = kept;
      have_starter = true;
      last_class = 0;
    } else {
      last_class = cc;
    }
    chars[kept++] = c;
  }
  chars.resize(kept);
  for (char32_t c : chars) AppendCodePoint(c, out);
}

namespace {

// Decompose for every code point: a letter below kNfcQuickBelow (À, é),
// which NFC keeps as it is, falls apart here too.
void DecomposeFully(char32_t c, std::u32string* out) {
  const Mapping* m = c < kDecompositions[0].code ? nullptr : FindMapping(kDecompositions, c);
  if (m == nullptr) {
    Decompose(c, out);
    return;
  }
  for (uint32_t i = 0; i < m->length; ++i) DecomposeFully(kDecompositionPool[m->at + i], out);
}

}  // namespace

void ToNfd(StringView text, String* out) {
  out->clear();
  std::u32string chars;
  chars.reserve(text.size());
  for (size_t i = 0; i < text.size();) DecomposeFully(NextCodePoint(text, &i), &chars);
  SortMarks(&chars);
  for (char32_t c : chars) AppendCodePoint(c, out);
}

StringView PlainForm(char32_t c) {
  const Mapping* m = FindMapping(kPlainForms, c);
  return m == nullptr ? StringView() : StringView(kPlainPool + m->at, m->length);
}

bool IsCapitalWithLongPlainForm(char32_t c) {
  return std::binary_search(std::begin(kCapitalPlainForms), std::end(kCapitalPlainForms), c);
}

}  // namespace fnclean
