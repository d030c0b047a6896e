#include "app/naming/clean_stem.h"

#include <cstdint>
#include <cstring>

#include "support/latin.h"
#include "support/unicode.h"

namespace fnclean {

namespace {

bool IsSmallAscii(char16_t c) { return c >= u'a' && c <= u'z'; }

// Builds the cleaned stem. A blank that would follow a blank only because
// something between them was removed is left out.
class StemWriter {
 public:
  StemWriter(StringView text, const StemRule& rule, String* out)
      : text_(text), rule_(rule), out_(*out) {
    out_.clear();
  }

  void Put(char16_t c) {
    if (c == u' ' && removed_ && !out_.empty() && out_.back() == u' ') return;
    out_.push_back(c);
    removed_ = false;
  }
  void Put(StringView text) {
    for (char16_t c : text) Put(c);
  }
  void Remove() { removed_ = true; }

  // The cluster text_[start..end); `outside_bmp` when it holds a character
  // outside the Basic Multilingual Plane.
  void Cluster(size_t start, size_t end, bool outside_bmp) {
    if (end - start > 1 && StrayEmojiParts(start, end)) return;
    const StringView cluster = text_.substr(start, end - start);
    if (outside_bmp) {
      // The whole user-perceived character goes, unless each of its
      // characters has an allowed plain form (a mathematical 𝐀 is an A).
      if (!rule_.transliterate || !TransliterateAll(cluster)) Remove();
      return;
    }
    if (rule_.all_emoji && IsEmojiPicture(cluster)) {
      Remove();
      return;
    }
    // A transcription may have read on into this cluster (きょ, เท).
    size_t i = start > next_ ? start : next_;
    while (i < end) i = Character(i);
    next_ = i;
  }

 private:
  // The cluster text_[start..end) where it is no emoji but carries emoji
  // parts that the rule removes by themselves (PartGoes): Hand🏽 is Hand.
  // The rest of it is taken as a cluster of its own. False, with nothing
  // written, for any other cluster.
  bool StrayEmojiParts(size_t start, size_t end) {
    const StringView cluster = text_.substr(start, end - start);
    bool parts_go = false, rest_outside_bmp = false;
    size_t i = 0;
    NextCodePoint(cluster, &i);
    rest_outside_bmp = i > 1;
    while (i < cluster.size()) {
      const char32_t c = NextCodePoint(cluster, &i);
      if (PartGoes(c))
        parts_go = true;
      else
        rest_outside_bmp |= c >= 0x10000;
    }
    if (!parts_go || IsEmojiSequence(cluster)) return false;
    if (rest_outside_bmp) {
      String& rest = rest_;
      rest.clear();
      for (i = 0; i < cluster.size();) {
        const size_t at = i;
        const char32_t c = NextCodePoint(cluster, &i);
        if (at == 0 || !PartGoes(c)) AppendCodePoint(c, &rest);
      }
      if (!rule_.transliterate || !TransliterateAll(rest)) Remove();
      Remove();  // the parts
      return true;
    }
    // Inside the plane, and no picture once the selectors are gone: the
    // characters one by one, where a transcription may read on.
    for (i = start > next_ ? start : next_; i < end;) {
      size_t after = i;
      if (i > start && PartGoes(NextCodePoint(text_, &after))) {
        Remove();
        i = after;
      } else {
        i = Character(i);
      }
    }
    next_ = i;
    return true;
  }

  // True for an emoji part (IsEmojiPart) that the rule removes where it
  // stands alone after a character that is no emoji: one outside the Basic
  // Multilingual Plane, and with `all_emoji` the emoji selector, which would
  // make a picture of that character. The other selector, the joiner and
  // the keycap change nothing there and stay as other marks do.
  bool PartGoes(char32_t c) const {
    return IsEmojiPart(c) && (c >= 0x10000 || (c == 0xFE0F && rule_.all_emoji));
  }

