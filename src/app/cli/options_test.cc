#include "app/cli/options.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "app/cli/driver.h"
#include "fakes.h"

namespace fnclean {
namespace {

// A value each kind of option takes.
String SampleValue(Takes takes) {
  switch (takes) {
    case Takes::kFile:
      return u"x.dat";
    case Takes::kTarget:
      return u"windows";
    case Takes::kNumber:
      return u"2";
    case Takes::kCodePage:
      return u"cp1251";
    case Takes::kLanguage:
      return u"uk";
    case Takes::kRun:
    case Takes::kNothing:
      break;
  }
  return String();
}

// Every spelling of an option the table gives its platform: "/C:x.dat" on
// Windows; "-c=x.dat" and "--data=x.dat" on POSIX.
std::vector<String> Spellings(const Option& option, PathStyle style) {
  const String value = option.value == Value::kNone ? String() : SampleValue(option.takes);
  std::vector<String> spellings;
  const bool posix = style == PathStyle::kPosix;
  for (const char16_t letter : LettersOn(option, style)) {
    String spelling = posix ? String{u'-', PosixLetter(letter)} : String{u'/', letter};
    if (!value.empty()) spelling += (posix ? u"=" : u":") + value;
    spellings.push_back(spelling);
  }
  if (posix && !option.long_form.empty())
    spellings.push_back(String(option.long_form) + (value.empty() ? String() : u"=" + value));
  return spellings;
}

// Each option of the table that the parser reads is found by it in each
// spelling the table gives it: a new entry needs no second list.
TEST(OptionTable, TheParserFindsEveryOptionInEverySpelling) {
  int checked = 0;
  for (const PathStyle style : {PathStyle::kWindows, PathStyle::kPosix}) {
    for (const Option& option : OptionTable()) {
      if (option.apply == nullptr || !KnownOn(option, style)) continue;
      for (const String& spelling : Spellings(option, style)) {
        SCOPED_TRACE(U8(spelling));
        const bool posix = style == PathStyle::kPosix;
        FakeFileSystem fs(style);
        FakeConsole con;
        FakeProcess process;
        process.option_char = posix ? u'-' : u'/';
        process.program_path = posix ? u"/opt/fnclean/fnclean" : u"C:\\Tools\\fnclean.exe";
        App app(fs, con, process);
        app.style = style;
        fs.AddFolder(posix ? u"/work" : u"C:\\Work");
        InitProgram(app);
        con.out.clear();
        process.arguments = {spelling, posix ? u"/work/" : u"C:\\Work\\"};
        PrepareRun(app);
        EXPECT_EQ(con.Text().find("Der Parameter"), std::string::npos) << con.Text();
        ++checked;
      }
    }
  }
  // 14 spellings on Windows; on POSIX 13 short ones and 14 long ones.
  EXPECT_EQ(checked, 41);
}

// The help and the settings take each option's place from the table: the
// places are unique, so no two entries fight for one.
TEST(OptionTable, PlacesAndSpellingsAreUnique) {
  std::vector<int> help, settings;
  std::vector<String> names;
  for (const Option& option : OptionTable()) {
    if (option.help_place > 0) help.push_back(option.help_place);
    if (option.settings_place > 0) settings.push_back(option.settings_place);
    EXPECT_EQ(option.settings_place > 0, option.setting != nullptr) << U8(option.long_form);
    for (const String& spelling : Spellings(option, PathStyle::kPosix))
      names.push_back(spelling.substr(0, spelling.find(u'=')));
    for (const char16_t letter : option.posix_letters) names.push_back(String{u'-', letter});
  }
  for (std::vector<int>* places : {&help, &settings}) {
    std::sort(places->begin(), places->end());
    EXPECT_EQ(std::adjacent_find(places->begin(), places->end()), places->end());
  }
  std::sort(names.begin(), names.end());
  EXPECT_EQ(std::adjacent_find(names.begin(), names.end()), names.end());
}

}  // namespace
}  // namespace fnclean
