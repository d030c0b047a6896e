#include "support/unicode_case.h"

#include <algorithm>
#include <cstdint>
#include <iterator>

#include "support/unicode.h"

namespace fnclean {

namespace {

struct CaseRun {
  char32_t first, last;
  int32_t delta;
  uint8_t step;
};

struct Mapping {
  char32_t code;
  uint32_t at, length;
};

#include "support/unicode_case.inc"

// `c` moved by the run that holds it; `c` itself where none does.
template <size_t N>
char32_t Moved(const CaseRun (&runs)[N], char32_t c) {
  const CaseRun* it =
      std::upper_bound(runs, runs + N, c, [](char32_t x, const CaseRun& r) { return x < r.first; });
  if (it == runs) return c;
  --it;
  if (c > it->last || (c - it->first) % it->step != 0) return c;
  return static_cast<char32_t>(static_cast<int64_t>(c) + it->delta);
}

bool IsAscii(StringView text) {
  return std::all_of(text.begin(), text.end(), [](char16_t c) { return c < 0x80; });
}

}  // namespace

char16_t UpperCaseUnit(char16_t c) {
  // Most names are ASCII: no search for them.
  if (c < 0x80) return c >= u'a' && c <= u'z' ? static_cast<char16_t>(c - 0x20) : c;
  return static_cast<char16_t>(Moved(kUpperCaseRuns, c));
}

void ToUpperCaseUnits(String* text) {
  for (char16_t& c : *text) c = UpperCaseUnit(c);
}

void AppendCaseFolding(char32_t c, String* out) {
  const Mapping* end = kFullFolds + std::size(kFullFolds);
  const Mapping* it =
      std::lower_bound(kFullFolds, end, c, [](const Mapping& m, char32_t x) { return m.code < x; });
  if (it != end && it->code == c) {
    for (uint32_t i = 0; i < it->length; ++i) AppendCodePoint(kFullFoldPool[it->at + i], out);
    return;
  }
  AppendCodePoint(Moved(kFoldRuns, c), out);
}

void ToCaselessForm(StringView text, String* out) {
  out->clear();
  // ASCII has no decomposition, and its capitals fold to its small letters.
  if (IsAscii(text)) {
    for (const char16_t c : text)
      out->push_back(c >= u'A' && c <= u'Z' ? static_cast<char16_t>(c + 0x20) : c);
    return;
  }
  // A folding may give characters that decompose, or a mark that must be
  // ordered anew (U+0345 folds to a letter): the result is decomposed again.
  String nfd, folded;
  ToNfd(text, &nfd);
  folded.reserve(nfd.size());
  for (size_t i = 0; i < nfd.size();) AppendCaseFolding(NextCodePoint(nfd, &i), &folded);
  ToNfd(folded, out);
}

}  // namespace fnclean
