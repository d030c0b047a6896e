#include "platform/win32/process_win32.h"

#include <gtest/gtest.h>

#include <set>
#include <vector>

#include "platform/win32/file_system_win32.h"
#include "platform/win32/windows_support.h"
#include "support/strings.h"
#include "win32_test_folder.h"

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

// LOCALAPPDATA names the user's folder; it is created, and both kinds of
// files share it.
TEST(Win32ProcessTest, UserFolderIsBelowLocalAppData) {
  const String base = NewTestFolder(u"fnclean-appdata-");
  ASSERT_FALSE(base.empty()) << ::GetLastError();
  wchar_t old[MAX_PATH * 4];
  const DWORD old_length = ::GetEnvironmentVariableW(L"LOCALAPPDATA", old, MAX_PATH * 4);
  ASSERT_TRUE(::SetEnvironmentVariableW(L"LOCALAPPDATA", Wide(base)));
  auto process = NewProcess();
  const String folder = process->UserFolder(UserFiles::kSettings);
  EXPECT_EQ(folder, base + u"\\fnclean\\");
  EXPECT_EQ(process->UserFolder(UserFiles::kHistory), folder);
  EXPECT_TRUE(NewFileSystem()->DirectoryExists(folder));
  ::SetEnvironmentVariableW(L"LOCALAPPDATA", old_length > 0 ? old : nullptr);
  ::RemoveDirectoryW(Wide(base + u"\\fnclean"));
  ::RemoveDirectoryW(Wide(base));
}

// The probe that finds the program's folder writable leaves nothing behind.
TEST(Win32ProcessTest, WritableProgramFolderKeepsNoProbe) {
  auto process = NewProcess();
  const String path = process->ProgramPath();
  const String folder = path.substr(0, path.find_last_of(u'\\') + 1);
  auto fs = NewFileSystem();
  Listing before, after;
  ASSERT_TRUE(fs->ListFolder(folder, &before));
  EXPECT_TRUE(process->ProgramFolderWritable());
  ASSERT_TRUE(fs->ListFolder(folder, &after));
  EXPECT_EQ(after.size(), before.size());
}

}  // namespace
}  // namespace fnclean::win32
