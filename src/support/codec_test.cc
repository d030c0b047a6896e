#include "support/codec.h"

#include <gtest/gtest.h>

#include "support/paths.h"
#include "support/string_list.h"

namespace fnclean {
namespace {

TEST(CodecTest, Utf8EscapeRoundTripsEveryByteString) {
  const std::string samples[] = {
      "plain",
      "Gr\xC3\xB6\xC3\x9F"
      "e",
      "emoji \xF0\x9F\x98\x80",
      "bad \xFF\xFE byte",
      "cut \xE2\x82",            // truncated sequence
      "overlong \xC0\xAF",       // overlong "/"
      "surrogate \xED\xA0\x80",  // encoded surrogate
      "above \xF4\x90\x80\x80",  // beyond U+10FFFF
      std::string("nul\0in", 6),
      // Runs of ASCII longer than the eight bytes taken at once, broken at
      // every offset of such a block.
      "0123456\xC3\xB6"
      "0123456789abcdef\xF0\x9F\x98\x80"
      "01234567\xFF"
      "tail",
      "01234567"
      "0123456\xE2\x82\xAC"
      "x",
  };
  for (const std::string& s : samples) {
    EXPECT_EQ(EncodeUtf8Escaped(DecodeUtf8Escaped(s)), s);
  }
  EXPECT_EQ(DecodeUtf8Escaped("a\xFF"), (String{u'a', 0xDCFF}));
  EXPECT_EQ(DecodeUtf8Escaped("abcdefgh\xC3\xA4ijklmnopq\xFF"), u"abcdefgh\u00E4ijklmnopq\xDCFF");
  EXPECT_EQ(EncodeUtf8Escaped(u"abcdefgh\u00E4\u20AC\xDCFF"), "abcdefgh\xC3\xA4\xE2\x82\xAC\xFF");
  EXPECT_EQ(DecodeUtf8Escaped("\xF0\x9F\x98\x80"), (String{0xD83D, 0xDE00}));
  EXPECT_FALSE(IsValidUtf8("\xED\xA0\x80"));
  EXPECT_TRUE(IsValidUtf8("\xC3\xA4"));
}

TEST(CodecTest, Utf16AndUtf32BothByteOrders) {
  const String text = {u'A', 0x00E4, 0xD83D, 0xDE00, 0xDC00};  // lone low surrogate kept
  EXPECT_EQ(DecodeUtf16(EncodeUtf16(text, false), false), text);
  EXPECT_EQ(DecodeUtf16(EncodeUtf16(text, true), true), text);
  EXPECT_EQ(EncodeUtf16(u"A", false), std::string("A\0", 2));
  EXPECT_EQ(EncodeUtf16(u"A", true), std::string("\0A", 2));
  EXPECT_EQ(DecodeUtf32(std::string("\x00\xF6\x01\x00", 4), false), (String{0xD83D, 0xDE00}));
  EXPECT_EQ(DecodeUtf32(std::string("\x00\x00\x00\x41\x00\x11\x00\x00", 8), true),
            (String{u'A', 0xFFFD}));
}

TEST(CodecTest, Cp1252) {
  EXPECT_EQ(DecodeCp1252("\x80\xE4\x81"), (String{0x20AC, 0x00E4, 0x0081}));
  EXPECT_EQ(EncodeCp1252(String{0x20AC, 0x00DF, 0x4E2D, 0xD83D, 0xDE00}), "\x80\xDF??");
}

TEST(StringsTest, TrimFormatCompare) {
  EXPECT_EQ(Trim(String{0, u'\t', u' ', u'a', 0x00A0, u'\r'}), (String{u'a', 0x00A0}));
  for (String text :
       {String{0, u'\t', u' ', u'a', 0x00A0, u'\r'}, String(u" \t "), String(u"a b")}) {
    const String trimmed = Trim(text);
    TrimInPlace(&text);
    EXPECT_EQ(text, trimmed);
  }
  EXPECT_EQ(Format(u"%s-%s-%s", {u"a", u"b"}), u"a-b-%s");
  EXPECT_TRUE(SameText(u"ABC.log", u"abc.LOG"));
  EXPECT_FALSE(SameText(u"\u00C4", u"\u00E4")) << "only ASCII letters fold";
  EXPECT_FALSE(SameText(u"ab", u"abc"));
  EXPECT_EQ(AnsiUpperCase(u"/\u00e4x\u00df"), u"/\u00c4X\u00df");
  EXPECT_EQ(IntToStr(-1234), u"-1234");
}

TEST(StringListTest, SplitsAtEveryLineEndAndStopsAtNul) {
  struct Case {
    String text;
    StringList lines;
  } cases[] = {
      {u"", {}},
      {u"a\r\nb\rc\nd", {u"a", u"b", u"c", u"d"}},
      {u"a\r\n", {u"a"}},
      {u"\r\n\r\n", {u"", u""}},
      {u"a\n\rb", {u"a", u"", u"b"}},
      {String(u"ab\0cd\r\nx", 8), {u"ab"}},
      {String(u"ab\r\n\0cd", 7), {u"ab"}},
  };
  for (const Case& c : cases) EXPECT_EQ(SplitLines(c.text), c.lines) << U8(c.text);
  EXPECT_EQ(JoinLines({u"a", u""}), u"a\r\n\r\n");
}

TEST(PathsTest, SplitsByPlatformRules) {
  const PathStyle w = PathStyle::kWindows, p = PathStyle::kPosix;
  EXPECT_EQ(ExtractFilePath(u"C:\\a\\b.txt", w), u"C:\\a\\");
  EXPECT_EQ(ExtractFilePath(u"C:b.txt", w), u"C:");
  EXPECT_EQ(ExtractFileName(u"C:\\a\\b.txt", w), u"b.txt");
  EXPECT_EQ(ExtractFileName(u"/a/b:c\\d", p), u"b:c\\d");
  EXPECT_EQ(ExtractFileDrive(u"x:\\a", w), u"x:");
  EXPECT_EQ(ExtractFileDrive(u"\\\\srv\\share\\a\\b", w), u"\\\\srv\\share");
  EXPECT_EQ(ExtractFileDrive(u"/mnt/a", p), u"");
  EXPECT_EQ(ChangeFileExt(u"C:\\t.d\\prog.exe", u".dat", w), u"C:\\t.d\\prog.dat");
  EXPECT_EQ(ChangeFileExt(u"C:\\t.d\\prog", u".log", w), u"C:\\t.d\\prog.log");
  EXPECT_EQ(ChangeFileExt(u"/opt/x.y/fnclean", u".log", p), u"/opt/x.y/fnclean.log");
  EXPECT_EQ(IncludeTrailingPathDelimiter(u"/a/", p), u"/a/");
  EXPECT_EQ(IncludeTrailingPathDelimiter(u"C:\\a", w), u"C:\\a\\");
}

}  // namespace
}  // namespace fnclean
