#include "support/mask.h"

#include <gtest/gtest.h>

namespace fnclean {
namespace {

struct MatchCase {
  const char* mask;
  const char* name;
  bool matches;
};

TEST(MaskTest, MatchesWholeNames) {
  const MatchCase cases[] = {
      {"*.*", "README", true},
      {"*.*", ".htaccess", true},
      {"*.txt", "a.txt", true},
      {"*.txt", "a.TXT", true},
      {"*.txt", "a.txt.bak", false},
      {"*.TXT", "b.txt", true},
      {"a?c", "abc", true},
      {"a?c", "ac", false},
      {"a*?", "a", true},
      {"*?x", "x", true},
      {"a*", "a", true},
      {"*", "", true},
      {"[abc].txt", "b.txt", true},
      {"[abc].txt", "d.txt", false},
      {"[a-c]x", "Bx", true},
      {"[!a-c]x", "dx", true},
      {"[!a-c]x", "ax", false},
      {"[a-z]", "\xC3\xA4", false},
      {"[!a]", "\xC3\xA4", true},
      {"\xC3\xA4*", "\xC3\x84x", false},
      {"\xC3\xA4*", "\xC3\xA4x", true},
      {"*a*b*c", "xxaxxbxxc", true},
      {"*a*b*c", "xxaxxcxxb", false},
      {"ab", "abc", false},
  };
  for (const MatchCase& c : cases) {
    Mask mask;
    ASSERT_TRUE(mask.Compile(U16(c.mask))) << c.mask;
    EXPECT_EQ(mask.Matches(U16(c.name)), c.matches) << c.mask << " vs " << c.name;
  }
}

TEST(MaskTest, RejectsMalformedMasks) {
  const char* bad[] = {"[]", "[abc", "[-a]", "a[!]"};
  for (const char* text : bad) {
    Mask mask;
    EXPECT_FALSE(mask.Compile(U16(text))) << text;
  }
  String stars;
  for (int i = 0; i < 30; ++i) stars += u"*a";
  Mask thirty;
  EXPECT_TRUE(thirty.Compile(stars));
  Mask thirty_one;
  EXPECT_FALSE(thirty_one.Compile(stars + u"*"));
  Mask runs;
  EXPECT_TRUE(runs.Compile(u"**a")) << "a run of stars is one group";
}

TEST(MaskTest, SurrogatesMatchOnlyThemselvesOrWildcards) {
  Mask mask;
  ASSERT_TRUE(mask.Compile(u"a??b"));
  EXPECT_TRUE(
      mask.Matches(U16("a\xF0\x9F\x98\x80"
                       "b")));  // one emoji is two units
  ASSERT_TRUE(mask.Compile(u"a?b"));
  EXPECT_FALSE(
      mask.Matches(U16("a\xF0\x9F\x98\x80"
                       "b")));
}

}  // namespace
}  // namespace fnclean