  // The character at text_[i], inside the Basic Multilingual Plane or a
  // lone surrogate; gives the position after what it wrote.
  size_t Character(size_t i) {
    const char16_t c = text_[i];
    if (IsSurrogate(c)) {
      if (rule_.keep_escaped_bytes && c >= 0xDC80 && c <= 0xDCFF)
        Put(c);
      else
        Remove();
    } else if (rule_.allowed == nullptr || rule_.allowed->FindChar(c)) {
      Put(c);
    } else if (const size_t length = Transcribe(i)) {
      return i + length;
    } else {
      Remove();
    }
    return i + 1;
  }

  // Writes the transcription of text_[at...] where transliteration is on
  // and all of it is allowed; gives how many code units it stands for, 0
  // for none. Two characters read together that are not allowed are tried
  // one by one.
  size_t Transcribe(size_t at) {
    if (!rule_.transliterate) return 0;
    // A word read together stops before a letter that is allowed as it is.
    size_t run_end = at + 1;
    while (run_end < text_.size() && !rule_.allowed->FindChar(text_[run_end])) ++run_end;
    for (const bool in_context : {true, false}) {
      String& text = replacement_;
      text.clear();
      LatinForm form = AppendLatinForm(text_, at, in_context, &text, rule_.language, run_end);
      if (form.length == 0) {
        const char32_t c = text_[at];
        text.assign(PlainForm(c));
        if (text.empty()) return 0;
        form = {1, IsCapitalWithLongPlainForm(c)};
      }
      if (!AllAllowed(text)) {
        // A word read in context keeps the letters that are allowed (the
        // ' of a soft sign goes): read letter by letter it would lose its
        // context (Delfin, not Dyelfin).
        if (!in_context || form.length < 2) continue;
        KeepAllowed(&text);
      }
      // Þór is Thor: one capital before a small letter.
      if (form.capital && text.size() > 1 && SmallLetterAt(at + form.length))
        for (size_t k = 1; k < text.size(); ++k)
          if (text[k] >= u'A' && text[k] <= u'Z') text[k] = static_cast<char16_t>(text[k] + 32);
      Put(text);
      return form.length;
    }
    return 0;
  }

  // True for a small letter at text_[at]: one that is, or is written as,
  // a small Latin letter (a, ä, у, ό).
  bool SmallLetterAt(size_t at) {
    if (at >= text_.size()) return false;
    const char16_t c = text_[at];
    if (c < 0x80) return IsSmallAscii(c);
    String& latin = lookahead_;
    latin.clear();
    if (AppendLatinForm(text_, at, false, &latin, rule_.language).length == 0)
      latin.assign(PlainForm(c));
    return !latin.empty() && IsSmallAscii(latin[0]);
  }

  // True when each character of a replacement is allowed; a path delimiter
  // is never put into a name.
  bool AllAllowed(StringView text) const {
    for (char16_t p : text)
      if (p == u'/' || p == u'\\' || !rule_.allowed->FindChar(p)) return false;
    return true;
  }

  void KeepAllowed(String* text) const {
    size_t n = 0;
    for (const char16_t p : *text)
      if (AllAllowed(StringView(&p, 1))) (*text)[n++] = p;
    text->resize(n);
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
      const StringView plain = PlainForm(c);
      if (plain.empty() || !AllAllowed(plain)) return false;
      text.append(plain);
    }
    Put(text);
    return true;
  }

