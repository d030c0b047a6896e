#include "app/naming/clean_stem.h"

#include "support/unicode.h"

namespace fnclean {

namespace {

// Builds the cleaned stem. A blank that would follow a blank only because
// something between them was removed is left out.
class StemWriter {
 public:
  StemWriter(const StemRule& rule, String* out) : rule_(rule), out_(*out) { out_.clear(); }

  void Put(char16_t c) {
    if (c == u' ' && removed_ && !out_.empty() && out_.back() == u' ') return;
    out_.push_back(c);
    removed_ = false;
  }
  void Put(StringView text) {
    for (char16_t c : text) Put(c);
  }
  void Remove() { removed_ = true; }

  // One cluster of the stem; `outside_bmp` when it holds a character
  // outside the Basic Multilingual Plane.
  void Cluster(StringView cluster, bool outside_bmp) {
    if (outside_bmp) {
      // The whole user-perceived character goes, unless each of its
      // characters has an allowed plain form (a mathematical 𝐀 is an A).
      if (!rule_.transliterate || !TransliterateAll(cluster)) Remove();
      return;
    }
    for (char16_t c : cluster) Character(c);
  }

  // One character inside the Basic Multilingual Plane, or a lone surrogate.
  void Character(char16_t c) {
    if (IsSurrogate(c)) {
      if (rule_.keep_escaped_bytes && c >= 0xDC80 && c <= 0xDCFF)
        Put(c);
      else
        Remove();
    } else if (rule_.allowed == nullptr || rule_.allowed->FindChar(c)) {
      Put(c);
    } else if (const StringView plain = AllowedPlainForm(c); !plain.empty()) {
      Put(plain);
    } else {
      Remove();
    }
  }

 private:
  // The plain form of `c` where transliteration is on and all of it is
  // allowed; empty otherwise. A path delimiter is never put into a name.
  StringView AllowedPlainForm(char32_t c) const {
    if (!rule_.transliterate || rule_.allowed == nullptr) return StringView();
    const StringView plain = PlainForm(c);
    for (char16_t p : plain)
      if (p == u'/' || p == u'\\' || !rule_.allowed->FindChar(p)) return StringView();
    return plain;
  }

  bool TransliterateAll(StringView cluster) {
    String& text = replacement_;
    text.clear();
    for (size_t i = 0; i < cluster.size();) {
      const char32_t c = NextCodePoint(cluster, &i);
      if (c < 0x10000 && !IsSurrogate(static_cast<char16_t>(c)) &&
          rule_.allowed->FindChar(static_cast<char16_t>(c))) {
        text.push_back(static_cast<char16_t>(c));
        continue;
      }
      const StringView plain = AllowedPlainForm(c);
      if (plain.empty()) return false;
      text.append(plain);
    }
    Put(text);
    return true;
  }

  const StemRule& rule_;
  String& out_;
  String replacement_;
  bool removed_ = false;  // something was removed since the last character put
};

// The common name to clean, printable ASCII and plain emoji outside the
// Basic Multilingual Plane, where every character is a cluster of its own
// and no cluster needs to be found: writes what the rule without allowed
// characters leaves of it. False, with `out` undefined, for any other text.
bool CleanPlainStem(StringView text, String* out_text) {
  String& out = *out_text;
  out.resize(text.size());
  size_t n = 0;
  bool removed = false;
  for (size_t i = 0; i < text.size(); ++i) {
    const char16_t c = text[i];
    if (c >= 0x20 && c < 0x7F) {
      // A blank that would only meet a blank because of a removal stays out.
      if (c == u' ' && removed && n > 0 && out[n - 1] == u' ') continue;
      out[n++] = c;
      removed = false;
      continue;
    }
    if (c < 0xD800 || c > 0xDBFF) return false;
    const size_t at = i;
    if (!IsPictograph(NextCodePoint(text, &i)) || i == at + 1) return false;
    --i;
    removed = true;
  }
  out.resize(n);
  return true;
}

}  // namespace

void CleanStem(StringView stem, const StemRule& rule, String* out) {
  String composed;
  StringView text = stem;
  if (rule.allowed != nullptr && !IsPlainNfc(stem)) {
    ToNfc(stem, &composed);
    text = composed;
  }
  if (rule.allowed == nullptr && CleanPlainStem(text, out)) return;
  StemWriter writer(rule, out);
  GraphemeBreaker breaker;
  size_t start = 0;
  bool outside_bmp = false;
  for (size_t i = 0; i < text.size();) {
    const size_t at = i;
    const char32_t c = NextCodePoint(text, &i);
    if (breaker.BreakBefore(c) && at > start) {
      writer.Cluster(text.substr(start, at - start), outside_bmp);
      start = at;
      outside_bmp = false;
    }
    outside_bmp |= c >= 0x10000;
  }
  if (start < text.size()) writer.Cluster(text.substr(start), outside_bmp);
}

}  // namespace fnclean
