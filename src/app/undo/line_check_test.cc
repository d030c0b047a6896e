#include "app/undo/line_check.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace fnclean {
namespace {

constexpr PathStyle kWin = PathStyle::kWindows;
constexpr PathStyle kPosix = PathStyle::kPosix;

// The lines an undo follows name one entry of one folder by two full paths;
// the walk writes no other.
TEST(CheckLogLineTest, OnlyTwoFullPathsInOneFolder) {
  const struct {
    PathStyle style;
    const char16_t* before;
    const char16_t* after;
    LineFault fault;
  } cases[] = {
      {kPosix, u"/d/a\U0001F600", u"/d/a", LineFault::kNone},
      {kPosix, u"/a\U0001F600", u"/a", LineFault::kNone},
      {kPosix, u"/d/sub\U0001F600", u"/d/sub", LineFault::kNone},  // a folder with -d
      {kWin, u"C:\\d\\a\U0001F600.txt", u"C:\\d\\a.txt", LineFault::kNone},
      {kWin, u"C:\\d\\a\U0001F600.txt", u"c:\\D\\a.txt", LineFault::kNone},
      {kWin, u"C:\\\u00C4\\a\U0001F600", u"C:\\\u00E4\\a", LineFault::kNone},
      {kWin, u"\\\\srv\\share\\a\U0001F600", u"\\\\srv\\share\\a", LineFault::kNone},
      {kPosix, u"/d/a\U0001F600", u"", LineFault::kOnePath},
      {kPosix, u"", u"/d/a", LineFault::kOnePath},
      {kPosix, u"a\U0001F600", u"a", LineFault::kNotFull},
      {kPosix, u"/d/a\U0001F600", u"d/a", LineFault::kNotFull},
      {kWin, u"C:a\U0001F600", u"C:a", LineFault::kNotFull},
      {kWin, u"\\d\\a\U0001F600", u"\\d\\a", LineFault::kNotFull},
      {kWin, u"\\\\srv", u"\\\\srv\\a", LineFault::kNotFull},
      {kPosix, u"/d/a\U0001F600", u"/d/", LineFault::kNoName},
      {kPosix, u"/d/a\U0001F600", u"/d/..", LineFault::kNoName},
      {kPosix, u"/d/.", u"/d/a", LineFault::kNoName},
      {kWin, u"C:\\d\\a\U0001F600", u"C:\\d\\", LineFault::kNoName},
      {kWin, u"C:\\d\\a\U0001F600", u"C:\\d/", LineFault::kNoName},
      // A cut "new" path that names a sibling of the folder.
      {kPosix, u"/m/sib2/b\U0001F600", u"/m/sib", LineFault::kTwoFolders},
      {kPosix, u"/d/a\U0001F600", u"/e/a", LineFault::kTwoFolders},
      {kPosix, u"/d/a\U0001F600", u"/D/a", LineFault::kTwoFolders},
      {kPosix, u"/d/a\U0001F600", u"/d//a", LineFault::kTwoFolders},
      {kPosix, u"/d/a\U0001F600", u"/d/x\\a", LineFault::kNone},  // "\" is a name's character
      {kWin, u"C:\\d\\a\U0001F600", u"C:\\d\\x/a", LineFault::kTwoFolders},
      {kWin, u"C:\\d\\a\U0001F600", u"D:\\d\\a", LineFault::kTwoFolders},
      {kWin, u"C:\\d\\a\U0001F600", u"C:\\d\\e\\a", LineFault::kTwoFolders},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(CheckLogLine(c.before, c.after, c.style), c.fault)
        << U8(c.before) << " | " << U8(c.after) << (c.style == kWin ? " (Windows)" : " (POSIX)");
  }
}

// A newer run that renamed a path, or a folder above it, is found by the
// keys of the paths an undo renames back from, spelled as the system takes
// them.
TEST(CheckLogLineTest, KeysOfAPathAndTheFoldersAboveIt) {
  const auto keys = [](StringView path, PathStyle style) {
    std::vector<uint64_t> k;
    AddPathKeys(path, style, &k);
    std::sort(k.begin(), k.end());
    return k;
  };
  const auto has = [](const std::vector<uint64_t>& k, StringView path, PathStyle style) {
    return std::binary_search(k.begin(), k.end(), PathKey(path, style));
  };
  const std::vector<uint64_t> posix = keys(u"/d/sub/f", kPosix);
  EXPECT_EQ(posix.size(), 3u);
  for (const StringView path : {u"/d/sub/f", u"/d/sub", u"/d"})
    EXPECT_TRUE(has(posix, path, kPosix));
  for (const StringView path : {u"/d/sub/F", u"/d/su", u"/", u"/d/sub/"})
    EXPECT_FALSE(has(posix, path, kPosix)) << U8(path);
  const std::vector<uint64_t> win = keys(u"C:\\D\\Sub\\f", kWin);
  EXPECT_EQ(win.size(), 3u);
  for (const StringView path : {u"c:\\d\\sub\\F", u"C:/d/SUB", u"c:\\D"})
    EXPECT_TRUE(has(win, path, kWin)) << U8(path);
  for (const StringView path : {u"C:", u"C:\\", u"C:\\D\\Su"})
    EXPECT_FALSE(has(win, path, kWin)) << U8(path);
}

}  // namespace
}  // namespace fnclean