  StringView text_;
  const StemRule& rule_;
  String& out_;
  String replacement_, lookahead_, rest_;
  size_t next_ = 0;       // what lies before is written
  bool removed_ = false;  // something was removed since the last character put
};

// The common name to clean, printable ASCII and plain emoji outside the
// Basic Multilingual Plane, where every character is a cluster of its own
// and no cluster needs to be found: writes what `rule` leaves of it. With
// allowed characters only where each ASCII character of it is allowed (so
// that none is transliterated), and, with transliteration, no emoji of it
// has a plain form (so that each goes, as it does without). False, with
// `out` undefined, for any other text.
bool CleanPlainStem(StringView text, const StemRule& rule, String* out_text) {
  String& out = *out_text;
  out.resize(text.size());
  size_t n = 0;
  bool removed = false;
  for (size_t i = 0; i < text.size(); ++i) {
    const char16_t c = text[i];
    if (c >= 0x20 && c < 0x7F) {
      if (rule.allowed != nullptr && !rule.allowed->FindChar(c)) return false;
      // A blank that would only meet a blank because of a removal stays out.
      if (c == u' ' && removed && n > 0 && out[n - 1] == u' ') continue;
      out[n++] = c;
      removed = false;
      continue;
    }
    if (c < 0xD800 || c > 0xDBFF) return false;
    const size_t at = i;
    const char32_t emoji = NextCodePoint(text, &i);
    if (!IsPictograph(emoji) || i == at + 1) return false;
    if (rule.transliterate && !PlainForm(emoji).empty()) return false;
    --i;
    removed = true;
  }
  out.resize(n);
  return true;
}

// True when each code unit of `text` is ASCII. Most stems are short: four
// units at a time, with no loop that only pays off on long text.
bool IsAscii(StringView text) {
  uint64_t seen = 0;
  size_t i = 0;
  for (; i + 4 <= text.size(); i += 4) {
    uint64_t units;
    std::memcpy(&units, text.data() + i, sizeof units);
    seen |= units;
  }
  for (; i < text.size(); ++i) seen |= text[i];
  return (seen & 0xFF80FF80FF80FF80u) == 0;
}

// True when `text` holds no surrogate, looked at without a branch per unit.
bool NoSurrogate(StringView text) {
  unsigned surrogates = 0;
  for (char16_t c : text) surrogates |= static_cast<unsigned>((c & 0xF800) == 0xD800);
  return surrogates == 0;
}

// True when `text` holds no character outside the Basic Multilingual Plane
// (no high surrogate, paired or not).
bool InsideBmp(StringView text) {
  unsigned high = 0;
  for (char16_t c : text) high |= static_cast<unsigned>(c >= 0xD800 && c <= 0xDBFF);
  return high == 0;
}

}  // namespace

void CleanStem(StringView stem, const StemRule& rule, String* out) {
  String composed;
  StringView text = stem;
  if (rule.allowed != nullptr && !IsPlainNfc(stem)) {
    ToNfc(stem, &composed);
    text = composed;
  }
  if (CleanPlainStem(text, rule, out)) return;
  StemWriter writer(text, rule, out);
  if (!rule.all_emoji && InsideBmp(text)) {
    // Every cluster of such a text goes character by character, and a
    // transcription reads on across clusters anyway: taken as one cluster,
    // the text comes out the same, and no cluster needs to be found.
    writer.Cluster(0, text.size(), false);
    return;
  }
  GraphemeBreaker breaker;
  size_t start = 0;
  bool outside_bmp = false;
  for (size_t i = 0; i < text.size();) {
    const size_t at = i;
    const char32_t c = NextCodePoint(text, &i);
    if (breaker.BreakBefore(c) && at > start) {
      writer.Cluster(start, at, outside_bmp);
      start = at;
      outside_bmp = false;
    }
    outside_bmp |= c >= 0x10000;
  }
  if (start < text.size()) writer.Cluster(start, text.size(), outside_bmp);
}

bool StemIsClean(StringView stem, const StemRule& rule, PathStyle style) {
  if (stem.empty() || stem.front() <= 0x20 || stem.back() <= 0x20) return false;
  if (stem.front() == u'.' && NeedsPlaceholderStem(stem, style)) return false;
  const bool ascii = IsAscii(stem);
  // Without allowed characters only a lone surrogate and a cluster with a
  // pair go; an emoji inside the Basic Multilingual Plane goes with
  // `all_emoji`, which only its cluster tells.
  if (!ascii && (rule.all_emoji || !NoSurrogate(stem))) return false;
  if (rule.allowed == nullptr) return true;
  // A stem in NFC without a surrogate goes through StemWriter character by
  // character (CleanPlainStem, the text as one cluster, or, with
  // `all_emoji`, ASCII clusters, none of which shows as a picture); where
  // each character is allowed, each is put as it is.
  for (char16_t c : stem)
    if (!rule.allowed->FindChar(c)) return false;
  return ascii || IsPlainNfc(stem);
}

}  // namespace fnclean
