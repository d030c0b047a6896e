#include "support/unicode.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "code_points.h"

namespace fnclean {
namespace {

// The lines of a text file; none when it cannot be read.
std::vector<std::string> Lines(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// Unicode's own test of the cluster rules: "÷ 0020 × 0308 ÷" marks where a
// boundary lies (÷) and where none does (×).
TEST(GraphemeBreakerTest, UnicodeBreakTest) {
  const std::string path = "/usr/share/unicode/auxiliary/GraphemeBreakTest.txt";
  const std::vector<std::string> lines = Lines(path);
  if (lines.empty()) GTEST_SKIP() << path << " is missing (Debian package unicode-data)";
  int cases = 0;
  for (const std::string& line : lines) {
    std::istringstream in(line.substr(0, line.find('#')));
    std::string mark, code;
    if (!(in >> mark)) continue;
    std::string expected = mark, got;
    GraphemeBreaker breaker;
    while (in >> code >> mark) {
      const char32_t c = static_cast<char32_t>(std::stoul(code, nullptr, 16));
      got += (breaker.BreakBefore(c) ? "÷" : "×") + code;
      expected += code + mark;
    }
    got += "÷";  // the end of the text is a boundary
    EXPECT_EQ(got, expected) << line;
    ++cases;
  }
  EXPECT_GT(cases, 500);
}

// Normalization test lines (source; NFC; NFD; NFKC; NFKD) that concern the
// letters of the default data file, taken from Unicode's NormalizationTest:
// NFC(c1) = NFC(c2) = NFC(c3) = c2 and NFC(c4) = NFC(c5) = c4; likewise
// NFD(c1) = NFD(c2) = NFD(c3) = c3 and NFD(c4) = NFD(c5) = c5.
TEST(NormalizationTest, UnicodeNormalizationTest) {
  const std::vector<std::string> lines = Lines(FNCLEAN_TEST_DATA "nfc_letters.txt");
  ASSERT_FALSE(lines.empty());
  using Form = void (*)(StringView, String*);
  const struct {
    const char* name;
    Form form;
    int columns[5];  // the column each column's form equals
  } forms[] = {{"NFC", ToNfc, {1, 1, 1, 3, 3}}, {"NFD", ToNfd, {2, 2, 2, 4, 4}}};
  int cases = 0;
  String normal;
  for (const std::string& line : lines) {
    if (line.empty() || line[0] == '#') continue;
    std::vector<String> c;
    std::istringstream in(line);
    for (std::string column; std::getline(in, column, ';');) c.push_back(FromCodes(column));
    ASSERT_EQ(c.size(), 5u) << line;
    for (const auto& form : forms) {
      for (int source = 0; source < 5; ++source) {
        form.form(c[source], &normal);
        EXPECT_EQ(Hex(normal), Hex(c[form.columns[source]]))
            << form.name << ": " << line << " column " << source + 1;
      }
    }
    ++cases;
  }
  EXPECT_GT(cases, 1000);
}

// IsPlainNfc spares ToNfc only for text that ToNfc gives back: every
// character alone, every character of the plane after a starter that
// composes or decomposes, and a table of text on both sides of the line,
// where ToNfc changes each text that is not plain.
TEST(NfcTest, PlainTextIsItsOwnNfc) {
  String text, nfc;
  int plain = 0;
  for (char32_t c = 0; c <= 0x10FFFF; ++c) {
    text.clear();
    AppendCodePoint(c, &text);
    if (!IsPlainNfc(text)) continue;
    ++plain;
    ToNfc(text, &nfc);
    ASSERT_TRUE(nfc == text) << Hex(text);
  }
  EXPECT_GT(plain, 1000000);
  // Starters that compose with what follows (A, e, the Oriya vowel sign E,
  // a leading jamo, Hangul syllables with and without a trailing jamo) or
  // that decompose and compose back (Å, ά).
  for (char32_t first : {0x41, 0x65, 0xB47, 0x1100, 0xAC00, 0xAC01, 0xC5, 0x3AC}) {
    for (char32_t second = 0; second < 0x10000; ++second) {
      text.clear();
      AppendCodePoint(first, &text);
      AppendCodePoint(second, &text);
      if (!IsPlainNfc(text)) continue;
      ToNfc(text, &nfc);
      ASSERT_TRUE(nfc == text) << Hex(text);
    }
  }
  const struct {
    String text;
    bool plain;
  } cases[] = {
      {u"Datei 1", true},        {u"Кино Группа", true},
      {u"Ελλάδα Αθήνα", true},    // ά decomposes and composes back
      {u"東京 北京 서울", true},  // Han, Hangul syllables
      {u"Urlaub 😀 𝐀", true},      // beyond the plane
      {u"a\xDC80\xD800", true},   // lone surrogates
      {u"Mu\u0308ller", false},   // a mark that composes
      {u"\u1100\u1161", false},   // jamo that compose
      {u"\uAC00\u11A8", false},   // a trailing jamo joins the syllable
      {u"\u0B47\u0B3E", false},   // a vowel sign that composes
      {u"\u212B", false},         // the Angstrom sign is Å
      {u"\u0958", false},         // excluded from composition
      {u"\U0001D15E", false},     // likewise, beyond the plane
      {u"a\u0334\u0301", false},  // a mark that composes past another
  };
  for (const auto& c : cases) {
    EXPECT_EQ(IsPlainNfc(c.text), c.plain) << Hex(c.text);
    ToNfc(c.text, &nfc);
    EXPECT_EQ(Hex(nfc) == Hex(c.text), c.plain) << Hex(c.text);
  }
}

// Lone surrogates are characters of their own: they neither compose nor
// move, and they stay.
TEST(NfcTest, LoneSurrogatesStayInPlace) {
  String nfc;
  ToNfc(u"u\xDC80\x0308\xD800x", &nfc);
  EXPECT_EQ(Hex(nfc), "0075 DC80 0308 D800 0078");
}

}  // namespace
}  // namespace fnclean
