// A small engine for transform rules as CLDR writes them: passes of rules,
// each a key with the context before and after it, tried in order at each
// position of the text, the first that matches replacing its key; between
// them the text may be decomposed (NFD, NFKD) or composed (NFC). The
// tables come from tools/latin_rules.py.
#pragma once

#include <cstdint>
#include <span>
#include <string>

namespace fnclean {

/// A code point range of a character class.
struct TransformRange {
  char16_t first, last;
};

/// A character class: kTransformSetRanges[at..at+count).
struct TransformSet {
  uint16_t at, count;
};

/// One element of a key or a context: the character `value` (set 0) or a
/// member of class `set`, from `min` to `max` times (255: no limit), taken
/// as many times as it matches. `segment`: what it matched is the text of
/// the rule's next segment ($1, $2, ... in the output; numbered across the
/// context before, the key and the context after), the whole of it
/// (kSegmentAlone), its start or its end.
struct TransformElement {
  char16_t value;
  uint16_t set;
  uint8_t min, max, segment;
};

/// A rule: before{key}after > output, with the cursor's place in the
/// output (its length: after the output). Each part is `count` elements
/// from its index in TransformTables::elements (output: characters of
/// TransformTables::output; kTransformSegment + n stands for segment n).
struct TransformRule {
  uint16_t before, key, after, out;
  uint8_t before_count, key_count, after_count, out_count, cursor;
};

enum SegmentPart : uint8_t {
  kSegmentNone = 0,
  kSegmentAlone = 1,
  kSegmentFirst = 2,
  kSegmentLast = 3
};

/// A noncharacter, which no rule writes.
inline constexpr char16_t kTransformSegment = 0xFDD0;

/// The rules that may match at a character of [first, last]:
/// TransformTables::rule_lists[at..at+count), in the order they are tried.
struct TransformCandidates {
  char16_t first, last;
  uint16_t at, count;
};

enum class PassKind : uint8_t { kRules = 0, kNfd = 1, kNfc = 2, kNfkd = 3, kFilter = 4, kNfkc = 5 };

/// One pass: rules (candidates[at..at+count)), a normalization, or a
/// filter: the `count` passes after it run on each run of the characters
/// of class `at` by itself, as a transform with a filter of its own does
/// (their contexts still read the text around the run).
struct TransformPass {
  uint8_t kind;
  uint16_t at, count;
};

/// The decomposition of `c` by a pass of `kind`: pool[at..at+length)
/// (NFKC: its NFKD, composed after).
struct TransformDecomposition {
  char16_t c;
  uint8_t kind;
  uint16_t at;
  uint8_t length;
};

struct TransformTables {
  std::span<const TransformRange> set_ranges;
  std::span<const TransformSet> sets;  // set 0 is none
  std::span<const TransformElement> elements;
  std::span<const TransformRule> rules;
  std::span<const char16_t> output;
  std::span<const TransformCandidates> candidates;
  std::span<const uint16_t> rule_lists;
  std::span<const TransformPass> passes;
  std::span<const TransformDecomposition> decompositions;  // sorted by c, kind
  std::span<const char16_t> decomposition_pool;
};

/// True when class `set` holds `c`; a context beyond the text reads as
/// U+FFFF, which a class may hold (a word's start is [^[:L:]]).
bool TransformSetHas(const TransformTables& t, uint16_t set, char32_t c);

/// Runs passes [first_pass, first_pass + pass_count) of `t` over `text`.
/// A context looks no further than the text itself.
void RunTransform(const TransformTables& t, size_t first_pass, size_t pass_count,
                  std::u32string* text);

}  // namespace fnclean
