#include "support/latin.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <iterator>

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

#include "support/latin_data.inc"

enum Flags : uint8_t { kCapital = 1, kInherent = 2, kVowelSign = 4, kDoubles = 8 };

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

}  // namespace

std::string_view LatinVersion() { return kLatinVersion; }

LatinForm AppendLatinForm(StringView text, size_t at, bool in_context, String* out) {
  size_t i = at;
  const char32_t c = NextCodePoint(text, &i);
  if (c >= kSBase && c < kSBase + kSCount) {
    const char32_t s = c - kSBase;
    Append(kLatinEntries[EntryOf(kLBase + s / kNCount)], 0, out);
    Append(kLatinEntries[EntryOf(kVBase + s % kNCount / kTCount)], 0, out);
    if (s % kTCount != 0) Append(kLatinEntries[EntryOf(kTBase + s % kTCount)], 0, out);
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
  if (in_context && (e.flags & kDoubles) != 0 && i < text.size()) {
    // The consonant that follows, doubled; "ch" is doubled as "tch".
    String next;
    AppendLatinForm(text, i, true, &next);
    const std::string_view doubled = kDoubledLetters;
    if (!next.empty() && next[0] < 0x80 &&
        doubled.find(static_cast<char>(next[0])) != std::string_view::npos) {
      out->push_back(next.size() > 1 && next[0] == u'c' && next[1] == u'h' ? u't' : next[0]);
      return {i - at, false};
    }
  }
  const bool before_sign = in_context && (e.flags & kInherent) != 0 &&
                           (kLatinEntries[EntryOf(PeekCodePoint(text, i))].flags & kVowelSign) != 0;
  Append(e, before_sign ? 1 : 0, out);
  return {i - at, (e.flags & kCapital) != 0};
}

}  // namespace fnclean
