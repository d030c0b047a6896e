#include "platform/posix/code_page_posix.h"

#include <iconv.h>

#include <string>
#include <string_view>
#include <vector>

#include "gtest/gtest.h"
#include "support/codec.h"

namespace fnclean {
namespace {

// The code pages of old names the command line is meant to take.
const char* const kCodePages[] = {
    "cp1250",      "cp1251",      "cp1252",      "cp437",       "cp850",       "cp866",
    "koi8-r",      "iso-8859-1",  "iso-8859-2",  "iso-8859-3",  "iso-8859-4",  "iso-8859-5",
    "iso-8859-6",  "iso-8859-7",  "iso-8859-8",  "iso-8859-9",  "iso-8859-10", "iso-8859-11",
    "iso-8859-13", "iso-8859-14", "iso-8859-15", "iso-8859-16", "shift_jis",   "euc-jp",
    "gbk",         "big5",        "euc-kr",      "gb18030",
};

// Whole conversions with iconv, `from` to `to`, one at a time.
class Converter {
 public:
  Converter(const char* from, const char* to) : cd_(iconv_open(to, from)) {}
  ~Converter() {
    if (cd_ != reinterpret_cast<iconv_t>(-1)) iconv_close(cd_);
  }
  Converter(const Converter&) = delete;
  Converter& operator=(const Converter&) = delete;

  /// False when iconv refuses any of `in`.
  bool Convert(const std::string& in, std::string* out) {
    if (cd_ == reinterpret_cast<iconv_t>(-1)) return false;
    iconv(cd_, nullptr, nullptr, nullptr, nullptr);
    std::string buffer(in.size() * 4 + 16, '\0');
    char* src = const_cast<char*>(in.data());
    size_t src_left = in.size();
    char* dst = buffer.data();
    size_t dst_left = buffer.size();
    const bool done = iconv(cd_, &src, &src_left, &dst, &dst_left) != static_cast<size_t>(-1) &&
                      iconv(cd_, nullptr, nullptr, &dst, &dst_left) != static_cast<size_t>(-1);
    out->assign(buffer.data(), static_cast<size_t>(dst - buffer.data()));
    return done && src_left == 0;
  }

 private:
  iconv_t cd_;
};

String FromUtf16Le(const std::string& bytes) {
  String text;
  for (size_t i = 0; i + 1 < bytes.size(); i += 2)
    text.push_back(static_cast<char16_t>(static_cast<unsigned char>(bytes[i]) |
                                         static_cast<unsigned char>(bytes[i + 1]) << 8));
  return text;
}

TEST(CodePagePosixTest, TheCodePagesOfOldNamesOpenByTheirNames) {
  for (const char* name : kCodePages) EXPECT_NE(OpenIconvCodePage(U16(name)), nullptr) << name;
  for (const char* name : {"CP1251", "Shift_JIS", "KOI8-R", "windows-1252"})
    EXPECT_NE(OpenIconvCodePage(U16(name)), nullptr) << name;
  for (const char* name : {"", "bogus", "cp1252//TRANSLIT", "cp 1251", "iso-8859-12", "ä"})
    EXPECT_EQ(OpenIconvCodePage(U16(name)), nullptr) << name;
}

// Every byte of the upper half as Windows-1252 reads it (the table of the
// program's own text files), but the five it leaves unassigned go.
TEST(CodePagePosixTest, Windows1252ReadsEveryByteAsTheTextFilesDo) {
  const auto page = OpenIconvCodePage(U16("cp1252"));
  ASSERT_NE(page, nullptr);
  for (int b = 0x80; b <= 0xFF; ++b) {
    const std::string byte(1, static_cast<char>(b));
    const bool unassigned = b == 0x81 || b == 0x8D || b == 0x8F || b == 0x90 || b == 0x9D;
    String out;
    EXPECT_EQ(page->Decode(byte, &out), 1u);
    EXPECT_EQ(out, unassigned ? String() : DecodeCp1252(byte)) << "byte " << b;
  }
}

// Every character of the Basic Multilingual Plane that a code page writes
// with bytes beyond ASCII, alone and beside another, in a name as the
// listing reads its bytes: the name reads back as iconv reads those bytes
// whole, also where a trail byte is ASCII (Shift_JIS, GBK, Big5), where bytes
// alternate with ASCII digits (GB18030) and where the bytes of one or two
// characters happen to form UTF-8 in part (EUC-JP, Big5). Bytes that are
// UTF-8 throughout are no old name.
TEST(CodePagePosixTest, EveryCharacterOfEachCodePageReadsBackInAName) {
  for (const char* name : kCodePages) {
    SCOPED_TRACE(name);
    const auto page = OpenIconvCodePage(U16(name));
    ASSERT_NE(page, nullptr);
    Converter encode("UTF-16LE", name), decode(name, "UTF-16LE");
    std::vector<std::string> written;
    for (char32_t c = 0x80; c <= 0xFFFF; ++c) {
      if (c >= 0xD800 && c <= 0xDFFF) continue;
      const std::string utf16{static_cast<char>(c & 0xFF), static_cast<char>(c >> 8)};
      std::string bytes;
      // A character the page writes in ASCII (Shift_JIS: "¥" as "\\") is no
      // old byte.
      if (encode.Convert(utf16, &bytes) && !IsValidUtf8(bytes)) written.push_back(bytes);
    }
    ASSERT_GT(written.size(), 60u);
    size_t failed = 0;
    for (size_t i = 0; i < written.size(); ++i) {
      // Each alone, and each before one from further on in the page. GB18030
      // alone writes ASCII digits inside a sequence, and where the bytes
      // before such a digit happen to form UTF-8 nothing tells that a
      // sequence starts there: its characters are tried alone.
      std::vector<std::string> names = {written[i]};
      if (std::string_view(name) != "gb18030")
        names.push_back(written[i] + written[(i * 7919 + 1) % written.size()]);
      for (const std::string& bytes : names) {
        if (IsValidUtf8(bytes)) continue;
        const std::string file = "x" + bytes + ".txt";
        std::string whole;
        ASSERT_TRUE(decode.Convert(file, &whole));
        String out;
        DecodeLegacyBytes(DecodeUtf8Escaped(file), *page, &out);
        if (out != FromUtf16Le(whole) && ++failed <= 3) {
          std::string hex;
          for (const char b : bytes) hex += " " + std::to_string(static_cast<unsigned char>(b));
          ADD_FAILURE() << U8(FromUtf16Le(whole)) << " read as " << U8(out) << ":" << hex;
        }
      }
    }
    EXPECT_EQ(failed, 0u);
  }
}

}  // namespace
}  // namespace fnclean
