#include "support/parameter.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace fnclean {
namespace {

using Strings = std::vector<String>;

Strings Items(const TParamClass& p) {
  Strings result;
  for (int i = 1; i <= p.DateienCount(); ++i) result.push_back(p.GetDateien(i));
  return result;
}

Strings Options(const TParamClass& p) {
  Strings result;
  for (int i = 1; i <= p.ParameterCount(); ++i) result.push_back(p.GetParameter(i));
  return result;
}

std::string Show(const Strings& list) {
  std::string text = "{";
  for (const String& s : list) text += " \"" + U8(s) + "\"";
  return text + " }";
}

TEST(ParamCharSet, MembershipStopsAtU00FF) {
  const TCharSet set{u'/', u'-', 0x00FF, 0x012F, 0xFF0F};
  struct Case {
    char16_t c;
    bool member;
  };
  const Case cases[] = {
      {u'/', true},    {u'-', true},    {0x00FF, true},  {u'\\', false},
      {0x0000, false}, {0x012F, false}, {0x01FF, false},  // low byte of a member
      {0xFF0F, false}, {0xD800, false}, {u'|', false},
  };
  for (const Case& c : cases) EXPECT_EQ(set.Contains(c.c), c.member) << std::hex << +c.c;
  EXPECT_FALSE(TCharSet().Contains(u'/'));
}

TEST(ParamJoin, TrimsDropsBlanksAndJoinsWithBar) {
  struct Case {
    Strings args;
    String joined;
    Strings fields;
  };
  const Case cases[] = {
      {{}, u"", {}},
      {{u"a"}, u"a", {u"a"}},
      {{u" a\t", u"", u"b "}, u"a|b", {u"a", u"b"}},
      {{u"a", u" ", u"b"}, u"a|b", {u"a", u"b"}},
      {{u"", u"a"}, u"a", {u"a"}},
      // A trailing bar stays behind the last non-empty argument.
      {{u"a", u"b", u""}, u"a|b|", {u"a", u"b"}},
      {{u"|a||b|"}, u"|a||b|", {u"a", u"b"}},
      // Fields are not trimmed; only whole arguments are.
      {{u"a| b"}, u"a| b", {u"a", u" b"}},
      {{u"|"}, u"|", {}},
      {{u"\x01x\x1f"}, u"x", {u"x"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(Show(c.args));
    EXPECT_EQ(U8(JoinedParams(c.args)), U8(c.joined));
    EXPECT_EQ(Show(SplitParams(c.args)), Show(c.fields));
  }
}

// The program's own configuration: the arguments (as the platform splits the
// command line) go through SplitParams, options start with "/", letters are
// upper-cased.
TEST(ParamTokenize, ArgumentsGiveItemsAndOptions) {
  struct Case {
    Strings args;
    Strings items;
    Strings options;
  };
  const Case cases[] = {
      {{}, {}, {}},
      {{u"/c:x.dat"}, {}, {u"/C:x.dat"}},
      {{u"a/b"}, {u"a"}, {u"/B"}},
      {{u"*.txt", u"/v", u"/r"}, {u"*.txt"}, {u"/V", u"/R"}},
      {{u"/c:a/b"}, {}, {u"/C:a", u"/B"}},
      {{u"x/"}, {u"x"}, {u"/"}},
      {{u"//c"}, {}, {u"/", u"/C"}},
      {{u"/e:c:/dir/x.log"}, {}, {u"/E:c:", u"/Dir", u"/X.log"}},
      {{u"a|b"}, {u"a", u"b"}, {}},
      {{u"/e:x|y.log"}, {u"y.log"}, {u"/E:x"}},
      {{u"|"}, {}, {}},
      {{u" "}, {}, {}},
      {{u""}, {}, {}},
      {{u"a /b"}, {u"a"}, {u"/B"}},
      {{u"  my file.txt "}, {u"my file.txt"}, {}},
      {{u"/ä"}, {}, {u"/Ä"}},
      {{u"/?"}, {}, {u"/?"}},
      // Only the second character is upper-cased, and a blank is left alone.
      {{u"/help"}, {}, {u"/Help"}},
      {{u"/ x"}, {}, {u"/ x"}},
      // Only the text in front of the first "/" of an argument is an item.
      {{u"a/b c"}, {u"a"}, {u"/B c"}},
      {{u"/r", u"x.txt"}, {u"x.txt"}, {u"/R"}},
      {{u"a", u"b", u"/c:liste.dat", u"/?"}, {u"a", u"b"}, {u"/C:liste.dat", u"/?"}},
      // A backslash and characters that only look like "/" are not option
      // characters.
      {{u"c:\\x\\*.txt"}, {u"c:\\x\\*.txt"}, {}},
      {{u"a\uFF0Fb\u012Fc"}, {u"a\uFF0Fb\u012Fc"}, {}},
      // Lone surrogates pass through untouched.
      {{u"\xD800x/\xDC00"}, {u"\xD800x"}, {u"/\xDC00"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(Show(c.args));
    const TParamClass p(SplitParams(c.args), TCharSet{u'/'}, true);
    EXPECT_EQ(Show(Items(p)), Show(c.items));
    EXPECT_EQ(Show(Options(p)), Show(c.options));
  }
}

TEST(ParamTokenize, OtherOptionSetsAndCase) {
  struct Case {
    Strings args;
    TCharSet chars;
    bool upper;
    Strings items;
    Strings options;
  };
  const Case cases[] = {
      {{u"/v", u"/c:x"}, TCharSet{u'/'}, false, {}, {u"/v", u"/c:x"}},
      {{u"a-b/c"}, TCharSet{u'/', u'-'}, true, {u"a"}, {u"-B", u"/C"}},
      {{u"/v"}, TCharSet{}, true, {u"/v"}, {}},
      // The list is taken as it is: no splitting at "|" and no joining here.
      {{u"a|b /c"}, TCharSet{u'/'}, true, {u"a|b"}, {u"/C"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(Show(c.args));
    const TParamClass p(c.args, c.chars, c.upper);
    EXPECT_EQ(Show(Items(p)), Show(c.items));
    EXPECT_EQ(Show(Options(p)), Show(c.options));
  }
}

TEST(ParamTokenize, WholeArgumentsOnPosix) {
  struct Case {
    Strings args;
    Strings items;
    Strings options;
  };
  const Case cases[] = {
      {{}, {}, {}},
      {{u"-r"}, {}, {u"-r"}},
      {{u"-c:liste.dat"}, {}, {u"-c:liste.dat"}},
      {{u"-e:/tmp/x-y|z.log"}, {}, {u"-e:/tmp/x-y|z.log"}},
      // Taken as the shell gave them: a blank or a control at either end
      // belongs to the name, and an argument that starts with one is no
      // option.
      {{u" -v "}, {u" -v "}, {}},
      {{u"-v "}, {}, {u"-v "}},
      {{u"-e:log "}, {}, {u"-e:log "}},
      {{u"-V"}, {}, {u"-V"}},
      {{u"-"}, {}, {u"-"}},
      {{u"--"}, {}, {u"--"}},
      {{u"-ä"}, {}, {u"-ä"}},
      {{u"a-b"}, {u"a-b"}, {}},
      {{u"/tmp/a/b.txt"}, {u"/tmp/a/b.txt"}, {}},
      {{u"x|y.txt"}, {u"x|y.txt"}, {}},
      {{u" my file.txt "}, {u" my file.txt "}, {}},
      {{u"d\t", u"\x01x\x1f", u" t"}, {u"d\t", u"\x01x\x1f", u" t"}, {}},
      {{u"", u" ", u"\t"}, {u"", u" ", u"\t"}, {}},
      {{u"*.txt", u"-v", u"-r"}, {u"*.txt"}, {u"-v", u"-r"}},
      {{u"x", u"-c", u"y"}, {u"x", u"y"}, {u"-c"}},
      {{u"/v"}, {u"/v"}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(Show(c.args));
    const TParamClass p = TParamClass::WholeArguments(c.args, u'-');
    EXPECT_EQ(Show(Items(p)), Show(c.items));
    EXPECT_EQ(Show(Options(p)), Show(c.options));
  }
}

TEST(ParamGetters, OutOfRangeGivesEmpty) {
  TParamClass p(SplitParams({u"a", u"b", u"/v"}), TCharSet{u'/'}, true);
  ASSERT_EQ(p.DateienCount(), 2);
  ASSERT_EQ(p.ParameterCount(), 1);
  EXPECT_EQ(p.GetDateien(1), u"a");
  EXPECT_EQ(p.GetDateien(2), u"b");
  EXPECT_EQ(p.GetParameter(1), u"/V");
  for (int index : {-1, 0, 3, 1000}) EXPECT_EQ(p.GetDateien(index), u"") << index;
  for (int index : {-1, 0, 2}) EXPECT_EQ(p.GetParameter(index), u"") << index;

  p.ClearLists();
  EXPECT_EQ(p.DateienCount(), 0);
  EXPECT_EQ(p.ParameterCount(), 0);
  for (int index : {0, 1, 2}) {
    EXPECT_EQ(p.GetDateien(index), u"") << index;
    EXPECT_EQ(p.GetParameter(index), u"") << index;
  }
}

}  // namespace
}  // namespace fnclean
