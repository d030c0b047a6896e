#include "support/codec.h"

#include <cstdint>
#include <cstring>

namespace fnclean {

namespace {

// Length of the valid UTF-8 sequence at `p`, 0 when it is not one; the code
// point goes to `cp`.
size_t Utf8Sequence(std::string_view s, size_t p, char32_t* cp) {
  const auto b = [&](size_t i) { return static_cast<unsigned char>(s[i]); };
  const unsigned char c = b(p);
  size_t len;
  char32_t v;
  if (c < 0x80) {
    *cp = c;
    return 1;
  } else if (c >= 0xC2 && c <= 0xDF) {
    len = 2;
    v = c & 0x1F;
  } else if (c >= 0xE0 && c <= 0xEF) {
    len = 3;
    v = c & 0x0F;
  } else if (c >= 0xF0 && c <= 0xF4) {
    len = 4;
    v = c & 0x07;
  } else {
    return 0;
  }
  if (p + len > s.size()) return 0;
  for (size_t i = 1; i < len; ++i) {
    if ((b(p + i) & 0xC0) != 0x80) return 0;
    v = (v << 6) | (b(p + i) & 0x3F);
  }
  if ((len == 3 && v < 0x800) || (len == 4 && (v < 0x10000 || v > 0x10FFFF))) return 0;
  if (v >= 0xD800 && v <= 0xDFFF) return 0;
  *cp = v;
  return len;
}

void AppendCodePoint(String& out, char32_t cp) {
  if (cp < 0x10000) {
    out += static_cast<char16_t>(cp);
  } else {
    cp -= 0x10000;
    out += static_cast<char16_t>(0xD800 + (cp >> 10));
    out += static_cast<char16_t>(0xDC00 + (cp & 0x3FF));
  }
}

// Writes `cp` as UTF-8 at `at`; the position after it.
char* PutUtf8(char* at, char32_t cp) {
  if (cp < 0x80) {
    *at++ = static_cast<char>(cp);
  } else if (cp < 0x800) {
    *at++ = static_cast<char>(0xC0 | (cp >> 6));
    *at++ = static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    *at++ = static_cast<char>(0xE0 | (cp >> 12));
    *at++ = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    *at++ = static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    *at++ = static_cast<char>(0xF0 | (cp >> 18));
    *at++ = static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    *at++ = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    *at++ = static_cast<char>(0x80 | (cp & 0x3F));
  }
  return at;
}

// True when none of the 8 bytes at `p` has its high bit set.
bool EightAscii(const char* p) {
  uint64_t word;
  std::memcpy(&word, p, sizeof word);
  return (word & 0x8080808080808080u) == 0;
}

// Windows-1252 bytes 0x80..0x9F; the unassigned ones keep their C1 value.
constexpr char16_t kCp1252High[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

}  // namespace

size_t DecodeUtf8Escaped(std::string_view bytes, char16_t* out) {
  char16_t* const begin = out;
  const char* in = bytes.data();
  // Names are mostly ASCII throughout: widened in one loop without a branch,
  // which the compiler vectorizes, and decoded afresh only when a byte
  // turns out not to be ASCII.
  unsigned char seen = 0;
  for (size_t k = 0; k < bytes.size(); ++k) {
    const auto byte = static_cast<unsigned char>(in[k]);
    seen |= byte;
    out[k] = byte;
  }
  if (seen < 0x80) return bytes.size();
  for (size_t p = 0; p < bytes.size();) {
    // Eight bytes at a time while they are ASCII.
    if (p + 8 <= bytes.size() && EightAscii(in + p)) {
      for (size_t k = 0; k < 8; ++k) out[k] = static_cast<unsigned char>(in[p + k]);
      out += 8;
      p += 8;
      continue;
    }
    const auto byte = static_cast<unsigned char>(bytes[p]);
    if (byte < 0x80) {
      *out++ = byte;
      ++p;
      continue;
    }
    char32_t cp;
    const size_t len = Utf8Sequence(bytes, p, &cp);
    if (len == 0) {
      *out++ = static_cast<char16_t>(0xDC00 + byte);
      ++p;
    } else if (cp < 0x10000) {
      *out++ = static_cast<char16_t>(cp);
      p += len;
    } else {
      *out++ = static_cast<char16_t>(0xD800 + ((cp - 0x10000) >> 10));
      *out++ = static_cast<char16_t>(0xDC00 + ((cp - 0x10000) & 0x3FF));
      p += len;
    }
  }
  return static_cast<size_t>(out - begin);
}

String DecodeUtf8Escaped(std::string_view bytes) {
  // Never more UTF-16 units than bytes: written in place, cut to size after.
  String text(bytes.size(), u'\0');
  text.resize(DecodeUtf8Escaped(bytes, text.data()));
  return text;
}

std::string EncodeUtf8Escaped(StringView text) {
  std::string out;
  EncodeUtf8Escaped(text, &out);
  return out;
}

void EncodeUtf8Escaped(StringView text, std::string* out_bytes) {
  // Never more than three bytes per UTF-16 unit (a pair makes four of two):
  // written in place, cut to size after.
  std::string& bytes = *out_bytes;
  bytes.resize(text.size() * 3);
  char* out = bytes.data();
  // Mostly ASCII throughout: narrowed in one loop without a branch, which
  // the compiler vectorizes, and encoded afresh otherwise.
  char16_t seen = 0;
  for (size_t k = 0; k < text.size(); ++k) {
    seen |= text[k];
    out[k] = static_cast<char>(text[k]);
  }
  if (seen < 0x80) {
    bytes.resize(text.size());
    return;
  }
  for (size_t i = 0; i < text.size(); ++i) {
    const char16_t c = text[i];
    if (c < 0x80) {
      *out++ = static_cast<char>(c);
    } else if (c >= 0xD800 && c <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 &&
               text[i + 1] <= 0xDFFF) {
      out = PutUtf8(out,
                    0x10000 + ((static_cast<char32_t>(c) - 0xD800) << 10) + (text[i + 1] - 0xDC00));
      ++i;
    } else if (c >= 0xDC80 && c <= 0xDCFF) {
      *out++ = static_cast<char>(c - 0xDC00);
    } else {
      out = PutUtf8(out, c);
    }
  }
  bytes.resize(static_cast<size_t>(out - bytes.data()));
}

void AppendUtf8(char32_t c, std::string* out) {
  char bytes[4];
  out->append(bytes, PutUtf8(bytes, c));
}

bool IsValidUtf8(std::string_view bytes) {
  for (size_t p = 0; p < bytes.size();) {
    char32_t cp;
    const size_t len = Utf8Sequence(bytes, p, &cp);
    if (len == 0) return false;
    p += len;
  }
  return true;
}

String DecodeUtf16(std::string_view bytes, bool big_endian) {
  String out(bytes.size() / 2, u'\0');
  const size_t lo_at = big_endian ? 1 : 0, hi_at = 1 - lo_at;
  for (size_t i = 0; i < out.size(); ++i) {
    const auto lo = static_cast<unsigned char>(bytes[2 * i + lo_at]);
    const auto hi = static_cast<unsigned char>(bytes[2 * i + hi_at]);
    out[i] = static_cast<char16_t>(lo | (hi << 8));
  }
  return out;
}

std::string EncodeUtf16(StringView text, bool big_endian) {
  std::string out(text.size() * 2, '\0');
  const size_t lo = big_endian ? 1 : 0, hi = 1 - lo;
  for (size_t i = 0; i < text.size(); ++i) {
    out[2 * i + lo] = static_cast<char>(text[i] & 0xFF);
    out[2 * i + hi] = static_cast<char>(text[i] >> 8);
  }
  return out;
}

String DecodeUtf32(std::string_view bytes, bool big_endian) {
  String out;
  for (size_t p = 0; p + 3 < bytes.size(); p += 4) {
    char32_t v = 0;
    for (size_t i = 0; i < 4; ++i) {
      const auto b = static_cast<unsigned char>(bytes[p + (big_endian ? i : 3 - i)]);
      v = (v << 8) | b;
    }
    if (v > 0x10FFFF || (v >= 0xD800 && v <= 0xDFFF)) v = 0xFFFD;
    AppendCodePoint(out, v);
  }
  return out;
}

String DecodeCp1252(std::string_view bytes) {
  String out;
  out.reserve(bytes.size());
  for (char ch : bytes) {
    const auto b = static_cast<unsigned char>(ch);
    out += (b >= 0x80 && b <= 0x9F) ? kCp1252High[b - 0x80] : static_cast<char16_t>(b);
  }
  return out;
}

std::string EncodeCp1252(StringView text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    const char16_t c = text[i];
    if (c < 0x80 || (c >= 0xA0 && c <= 0xFF)) {
      out += static_cast<char>(c);
      continue;
    }
    char mapped = '?';
    for (int k = 0; k < 32; ++k)
      if (kCp1252High[k] == c) mapped = static_cast<char>(0x80 + k);
    // A surrogate pair is one character and gets one "?".
    if (c >= 0xD800 && c <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 &&
        text[i + 1] <= 0xDFFF)
      ++i;
    out += mapped;
  }
  return out;
}

}  // namespace fnclean
