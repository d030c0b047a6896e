#include "support/paths.h"

#include <gtest/gtest.h>

namespace fnclean {
namespace {

TEST(PathsTest, ExtensionStartByStyle) {
  constexpr size_t npos = StringView::npos;
  const struct {
    const char16_t* name;
    size_t windows;
    size_t posix;
  } kCases[] = {
      {u"report.final.pdf", 12, 12},
      {u".bashrc", 0, npos},
      {u".config.old", 7, 7},
      {u"..x", 1, npos},
      {u"..", 1, npos},
      {u".", 0, npos},
      {u"...a.b", 4, 4},
      {u"name.", 4, 4},
      {u"README", npos, npos},
      {u"/home/u/.profile", 8, npos},
      {u"/a.b/c", 2, npos},  // "/" is no break on Windows
      {u"C:\\x.y\\.z", 7, 7},
  };
  for (const auto& c : kCases) {
    EXPECT_EQ(ExtensionStart(c.name, PathStyle::kWindows), c.windows) << String(c.name).size();
    EXPECT_EQ(ExtensionStart(c.name, PathStyle::kPosix), c.posix) << String(c.name).size();
  }
  EXPECT_EQ(ChangeFileExt(u"/opt/.fnclean", u".log", PathStyle::kPosix), u"/opt/.fnclean.log");
}

TEST(PathsTest, PlaceholderStems) {
  for (const char16_t* stem : {u"", u".", u".."}) {
    EXPECT_TRUE(NeedsPlaceholderStem(stem, PathStyle::kPosix)) << String(stem).size();
    EXPECT_EQ(NeedsPlaceholderStem(stem, PathStyle::kWindows), *stem == 0);
  }
  for (const char16_t* stem : {u"...", u"_", u".a", u" "})
    EXPECT_FALSE(NeedsPlaceholderStem(stem, PathStyle::kPosix));
}

}  // namespace
}  // namespace fnclean
