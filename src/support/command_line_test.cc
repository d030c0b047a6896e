#include "support/command_line.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace fnclean {
namespace {

struct SplitCase {
  const char* name;
  StringView line;
  std::vector<String> expected;
};

std::vector<std::string> ToUtf8(const std::vector<String>& args) {
  std::vector<std::string> out;
  for (const String& arg : args) out.push_back(U8(arg));
  return out;
}

void ExpectSplits(const std::vector<SplitCase>& cases) {
  for (const SplitCase& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<String> actual = SplitWindowsCommandLine(c.line);
    EXPECT_EQ(actual, c.expected) << "got [" << ::testing::PrintToString(ToUtf8(actual)) << "]";
  }
}

TEST(SplitWindowsCommandLineTest, ProgramName) {
  ExpectSplits({
      {"empty line", u"", {}},
      {"program only", u"fnclean.exe", {}},
      {"blanks before the program", u"   fnclean a", {u"a"}},
      {"quoted program with a blank", u"\"C:\\Program Files\\fnclean.exe\" *.txt", {u"*.txt"}},
      {"text right behind the quoted program", u"\"C:\\x y\\fnclean.exe\"/r", {u"/r"}},
      {"unquoted program ends at a blank", u"C:\\Tools\\fn\"clean a", {u"a"}},
      {"unterminated quoted program", u"\"C:\\x y\\fnclean.exe a b", {}},
      {"program ends at a tab", u"fnclean\ta", {u"a"}},
  });
}

TEST(SplitWindowsCommandLineTest, Separators) {
  ExpectSplits({
      {"blanks", u"p a b", {u"a", u"b"}},
      {"runs of blanks and trailing blanks", u"p   a    b   ", {u"a", u"b"}},
      {"tab", u"p a\tb", {u"a", u"b"}},
      {"control U+0001",
       u"p a\x0001"
       u"b",
       {u"a", u"b"}},
      {"CR LF", u"p a\r\nb", {u"a", u"b"}},
      {"no-break space U+00A0 does not separate", u"p a\u00A0b", {u"a\u00A0b"}},
  });
}

TEST(SplitWindowsCommandLineTest, Quotes) {
  ExpectSplits({
      {"quoted blank", u"p \"my file.txt\"", {u"my file.txt"}},
      {"quotes inside a token", u"p a\"b c\"d", {u"ab cd"}},
      {"empty quotes give nothing", u"p \"\"", {}},
      {"empty quotes between arguments", u"p a \"\" b", {u"a", u"b"}},
      {"two empty pairs", u"p \"\"\"\"", {}},
      {"quoted blanks stay an argument", u"p \" \"", {u" "}},
      {"unclosed quote runs to the end", u"p \"a b", {u"a b"}},
      {"backslash does not escape a quote", u"p a\\\"b c\"", {u"a\\b c"}},
      {"trailing backslash kept", u"p \"C:\\dir\\\" x", {u"C:\\dir\\", u"x"}},
      {"option with quoted value", u"p /c:\"my data.dat\" /v", {u"/c:my data.dat", u"/v"}},
  });
}

TEST(SplitWindowsCommandLineTest, UnicodeSurvives) {
  ExpectSplits({
      // U+00E4 LATIN SMALL LETTER A WITH DIAERESIS
      {"umlaut", u"p \u00E4.txt", {u"\u00E4.txt"}},
      // U+1F600 GRINNING FACE as the pair D83D DE00
      {"surrogate pair", u"p a\xD83D\xDE00.txt", {u"a\xD83D\xDE00.txt"}},
      // lone high and lone low surrogates
      {"lone surrogates", u"p \xD83D x\xDE00", {u"\xD83D", u"x\xDE00"}},
  });
}

}  // namespace
}  // namespace fnclean
