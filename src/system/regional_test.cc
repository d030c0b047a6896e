#include "system/regional.h"

#include <gtest/gtest.h>

#include <array>
#include <string>

namespace fnclean {
namespace {

using Months = std::array<String, 12>;

FormatSettings WithLongMonths(const Months& names) {
  FormatSettings settings;
  for (size_t i = 0; i < names.size(); ++i) settings.LongMonthNames[i] = names[i];
  return settings;
}

// Each case is tried at every position of the list, among names that must
// come through unchanged.
TEST(RegionalDayNames, FinalDotIsStripped) {
  struct Case {
    String name;
    String expected;
  };
  const Case cases[] = {
      {u"Mo.", u"Mo"}, {u"Mo", u"Mo"},   {u"Mo..", u"Mo."}, {u"", u""},
      {u".", u""},     {u".Mo", u".Mo"}, {u"M.o", u"M.o"},  {u"Di. ", u"Di. "},
  };
  for (const Case& c : cases) {
    for (size_t pos = 0; pos < 7; ++pos) {
      SCOPED_TRACE(U8(c.name) + " at " + std::to_string(pos));
      FormatSettings settings;
      for (String& name : settings.ShortDayNames) name = u"Sa";
      settings.ShortDayNames[pos] = c.name;
      settings.ShortMonthNames[0] = u"Jan.";
      StripDayNameDots(settings);
      for (size_t i = 0; i < 7; ++i)
        EXPECT_EQ(U8(settings.ShortDayNames[i]), U8(i == pos ? c.expected : u"Sa")) << i;
      EXPECT_EQ(settings.ShortMonthNames[0], u"Jan.");
    }
  }
}

TEST(RegionalMonthNames, ShortJanuaryAndMarch) {
  struct Case {
    String name;
    String expected;
  };
  const Case cases[] = {
      {u"Jan", u"Jän"},   {u"jan", u"Jän"},   {u"JAN", u"Jän"},   {u"jAN", u"Jän"},
      {u"Mrz", u"Mär"},   {u"mrz", u"Mär"},   {u"MRZ", u"Mär"},   {u"Mär", u"Mär"},
      {u"Jän", u"Jän"},   {u"Mar", u"Mar"},   {u"Janv", u"Janv"}, {u"Ja", u"Ja"},
      {u" Jan", u" Jan"}, {u"Jan.", u"Jan."}, {u"", u""},         {u"Feb", u"Feb"},
  };
  for (const Case& c : cases) {
    for (size_t pos = 0; pos < 12; ++pos) {
      SCOPED_TRACE(U8(c.name) + " at " + std::to_string(pos));
      FormatSettings settings;
      for (String& name : settings.ShortMonthNames) name = u"Okt";
      settings.ShortMonthNames[pos] = c.name;
      settings.LongMonthNames[0] = u"Jan";
      settings.ShortDayNames[0] = u"Jan";
      AdjustMonthNames(settings);
      for (size_t i = 0; i < 12; ++i)
        EXPECT_EQ(U8(settings.ShortMonthNames[i]), U8(i == pos ? c.expected : u"Okt")) << i;
      // The short rule does not reach the long names or the day names.
      EXPECT_EQ(settings.LongMonthNames[0], u"Jan");
      EXPECT_EQ(settings.ShortDayNames[0], u"Jan");
    }
  }
}

TEST(RegionalMonthNames, OnlyFirstLongJanuaryChanges) {
  const Months german = {u"Januar", u"Februar", u"März",      u"April",   u"Mai",      u"Juni",
                         u"Juli",   u"August",  u"September", u"Oktober", u"November", u"Dezember"};
  Months german_after = german;
  german_after[0] = u"Jänner";
  const Months english = {u"January",   u"February", u"March",    u"April",
                          u"May",       u"June",     u"July",     u"August",
                          u"September", u"October",  u"November", u"December"};
  const Months french = {u"janvier",   u"février", u"mars",     u"avril",
                         u"mai",       u"juin",    u"juillet",  u"août",
                         u"septembre", u"octobre", u"novembre", u"décembre"};
  const Months twice = {u"X", u"jANUAR", u"Januar", u"X", u"X", u"X",
                        u"X", u"X",      u"X",      u"X", u"X", u"JANUAR"};
  const Months twice_after = {u"X", u"Jänner", u"Januar", u"X", u"X", u"X",
                              u"X", u"X",      u"X",      u"X", u"X", u"JANUAR"};
  const Months last = {u"Jan", u"X", u"X", u"X", u"X", u"X",
                       u"X",   u"X", u"X", u"X", u"X", u"januar"};
  const Months last_after = {u"Jan", u"X", u"X", u"X", u"X", u"X",
                             u"X",   u"X", u"X", u"X", u"X", u"Jänner"};
  const Months near = {u"Januar ", u"Jänner", u"Jan", u"Januare", u"Janua", u"",
                       u"X",       u"X",      u"X",   u"X",       u"X",     u"X"};
  struct Case {
    const char* name;
    Months names;
    Months expected;
  };
  const Case cases[] = {
      {"german", german, german_after}, {"english", english, english}, {"french", french, french},
      {"twice", twice, twice_after},    {"last", last, last_after},    {"near misses", near, near},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FormatSettings settings = WithLongMonths(c.names);
    AdjustMonthNames(settings);
    for (size_t i = 0; i < 12; ++i)
      EXPECT_EQ(U8(settings.LongMonthNames[i]), U8(c.expected[i])) << i;
  }
}

}  // namespace
}  // namespace fnclean
