#include "system/code_page.h"

#include <gtest/gtest.h>

#include <string>

#include "fakes.h"
#include "support/codec.h"

namespace fnclean {
namespace {

// Latin-1 and three pairs of a double-byte page whose trail bytes are ASCII
// (as Shift_JIS has them), two whose trails are not, a backslash the page
// reads as a yen sign, and bytes the page makes "/" and NUL of.
FakeCodePage MixedPage() {
  FakeCodePage page = FakeLatin1();
  page.pairs[{0x83, 'e'}] = u'テ';
  page.pairs[{0x83, 'X'}] = u'ス';
  page.pairs[{0x83, 'g'}] = u'ト';
  page.pairs[{0x83, 0xA0}] = u'ア';
  page.pairs[{0x83, 0xC2}] = u'イ';
  page.singles['\\'] = u'¥';
  page.singles[0xAF] = u'/';
  page.singles[0xAD] = u'\0';
  return page;
}

// A name as the listing reads it from the bytes `utf8` (invalid bytes as
// U+DC80..U+DCFF).
String Listed(const std::string& utf8) { return DecodeUtf8Escaped(utf8); }

TEST(CodePageTest, RunsOfBytesThatAreNotUtf8AreReadInTheCodePage) {
  const struct {
    const char* label;
    std::string name, expected;  // bytes, and the decoded name in UTF-8
  } cases[] = {
      {"a run inside",
       "Gr\xF6\xDF"
       "e.txt",
       "Größe.txt"},
      {"runs at both ends", "\xE9t\xE9", "été"},
      {"unmapped byte left out",
       "a\x81"
       "b.\xE4\x9F",
       "ab.ä"},
      {"UTF-8 apart from the bytes stays", "\xC3\xA4-\xE4-\xC3\xA4", "ä-ä-ä"},
      {"a pair whose low half is in the byte range", "\xF0\x9F\x92\x80 \xE4 \xF0\x9F\x92\x80",
       "💀 ä 💀"},
      {"trail bytes in ASCII",
       "\x83"
       "e\x83X\x83g.txt",
       "テスト.txt"},
      {"trail byte not UTF-8", "\x83\xA0!", "ア!"},
      {"ASCII after a whole sequence stays",
       "\\\x83"
       "e\\\xE4\\",
       "\\テ\\ä\\"},
      {"UTF-8 beside the bytes", "\xE4\xC3\xA4\xE4", "äÃ¤ä"},
      {"a sequence goes on in the character after it", "\x83\xC2\xA0!", "イ\xC2\xA0!"},
      {"lead byte at the end", "ab\x83", "ab"},
      {"lead byte with no pair: the next is read afresh", "\x83Q.txt", "Q.txt"},
      {"no NUL and no slash",
       "a\xAF"
       "b\xAD"
       "c",
       "abc"},
      {"only unmapped bytes", "\x80\x81\x9F", ""},
  };
  const FakeCodePage page = MixedPage();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    const String name = Listed(c.name);
    String out = u"left over";
    DecodeLegacyBytes(name, page, &out);
    EXPECT_EQ(U8(out), c.expected);
  }
}

TEST(CodePageTest, OnlyLoneLowSurrogatesOfTheByteRangeAreBytes) {
  const struct {
    String name;
    bool holds;
  } cases[] = {
      {u"", false},
      {u"plain.txt", false},
      {u"Größe", false},
      {u"\U0001F480", false},    // D83D DC80: a pair
      {u"x\xDC7F", false},       // below the byte range
      {u"\xD800\xDCFF", false},  // a pair again
      {u"\xDC80", true},
      {u"a\xDCFF", true},
      {u"\xDBFF\xDC00\xDC80", true},   // the second low surrogate stands alone
      {Listed("\xED\xB2\x80"), true},  // U+DC80 written in UTF-8: three bytes
  };
  for (const auto& c : cases) EXPECT_EQ(HoldsLegacyBytes(c.name), c.holds) << U8(c.name);
}

// Every byte of the upper half, alone at the start, in the middle and at the
// end of a name: read in the page, or left out where it has no character.
TEST(CodePageTest, EveryUpperByteInEveryPlace) {
  const FakeCodePage page = FakeLatin1();
  for (int b = 0x80; b <= 0xFF; ++b) {
    const std::string byte(1, static_cast<char>(b));
    const String as_text = b <= 0x9F ? String() : String(1, static_cast<char16_t>(b));
    const struct {
      std::string name;
      String expected;
    } places[] = {
        {byte + "x.txt", as_text + u"x.txt"},
        {"x" + byte + "y.txt", u"x" + as_text + u"y.txt"},
        {"x.txt" + byte, u"x.txt" + as_text},
    };
    for (const auto& p : places) {
      String out;
      DecodeLegacyBytes(Listed(p.name), page, &out);
      EXPECT_EQ(out, p.expected) << "byte " << b;
    }
  }
}

}  // namespace
}  // namespace fnclean
