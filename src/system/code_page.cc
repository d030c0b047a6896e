#include "system/code_page.h"

#include <string>

#include "support/codec.h"

namespace fnclean {
namespace {

// The byte that the unit at `at` stands for, or -1 when it stands for none:
// a lone U+DC80..U+DCFF, not the second half of a pair.
int LegacyByteAt(StringView name, size_t at) {
  const char16_t c = name[at];
  if (c < 0xDC80 || c > 0xDCFF) return -1;
  if (at > 0 && name[at - 1] >= 0xD800 && name[at - 1] <= 0xDBFF) return -1;
  return c - 0xDC00;
}

// Reads `bytes` through `code_page` into `out`, leaving out what no name
// can hold; returns the bytes read.
size_t DecodeInto(const CodePage& code_page, std::string_view bytes, String* out) {
  const size_t start = out->size();
  const size_t used = code_page.Decode(bytes, out);
  size_t kept = start;
  for (size_t i = start; i < out->size(); ++i)
    if ((*out)[i] != u'\0' && (*out)[i] != u'/') (*out)[kept++] = (*out)[i];
  out->resize(kept);
  return used;
}

}  // namespace

bool HoldsLegacyBytes(StringView name) {
  for (size_t i = 0; i < name.size(); ++i)
    if (LegacyByteAt(name, i) >= 0) return true;
  return false;
}

void DecodeLegacyBytes(StringView name, const CodePage& code_page, String* out) {
  out->clear();
  std::string bytes;
  size_t i = 0;
  while (i < name.size()) {
    if (name[i] < 0x80) {
      out->push_back(name[i++]);
      continue;
    }
    const size_t start = i;
    bool legacy = false;
    for (; i < name.size() && name[i] >= 0x80; ++i) legacy = legacy || LegacyByteAt(name, i) >= 0;
    const StringView run = name.substr(start, i - start);
    if (!legacy) {
      out->append(run);
      continue;
    }
    EncodeUtf8Escaped(run, &bytes);
    for (;;) {
      bytes.erase(0, DecodeInto(code_page, bytes, out));
      if (bytes.empty() || i == name.size()) break;
      // An incomplete sequence takes the next byte, or the next run beyond
      // ASCII as a whole; at the end of the name it is left out.
      if (name[i] < 0x80) {
        bytes.push_back(static_cast<char>(name[i++]));
        continue;
      }
      const size_t more = i;
      while (i < name.size() && name[i] >= 0x80) ++i;
      bytes += EncodeUtf8Escaped(name.substr(more, i - more));
    }
  }
}

}  // namespace fnclean
