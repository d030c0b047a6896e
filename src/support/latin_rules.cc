#include "support/latin_rules.h"

#include <algorithm>

#include "support/strings.h"
#include "support/unicode.h"

namespace fnclean {

namespace {

constexpr char32_t kEther = 0xFFFF;
constexpr uint8_t kUnbounded = 255;
constexpr size_t kMaxSegments = 4;

struct Segments {
  size_t start[kMaxSegments], end[kMaxSegments];
  size_t count = 0;
};

bool ElementHas(const TransformTables& t, const TransformElement& e, char32_t c) {
  return e.set == 0 ? e.value == c : TransformSetHas(t, e.set, c);
}

// An element that found nothing at the end of the text still matches where
// its class holds what lies beyond (U+FFFF).
bool MatchesBeyond(const TransformTables& t, const TransformElement& e, size_t found) {
  return found == 0 && e.min == 1 && e.set != 0 && TransformSetHas(t, e.set, kEther);
}

// Matches `count` elements from t.elements[first] at (*at) onward, up to
// `limit`; moves *at past them. Each element takes all it can, and gives
// none of it back.
bool MatchForward(const TransformTables& t, size_t first, size_t count, const std::u32string& text,
                  size_t* at, Segments* segments) {
  for (size_t k = 0; k < count; ++k) {
    const TransformElement& e = t.elements[first + k];
    const size_t start = *at;
    size_t found = 0;
    while ((e.max == kUnbounded || found < e.max) && *at < text.size() &&
           ElementHas(t, e, text[*at])) {
      ++*at;
      ++found;
    }
    if (found < e.min) {
      if (*at >= text.size() && MatchesBeyond(t, e, found)) continue;
      return false;
    }
    if (e.segment != 0 && segments != nullptr && segments->count < kMaxSegments) {
      segments->start[segments->count] = start;
      segments->end[segments->count++] = *at;
    }
  }
  return true;
}

// Matches the elements backwards from (*at), the last element first.
bool MatchBackward(const TransformTables& t, size_t first, size_t count, const std::u32string& text,
                   size_t at) {
  for (size_t k = count; k-- > 0;) {
    const TransformElement& e = t.elements[first + k];
    size_t found = 0;
    while ((e.max == kUnbounded || found < e.max) && at > 0 && ElementHas(t, e, text[at - 1])) {
      --at;
      ++found;
    }
    if (found < e.min) {
      if (at == 0 && MatchesBeyond(t, e, found)) continue;
      return false;
    }
  }
  return true;
}

const TransformCandidates* CandidatesOf(const TransformTables& t, const TransformPass& pass,
                                        char32_t c) {
  const auto list = t.candidates.subspan(pass.at, pass.count);
  auto it = std::upper_bound(list.begin(), list.end(), c,
                             [](char32_t x, const TransformCandidates& r) { return x < r.first; });
  if (it == list.begin()) return nullptr;
  --it;
  return c <= it->last ? &*it : nullptr;
}

// Tries the rules of `candidates` at text[at]; on a match replaces the key
// and gives the cursor's new place.
bool ApplyRule(const TransformTables& t, const TransformCandidates& candidates,
               std::u32string* text, size_t* at, std::u32string* out) {
  for (size_t i = 0; i < candidates.count; ++i) {
    const TransformRule& r = t.rules[t.rule_lists[candidates.at + i]];
    Segments segments;
    size_t end = *at;
    if (!MatchForward(t, r.key, r.key_count, *text, &end, &segments)) continue;
    size_t after = end;
    if (!MatchForward(t, r.after, r.after_count, *text, &after, nullptr)) continue;
    if (!MatchBackward(t, r.before, r.before_count, *text, *at)) continue;
    out->clear();
    size_t cursor = 0;
    for (size_t k = 0; k < r.out_count; ++k) {
      if (k == r.cursor) cursor = out->size();
      const char16_t c = t.output[r.out + k];
      if (c < kTransformSegment || c > kTransformSegment + kMaxSegments) {
        out->push_back(c);
      } else if (const size_t n = c - kTransformSegment; n >= 1 && n <= segments.count) {
        out->append(*text, segments.start[n - 1], segments.end[n - 1] - segments.start[n - 1]);
      }
    }
    if (r.cursor >= r.out_count) cursor = out->size();
    text->replace(*at, end - *at, *out);
    *at += cursor;
    return true;
  }
  return false;
}

void RunRules(const TransformTables& t, const TransformPass& pass, std::u32string* text) {
  std::u32string out;
  // A rule may leave the cursor where it was (q > |r) for the next to read
  // again; a rule set that would read on forever stops after a while.
  size_t budget = 64 * (text->size() + 4);
  for (size_t at = 0; at < text->size() && budget > 0; --budget) {
    const TransformCandidates* candidates = CandidatesOf(t, pass, (*text)[at]);
    if (candidates == nullptr || !ApplyRule(t, *candidates, text, &at, &out)) ++at;
  }
}

// True when every character of `text` lies below `bound`.
bool AllBelow(const std::u32string& text, char32_t bound) {
  for (const char32_t c : text)
    if (c >= bound) return false;
  return true;
}

void Decompose(const TransformTables& t, uint8_t kind, std::u32string* text) {
  if (AllBelow(*text, 0x00A0)) return;  // ASCII has no decomposition
  std::u32string out;
  for (const char32_t c : *text) {
    const auto it =
        std::lower_bound(t.decompositions.begin(), t.decompositions.end(), std::pair{c, kind},
                         [](const TransformDecomposition& d, std::pair<char32_t, uint8_t> key) {
                           return d.c < key.first || (d.c == key.first && d.kind < key.second);
                         });
    if (it != t.decompositions.end() && it->c == c && it->kind == kind)
      out.append(t.decomposition_pool.begin() + it->at,
                 t.decomposition_pool.begin() + it->at + it->length);
    else
      out.push_back(c);
  }
  text->swap(out);
}

void Compose(std::u32string* text) {
  // Below the first combining mark every character is its own NFC.
  if (AllBelow(*text, 0x0300)) return;
  String utf16, composed;
  for (const char32_t c : *text) AppendCodePoint(c, &utf16);
  if (IsPlainNfc(utf16)) return;
  ToNfc(utf16, &composed);
  text->clear();
  for (size_t i = 0; i < composed.size();) text->push_back(NextCodePoint(composed, &i));
}

}  // namespace

bool TransformSetHas(const TransformTables& t, uint16_t set, char32_t c) {
  const TransformSet& s = t.sets[set];
  const auto ranges = t.set_ranges.subspan(s.at, s.count);
  const auto it = std::upper_bound(ranges.begin(), ranges.end(), c,
                                   [](char32_t x, const TransformRange& r) { return x < r.first; });
  return it != ranges.begin() && c <= (it - 1)->last;
}

void RunTransform(const TransformTables& t, size_t first_pass, size_t pass_count,
                  std::u32string* text) {
  for (size_t p = first_pass; p < first_pass + pass_count; ++p) {
    const TransformPass& pass = t.passes[p];
    switch (static_cast<PassKind>(pass.kind)) {
      case PassKind::kRules:
        RunRules(t, pass, text);
        break;
      case PassKind::kNfc:
        Compose(text);
        break;
      case PassKind::kNfd:
      case PassKind::kNfkd:
        Decompose(t, pass.kind, text);
        break;
    }
  }
}

}  // namespace fnclean
