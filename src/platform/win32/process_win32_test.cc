#include <gtest/gtest.h>

#include <set>

#include "platform/win32/windows_support.h"

namespace fnclean::win32 {
namespace {

TEST(Win32ProcessTest, ProgramPathIsThisProgram) {
  auto process = NewProcess();
  String path = process->ProgramPath();
  wchar_t buffer[MAX_PATH * 4];
  DWORD length = ::GetModuleFileNameW(nullptr, buffer, MAX_PATH * 4);
  ASSERT_GT(length, 0u);
  EXPECT_EQ(path, FromWide(buffer, length));
  EXPECT_TRUE(NewFileSystem()->FileExists(path));
}

TEST(Win32ProcessTest, OptionsStartWithSlash) { EXPECT_EQ(NewProcess()->OptionChar(), u'/'); }

TEST(Win32ProcessTest, LocaleNamesAreAllThere) {
  FormatSettings settings = NewProcess()->LocaleFormatSettings();
  struct Group {
    const char* name;
    const String* names;
    size_t count;
  };
  const Group groups[] = {
      {"short day names", settings.ShortDayNames, 7},
      {"short month names", settings.ShortMonthNames, 12},
      {"long month names", settings.LongMonthNames, 12},
  };
  for (const Group& g : groups) {
    SCOPED_TRACE(g.name);
    std::set<String> distinct(g.names, g.names + g.count);
    EXPECT_EQ(distinct.size(), g.count);
    EXPECT_EQ(distinct.count(u""), 0u);
  }
  wchar_t sunday[64];
  ASSERT_GT(::GetLocaleInfoEx(LOCALE_NAME_USER_DEFAULT, LOCALE_SABBREVDAYNAME7, sunday, 64), 0);
  EXPECT_EQ(settings.ShortDayNames[0], FromWide(sunday)) << "the week starts with Sunday";
  wchar_t january[64];
  ASSERT_GT(::GetLocaleInfoEx(LOCALE_NAME_USER_DEFAULT, LOCALE_SMONTHNAME1, january, 64), 0);
  EXPECT_EQ(settings.LongMonthNames[0], FromWide(january));
}

TEST(Win32ProcessTest, QuietCriticalErrorsUntilRestored) {
  const UINT kEarlier = SEM_NOOPENFILEERRORBOX;
  UINT original = ::SetErrorMode(kEarlier);
  auto process = NewProcess();

  process->QuietCriticalErrors();
  process->QuietCriticalErrors();  // a second call must not forget the earlier mode
  EXPECT_EQ(::SetErrorMode(SEM_FAILCRITICALERRORS), static_cast<UINT>(SEM_FAILCRITICALERRORS));
  process->RestoreErrorMode();
  EXPECT_EQ(::SetErrorMode(kEarlier), kEarlier);

  ::SetErrorMode(original);
}

}  // namespace
}  // namespace fnclean::win32
