// The cleaning rule on arbitrary stems (UTF-16 code units, lone surrogates
// included), with and without allowed characters and transliteration (the
// language told from the name, or given), and the reading of their bytes
// that are not UTF-8 in a double-byte code page.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "app/naming/clean_stem.h"
#include "fakes.h"
#include "support/unicode.h"
#include "system/code_page.h"

namespace {

using fnclean::String;

// True when `text` holds a character outside the Basic Multilingual Plane.
bool HoldsPair(const String& text) {
  for (size_t i = 0; i + 1 < text.size(); ++i)
    if (text[i] >= 0xD800 && text[i] <= 0xDBFF && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF)
      return true;
  return false;
}

// Latin-1 above 0x9F, and lead bytes 0x81..0x84 whose trails are any byte
// from 0x40 (ASCII among them).
const fnclean::FakeCodePage& DoubleBytePage() {
  static const fnclean::FakeCodePage page = [] {
    fnclean::FakeCodePage p = fnclean::FakeLatin1();
    p.singles[0xAF] = u'/';
    for (int lead = 0x81; lead <= 0x84; ++lead)
      for (int trail = 0x40; trail <= 0xFF; ++trail)
        p.pairs[{static_cast<unsigned char>(lead), static_cast<unsigned char>(trail)}] =
            static_cast<char16_t>(0x4E00 + lead * 0x100 + trail);
    return p;
  }();
  return page;
}

size_t CountOf(const String& text, char16_t c) {
  size_t n = 0;
  for (char16_t u : text) n += u == c;
  return n;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace fnclean;
  String stem;
  for (size_t i = 0; i + 1 < size; i += 2)
    stem.push_back(static_cast<char16_t>(data[i] | (data[i + 1] << 8)));

  // Composing twice changes nothing more.
  String nfc, again;
  ToNfc(stem, &nfc);
  ToNfc(nfc, &again);
  if (again != nfc) std::abort();

  // Every old byte is read; what the code page makes of them holds no "/".
  String read;
  DecodeLegacyBytes(stem, DoubleBytePage(), &read);
  if (HoldsLegacyBytes(read) || read.size() > stem.size() * 3 ||
      CountOf(read, u'/') > CountOf(stem, u'/'))
    std::abort();

  static const TDatFile allowed;
  String out;
  for (const StemRule& rule :
       {StemRule{}, StemRule{nullptr, false, true}, StemRule{&allowed, false, false},
        StemRule{&allowed, true, false}, StemRule{nullptr, false, false, true},
        StemRule{&allowed, true, false, true}, StemRule{&allowed, true, false, false, "uk"},
        StemRule{&allowed, true, false, false, "ja"}}) {
    CleanStem(stem, rule, &out);
    if (HoldsPair(out) || out.size() > stem.size() * 18) std::abort();
    if (rule.allowed != nullptr) {
      for (char16_t c : out)
        if (!allowed.FindChar(c)) std::abort();
    } else {
      // Without allowed characters the rule only removes: what is left
      // stands in the stem in the same order.
      size_t at = 0;
      for (char16_t c : out) {
        at = stem.find(c, at);
        if (at == String::npos) std::abort();
        ++at;
      }
    }
  }
  return 0;
}
