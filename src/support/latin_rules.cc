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

  void Add(size_t from, size_t to) {
    if (count == kMaxSegments) return;
    start[count] = from;
    end[count++] = to;
  }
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
                  size_t limit, size_t* at, Segments* segments) {
  size_t segment_start = *at;
  for (size_t k = 0; k < count; ++k) {
    const TransformElement& e = t.elements[first + k];
    const size_t start = *at;
    size_t found = 0;
    while ((e.max == kUnbounded || found < e.max) && *at < limit && ElementHas(t, e, text[*at])) {
      ++*at;
      ++found;
    }
    if (found < e.min) {
      if (*at >= limit && MatchesBeyond(t, e, found)) continue;
      return false;
    }
    if (e.segment == kSegmentAlone || e.segment == kSegmentFirst) segment_start = start;
    if (e.segment == kSegmentAlone || e.segment == kSegmentLast) segments->Add(segment_start, *at);
  }
  return true;
}

// Matches the elements backwards from (at), the last element first; adds
// their segments to `segments` in the order they stand.
bool MatchBackward(const TransformTables& t, size_t first, size_t count, const std::u32string& text,
                   size_t at, Segments* segments) {
  Segments last_first;
  size_t segment_end = at;
  for (size_t k = count; k-- > 0;) {
    const TransformElement& e = t.elements[first + k];
    const size_t end = at;
    size_t found = 0;
    while ((e.max == kUnbounded || found < e.max) && at > 0 && ElementHas(t, e, text[at - 1])) {
      --at;
      ++found;
    }
    if (found < e.min) {
      if (at == 0 && MatchesBeyond(t, e, found)) continue;
      return false;
    }
    if (e.segment == kSegmentAlone || e.segment == kSegmentLast) segment_end = end;
    if (e.segment == kSegmentAlone || e.segment == kSegmentFirst) last_first.Add(at, segment_end);
  }
  for (size_t n = last_first.count; n-- > 0;) segments->Add(last_first.start[n], last_first.end[n]);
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

// Tries the rules of `candidates` at text[at], the key within *limit; on a
// match replaces the key, moves *limit with it and gives the cursor's new
// place.
bool ApplyRule(const TransformTables& t, const TransformCandidates& candidates,
               std::u32string* text, size_t* at, size_t* limit, std::u32string* out) {
  for (size_t i = 0; i < candidates.count; ++i) {
    const TransformRule& r = t.rules[t.rule_lists[candidates.at + i]];
    Segments key_segments, segments;
    size_t end = *at;
    if (!MatchForward(t, r.key, r.key_count, *text, *limit, &end, &key_segments)) continue;
    size_t after = end;
    Segments after_segments;
    if (!MatchForward(t, r.after, r.after_count, *text, text->size(), &after, &after_segments))
      continue;
    // Segments are numbered from the context before on.
    if (!MatchBackward(t, r.before, r.before_count, *text, *at, &segments)) continue;
    for (size_t n = 0; n < key_segments.count; ++n)
      segments.Add(key_segments.start[n], key_segments.end[n]);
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
    *limit = *limit - (end - *at) + out->size();
    *at += cursor;
    return true;
  }
  return false;
}

void RunRules(const TransformTables& t, const TransformPass& pass, std::u32string* text,
              size_t start, size_t* limit) {
  std::u32string out;
  // A rule may leave the cursor where it was (q > |r) for the next to read
  // again; a rule set that would read on forever stops after a while.
  size_t budget = 64 * (*limit - start + 4);
  for (size_t at = start; at < *limit && budget > 0; --budget) {
    const TransformCandidates* candidates = CandidatesOf(t, pass, (*text)[at]);
    if (candidates == nullptr || !ApplyRule(t, *candidates, text, &at, limit, &out)) ++at;
  }
}

// True when every character of text[start, limit) lies below `bound`.
bool AllBelow(const std::u32string& text, size_t start, size_t limit, char32_t bound) {
  for (size_t i = start; i < limit; ++i)
    if (text[i] >= bound) return false;
  return true;
}

void Decompose(const TransformTables& t, uint8_t kind, std::u32string* text, size_t start,
               size_t* limit) {
  if (AllBelow(*text, start, *limit, 0x00A0)) return;  // ASCII has no decomposition
  std::u32string out;
  for (size_t i = start; i < *limit; ++i) {
    const char32_t c = (*text)[i];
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
  text->replace(start, *limit - start, out);
  *limit = start + out.size();
}

void Compose(std::u32string* text, size_t start, size_t* limit) {
  // Below the first combining mark every character is its own NFC.
  if (AllBelow(*text, start, *limit, 0x0300)) return;
  String utf16, composed;
  for (size_t i = start; i < *limit; ++i) AppendCodePoint((*text)[i], &utf16);
  if (IsPlainNfc(utf16)) return;
  ToNfc(utf16, &composed);
  std::u32string out;
  for (size_t i = 0; i < composed.size();) out.push_back(NextCodePoint(composed, &i));
  text->replace(start, *limit - start, out);
  *limit = start + out.size();
}

// Runs passes [first, first + count) over text[start, *limit), moving
// *limit with what they write; contexts read the whole text.
void RunPasses(const TransformTables& t, size_t first, size_t count, std::u32string* text,
               size_t start, size_t* limit) {
  for (size_t p = first; p < first + count; ++p) {
    const TransformPass& pass = t.passes[p];
    switch (static_cast<PassKind>(pass.kind)) {
      case PassKind::kRules:
        RunRules(t, pass, text, start, limit);
        break;
      case PassKind::kNfc:
        Compose(text, start, limit);
        break;
      case PassKind::kNfd:
      case PassKind::kNfkd:
        Decompose(t, pass.kind, text, start, limit);
        break;
      case PassKind::kNfkc:
        Decompose(t, pass.kind, text, start, limit);
        Compose(text, start, limit);
        break;
      case PassKind::kFilter:
        // Each run of the filter's characters by itself, left to right.
        for (size_t at = start; at < *limit;) {
          if (!TransformSetHas(t, pass.at, (*text)[at])) {
            ++at;
            continue;
          }
          size_t end = at;
          while (end < *limit && TransformSetHas(t, pass.at, (*text)[end])) ++end;
          const size_t before = end;
          RunPasses(t, p + 1, pass.count, text, at, &end);
          *limit = *limit - before + end;
          at = end;
        }
        p += pass.count;
        break;
    }
  }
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
  size_t limit = text->size();
  RunPasses(t, first_pass, pass_count, text, 0, &limit);
}

}  // namespace fnclean
