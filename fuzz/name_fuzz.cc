// The cleaning rule on arbitrary stems (UTF-16 code units, lone surrogates
// included), with and without allowed characters and transliteration (the
// language told from the name, or given).
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "app/naming/clean_stem.h"
#include "support/unicode.h"

namespace {

using fnclean::String;

// True when `text` holds a character outside the Basic Multilingual Plane.
bool HoldsPair(const String& text) {
  for (size_t i = 0; i + 1 < text.size(); ++i)
    if (text[i] >= 0xD800 && text[i] <= 0xDBFF && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF)
      return true;
  return false;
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
