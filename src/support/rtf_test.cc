/*
 * Exercises the reader that turns RTF bytes into UTF-16 text and the writer that goes the other
 * way. Inputs that should be read stand in tables of source and expected text and pass through one
 * shared checker, as do the documents loaded from disk. Refused input and writer output have loops
 * of their own. The round trip ties both directions together and takes the line splitter and
 * joiner as its measure of what must survive.
 */
#include "support/rtf.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>

#include "support/string_list.h"

namespace fnclean {
namespace {

using namespace std::string_literals;

// The source is a std::string because input may hold a NUL byte, at which a plain char pointer
// would end; the raw NUL case uses the s suffix to keep its full length.
struct ReadCase {
  const char* name;
  std::string rtf;
  String text;
};

// ASSERT_TRUE returns from this function only, so after a failed case the calling loop still goes
// on to the next one.
void ExpectReads(const ReadCase& c) {
  // Old content must be replaced, not appended to; without it the empty document case would pass
  // on a reader that never touches its output.
  String text = u"junk";
  std::string error;
  ASSERT_TRUE(RtfToText(c.rtf, &text, &error)) << c.name << ": " << error;
  EXPECT_EQ(text, c.text) << c.name;
}

// A single space after a control word belongs to that word and a second one is text, so "\b0  x"
// yields " x". A cell ends in a tab and a row in CR LF, which leaves a tab before the row's line
// end.
TEST(RtfReaderTest, Text) {
  const ReadCase cases[] = {
      {"plain", "{\\rtf1 Hello}", u"Hello"},
      {"empty document", "{\\rtf}", u""},
      {"paragraphs", "{\\rtf1 a\\par b}", u"a\r\nb"},
      {"final paragraph mark ends the line", "{\\rtf1 a\\par}", u"a\r\n"},
      {"empty paragraph", "{\\rtf1 a\\par\\par b\\par}", u"a\r\n\r\nb\r\n"},
      {"line break", "{\\rtf1 a\\line b}", u"a\r\nb"},
      {"backslash before a line end", "{\\rtf1 a\\\r\nb}", u"a\r\nb"},
      {"raw line ends are no text", "{\\rtf1 a\r\nb\rc\nd}", u"abcd"},
      {"raw NUL is no text", "{\\rtf1 a\0b}"s, u"ab"},
      {"one space ends a control word", "{\\rtf1\\b bold\\b0  x}", u"bold x"},
      {"digits end a control word", "{\\rtf1\\fs24 5}", u"5"},
      {"hex in Windows-1252", "{\\rtf1\\ansi\\ansicpg1252 Gr\\'fc\\'DFe \\'80}", u"Grüße €"},
      {"raw byte in Windows-1252", "{\\rtf1 \xE4}", u"ä"},
      {"escaped braces and backslash", "{\\rtf1 \\{a\\}\\\\}", u"{a}\\"},
      {"tab, no-break space, optional and no-break hyphen", "{\\rtf1 a\\tab b\\~c\\-d\\_e}",
       u"a\tb\u00A0cd\u2011e"},
      {"named characters", "{\\rtf1\\emdash\\endash\\lquote\\rquote\\ldblquote\\rdblquote\\bullet}",
       u"\u2014\u2013\u2018\u2019\u201C\u201D\u2022"},
      {"table cells and rows", "{\\rtf1 a\\cell b\\cell\\row c\\sect}", u"a\tb\t\r\nc\r\n"},
      {"unknown control words", "{\\rtf1\\pard\\plain\\ltrch\\loch\\hich\\dbch\\qwerty7 x}", u"x"},
  };
  for (const ReadCase& c : cases) ExpectReads(c);
}

TEST(RtfReaderTest, Unicode) {
  const ReadCase cases[] = {
      {"one fallback character by default", "{\\rtf1 \\u228?x}", u"äx"},
      {"fallback as hex", "{\\rtf1 \\u228\\'e4x}", u"äx"},
      {"negative value", "{\\rtf1 \\u-4064?}", u"\uF020"},
      {"U+FFFF as -1", "{\\rtf1 \\u-1?}", u"\uFFFF"},
      {"surrogate pair U+1F600 signed", "{\\rtf1 \\u-10179?\\u-8704?}", u"\U0001F600"},
      {"surrogate pair U+1F600 unsigned", "{\\rtf1\\uc0 \\u55357\\uc1 \\u56832\\'3f}",
       u"\U0001F600"},
      {"code point above U+FFFF", "{\\rtf1 \\u128512?}", u"\U0001F600"},
      {"unpaired high surrogate", "{\\rtf1 \\u-10240?a}",
       String(u"\xD800"
              u"a")},
      {"two fallback characters", "{\\rtf1\\uc2 \\u8364\\'80\\'80x}", u"€x"},
      {"no fallback", "{\\rtf1\\uc0 \\u228 x}", u"äx"},
      {"fallback count is group-scoped", "{\\rtf1 {\\uc2 \\u228 ab}\\u246 cd}", u"äöd"},
      {"a group ends the fallback", "{\\rtf1\\uc3 {\\u228 a}b}", u"äb"},
      {"control word counts as one fallback", "{\\rtf1 \\u8212\\emdash x}", u"\u2014x"},
      {"\\u without a number", "{\\rtf1 a\\u}", u"a"},
  };
  for (const ReadCase& c : cases) ExpectReads(c);
}

// Skipped groups give no text, yet their nesting and escapes still have to be followed to find the
// right closing brace. In the binary case \bin3 takes the three bytes "}{\" as data, so the "b"
// after them is plain text and the result is "ab".
TEST(RtfReaderTest, SkippedGroups) {
  const ReadCase cases[] = {
      {"ignorable destinations", "{\\rtf1{\\*\\generator x;}{\\*\\unknown {nested} t\\par}a}",
       u"a"},
      {"tables and document information",
       "{\\rtf1{\\fonttbl{\\f0 Arial;}}{\\colortbl;\\red0\\green0\\blue0;}"
       "{\\stylesheet{\\s0 Normal;}}{\\info{\\title T}{\\author A}}"
       "{\\*\\rsidtbl \\rsid1}{\\*\\themedata 0102}{\\*\\latentstyles{\\lsdlocked0 Normal;}}b}",
       u"b"},
      {"headers and footers", "{\\rtf1{\\header h\\par}{\\footerl f}x}", u"x"},
      {"picture", "{\\rtf1 a{\\pict\\pngblip 89504e47}b}", u"ab"},
      {"field keeps its result",
       "{\\rtf1{\\field{\\*\\fldinst HYPERLINK \"x\"}{\\fldrslt link}} end}", u"link end"},
      {"bookmarks", "{\\rtf1{\\*\\bkmkstart m}a{\\*\\bkmkend m}}", u"a"},
      {"list numbers", "{\\rtf1{\\listtext 1.\\tab}item}", u"item"},
      {"binary data may hold braces", "{\\rtf1 a\\bin3 }{\\b}", u"ab"},
      {"escaped braces inside a skipped group", "{\\rtf1{\\info \\} \\{ {x}}a}", u"a"},
  };
  for (const ReadCase& c : cases) ExpectReads(c);
}

// Damage after a valid header costs only the damaged piece: what was read before it is kept and
// the call succeeds. The header's own brace plus 999 more make 1000 levels, the deepest nesting
// accepted here.
TEST(RtfReaderTest, MalformedInputIsTolerated) {
  const ReadCase cases[] = {
      {"missing closing braces", "{\\rtf1 a{\\b b", u"ab"},
      {"text after the document", "{\\rtf1 a}b", u"a"},
      {"extra closing brace", "{\\rtf1 a}}b", u"a"},
      {"truncated control word", "{\\rtf1 a\\pa", u"a"},
      {"lone backslash at the end", "{\\rtf1 a\\", u"a"},
      {"truncated hex", "{\\rtf1 a\\'4", u"a"},
      {"one hex digit", "{\\rtf1 a\\'4x}", u"ax"},
      {"hex without digits", "{\\rtf1 a\\'zz}", u"azz"},
      {"huge \\u", "{\\rtf1 \\u99999999999999999999?x}", u"\uFFFDx"},
      {"huge negative \\u", "{\\rtf1 \\u-99999999999999999999?x}", u"\uFFFDx"},
      {"huge \\uc skips to the group end", "{\\rtf1{\\uc99999999999 \\u228 abc}d}", u"äd"},
      {"huge parameter", "{\\rtf1\\fs99999999999999999999999 a}", u"a"},
      {"huge \\bin", "{\\rtf1 a\\bin99999999999 xyz}", u"a"},
      {"negative \\bin", "{\\rtf1 a\\bin-5 xyz}", u"axyz"},
      {"1000 levels", "{\\rtf1" + std::string(999, '{') + "a", u"a"},
  };
  for (const ReadCase& c : cases) ExpectReads(c);
}

// The header must start at the first byte and in lower case. One brace more than the 1000 levels
// tolerated above is refused, and the limit also holds inside a skipped group.
TEST(RtfReaderTest, Rejects) {
  const std::string cases[] = {
      "",
      "{",
      "{\\rt",
      "{\\RTF1 a}",
      " {\\rtf1 a}",
      "rtf1",
      "{\\rtf1" + std::string(1000, '{') + "a",
      "{\\rtf1{\\info" + std::string(5000, '{') + "}",
  };
  for (const std::string& rtf : cases) {
    // Starts non-empty so that the check below proves a failed call clears the text.
    String text = u"junk";
    std::string error;
    // The message shows 20 bytes at most, since some inputs are thousands of braces long.
    EXPECT_FALSE(RtfToText(rtf, &text, &error)) << rtf.substr(0, 20);
    EXPECT_TRUE(text.empty()) << rtf.substr(0, 20);
    EXPECT_FALSE(error.empty()) << rtf.substr(0, 20);
  }
}

// Binary mode keeps the bytes as they are on disk. A file that cannot be opened gives an empty
// string, which the caller has to check.
std::string Fixture(const std::string& name) {
  std::ifstream in(FNCLEAN_TEST_DATA "rtf/" + name, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

TEST(RtfReaderTest, LibreOfficeDocuments) {
  const struct {
    const char* file;
    String text;
  } cases[] = {
      {"libreoffice_umlauts.rtf",
       u"Grüße aus Köln\r\nStraße\tHaus\r\n\r\nEmoji \U0001F600 Ende\r\n"},
      {"libreoffice_allowed.rtf", u"AllowedChars=abcäöüÄÖÜß0123456789-_ {}\\\r\n"},
      {"libreoffice_symbols.rtf", u"ÄÖÜ\tTab\r\n€ – „Zitat“\r\n"},
  };
  for (const auto& c : cases) {
    const std::string rtf = Fixture(c.file);
    // Stops the whole test on a missing file, which would otherwise look like a document the
    // reader refuses.
    ASSERT_FALSE(rtf.empty()) << c.file;
    ExpectReads({c.file, rtf, c.text});
  }
}

TEST(RtfWriterTest, Escapes) {
  const struct {
    String text;
    std::string body;
  } cases[] = {
      {u"plain", "plain\\par\r\n"},
      {u"ä", "\\u228?\\par\r\n"},
      {u"\U0001F600", "\\u-10179?\\u-8704?\\par\r\n"},
      {u"{a}\\", "\\{a\\}\\\\\\par\r\n"},
      {u"a\tb", "a\\tab b\\par\r\n"},
      {u"a\nb\r\n", "a\\par\r\nb\\par\r\n"},
      {u"", ""},
  };
  const std::string head = "{\\rtf1\\ansi\\ansicpg1252\\deff0{\\fonttbl{\\f0\\fnil Segoe UI;}}";
  // Only the start and the end are compared, which leaves open what the writer puts between the
  // font table and the first line.
  for (const auto& c : cases) {
    const std::string rtf = TextToRtf(c.text);
    EXPECT_TRUE(rtf.starts_with(head)) << rtf;
    EXPECT_TRUE(rtf.ends_with(c.body + "}\r\n")) << rtf;
  }
}

// Several texts put a digit, "?" or spaces right after an escaped letter, where the reader could
// take them for part of the escape.
TEST(RtfWriterTest, RoundTrip) {
  const String cases[] = {
      u"",
      u"\r\n",
      u"a",
      u"a\r\n\r\nb\r\n",
      u"Grüße\tß\r\nAllowedChars=äöü{}\\ 0-9",
      u"\U0001F600 and \U00010000",
      String(u"lone \xD800 high"),
      String(u"lone \xDC00 low"),
      String(u"reversed \xDE00\xD83D pair"),
      u"\x01\x1F\x7F\u0080\u00A0\uFFFF",
      u"\t lead tab and space",
      u"ä5 ä? ä  ä\\",
      u"cut at\0 the NUL"s,
  };
  for (const String& text : cases) {
    const std::string rtf = TextToRtf(text);
    // The cast matters where char is signed: a byte from 0x80 up would be negative there and pass.
    for (const char b : rtf) ASSERT_LT(static_cast<unsigned char>(b), 0x80) << rtf;
    String back;
    std::string error;
    ASSERT_TRUE(RtfToText(rtf, &back, &error)) << error;
    // The text itself is not the measure, as line ends become CR LF and a NUL ends it: "a" comes
    // back as "a\r\n".
    EXPECT_EQ(back, JoinLines(SplitLines(text))) << rtf;
  }
}

}  // namespace
}  // namespace fnclean
