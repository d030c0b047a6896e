#include "app/rename.h"

#include <gtest/gtest.h>

#include "app_fixture.h"

namespace fnclean {
namespace {

const String kDir = u"C:\\D\\";
const std::string kGrin = "\xF0\x9F\x98\x80";  // U+1F600, a surrogate pair
const std::string kBeam = "\xF0\x9F\x98\x81";

struct NameCase {
  std::string name;
  std::vector<std::string> present;  // other files in the folder
  std::string expected;
};

TEST(MakeNewNameTest, CleansStemsAndFindsAFreeName) {
  const NameCase cases[] = {
      {"a" + kGrin + "b.txt", {}, "ab.txt"},
      {kGrin + ".txt", {}, "_.txt"},
      {".htaccess", {}, "_.htaccess"},
      {"photo .jpg", {}, "photo.jpg"},
      {" \t.txt", {}, "_.txt"},
      {"a." + kGrin, {}, "a." + kGrin},
      {"README", {}, "README"},
      {"name.", {}, "name."},
      {"report.final" + kGrin + ".pdf", {}, "report.final.pdf"},
      {"a" + kGrin + ".txt", {"a.txt"}, "a_1.txt"},
      {"a" + kGrin + ".txt", {"a.txt", "a_1.txt"}, "a_2.txt"},
      {kGrin, {"_"}, "__1"},
      {"x\xC2\xA0" + kGrin + ".txt", {}, "x\xC2\xA0.txt"},  // U+00A0 is no blank to trim
  };
  for (const NameCase& c : cases) {
    FakeApp f;
    for (const std::string& other : c.present) f.fs.AddFile(kDir + U16(other));
    MakeNewName(*f.app, kDir, U16(c.name));
    EXPECT_EQ(U8(f.app->OldName), c.name);
    EXPECT_EQ(U8(f.app->NewName), c.expected) << c.name;
  }
}

TEST(MakeNewNameTest, LoneSurrogatesAreDroppedToo) {
  FakeApp f;
  const String name = {u'a', 0xDC80, u'b', 0xD800, u'.', u't'};
  MakeNewName(*f.app, kDir, name);
  EXPECT_EQ(f.app->NewName, u"ab.t");
}

TEST(MakeNewNameTest, AllowedCharactersFilterTheStemOnly) {
  FakeApp f;
  f.app->UseDatFile = true;  // the default set of the data file
  const std::pair<std::string, std::string> cases[] = {
      {"Gr\xC3\xB6\xC3\x9F"
       "e (1).txt",
       "Gr\xC3\xB6\xC3\x9F"
       "e 1.txt"},
      {"(!).t(x)t", "_.t(x)t"},
      {"Caf\xC3\xA9.txt", "Caf.txt"},
  };
  for (const auto& [name, expected] : cases) {
    MakeNewName(*f.app, kDir, U16(name));
    EXPECT_EQ(U8(f.app->NewName), expected);
  }
  // The suffix is not filtered even when "_" and digits are not allowed.
  f.fs.AddFile(kDir + u"ab.txt");
  MakeNewName(*f.app, kDir, u"a(b).txt");
  EXPECT_EQ(f.app->NewName, u"ab_1.txt");
}

TEST(RenameOneTest, NothingIsTouchedWhenTheNameStays) {
  FakeApp f;
  f.fs.AddFile(kDir + u"README");
  RenameOne(*f.app, kDir, u"README");
  EXPECT_EQ(f.fs.rename_calls, 0);
  EXPECT_EQ(f.fs.exists_calls, 0);
  EXPECT_EQ(f.fs.attribute_writes, 0);
  EXPECT_EQ(f.app->FileCount, 0);
  EXPECT_TRUE(f.app->LogLines->empty());
}

TEST(RenameOneTest, HundredFailuresThenSuccessIsCountedAndLogged) {
  FakeApp f;
  const String old_name = U16("a" + kGrin + ".txt");
  f.fs.AddFile(kDir + old_name, "", kAttrReadOnly | kAttrHidden);
  f.fs.FailRenames(kDir + old_name, 100);
  RenameOne(*f.app, kDir, old_name);
  EXPECT_EQ(f.fs.rename_calls, 101);
  EXPECT_EQ(f.app->FileCount, 1);
  ASSERT_EQ(f.app->LogLines->size(), 1u);
  EXPECT_EQ((*f.app->LogLines)[0], kDir + old_name + u"\t" + kDir + u"a.txt");
  EXPECT_EQ(f.fs.GetAttributes(kDir + u"a.txt"), kAttrReadOnly | kAttrHidden);
  EXPECT_EQ(f.con.out, u"");
}

TEST(RenameOneTest, HundredAndOneFailuresReportAndKeepTheFile) {
  FakeApp f;
  const String old_name = U16("a" + kGrin + ".txt");
  f.fs.AddFile(kDir + old_name, "", kAttrReadOnly | kAttrSystem);
  f.fs.FailRenames(kDir + old_name, 101);
  f.con.keys = {u'x'};
  RenameOne(*f.app, kDir, old_name);
  EXPECT_EQ(f.fs.rename_calls, 101);
  EXPECT_EQ(f.app->FileCount, 0);
  EXPECT_TRUE(f.app->LogLines->empty());
  EXPECT_EQ(f.fs.GetAttributes(kDir + old_name), kAttrReadOnly | kAttrSystem);
  EXPECT_EQ(f.con.out, u"\a\r\nDie Datei \"" + kDir + old_name +
                           u"\" konnte nicht in \"a.txt\" umbenannt werden, (Taste)...");
  EXPECT_EQ(f.con.key_reads, 1);
}

TEST(RenameOneTest, FolderHoldingTheNewNameOrVanishedFileFails) {
  FakeApp f;
  const String taken = U16("t" + kGrin + ".txt");
  f.fs.AddFile(kDir + taken);
  f.fs.AddFolder(kDir + u"t.txt");
  RenameOne(*f.app, kDir, taken);
  EXPECT_TRUE(f.fs.Has(kDir + taken));
  EXPECT_TRUE(f.fs.DirectoryExists(kDir + u"t.txt"));
  // Gone between listing and rename.
  RenameOne(*f.app, kDir, U16("gone" + kGrin + ".txt"));
  EXPECT_EQ(f.app->FileCount, 0);
  EXPECT_EQ(f.fs.rename_calls, 202);
  EXPECT_EQ(f.con.key_reads, 2);
}

TEST(RenameOneTest, PathsTheLogCannotHoldAreNotRenamed) {
  FakeApp f(PathStyle::kPosix);
  const String dir = u"/d/";
  const std::string names[] = {"a|b" + kGrin + ".txt", "a\nb" + kGrin + ".txt",
                               "a\tb" + kGrin + ".txt", "a" + kGrin + ".txt "};
  for (const std::string& n : names) {
    f.fs.AddFile(dir + U16(n));
    RenameOne(*f.app, dir, U16(n));
    EXPECT_TRUE(f.fs.Has(dir + U16(n))) << n;
  }
  EXPECT_EQ(f.fs.rename_calls, 0);
  EXPECT_EQ(f.app->FileCount, 0);
  EXPECT_EQ(f.con.key_reads, 4);
}

class WalkTest : public ::testing::Test {
 protected:
  void Add(const std::string& path) { f.fs.AddFile(U16(path)); }
  std::vector<std::string> Names(const std::string& folder) {
    std::vector<std::string> out;
    for (const String& n : f.fs.Names(U16(folder))) out.push_back(U8(n));
    return out;
  }
  FakeApp f;
};

TEST_F(WalkTest, RenamesMatchingFilesInListingOrder) {
  f.app->InFile = u"C:\\D\\*.txt";
  Add("C:\\D\\x" + kGrin + ".txt");
  Add("C:\\D\\x" + kBeam + ".txt");
  Add("C:\\D\\y" + kGrin + ".doc");
  f.fs.AddFolder(u"C:\\D\\sub" + U16(kGrin) + u".txt");
  RenameInFolder(*f.app, kDir);
  EXPECT_EQ(Names("C:\\D"), (std::vector<std::string>{"x.txt", "x_1.txt", "y" + kGrin + ".doc",
                                                      "sub" + kGrin + ".txt"}));
  EXPECT_EQ(f.app->FileCount, 2);
}

TEST_F(WalkTest, OwnFilesAreNeverRenamed) {
  f.app->InFile = u"C:\\Tools\\*.*";
  f.process.program_path = u"C:\\Tools\\p" + U16(kGrin) + u".exe";
  f.app = std::make_unique<App>(f.fs, f.con, f.process);
  f.app->LogLines = std::make_unique<StringList>();
  f.app->InFile = u"C:\\Tools\\*.*";
  f.app->DatFileName = u"c:\\tools\\D" + U16(kGrin) + u".DAT";  // other case, same file
  f.app->LogFileName = U16("l" + kGrin + ".log");               // relative to C:\Work
  f.fs.current_dir = u"C:\\Tools";
  Add("C:\\Tools\\p" + kGrin + ".exe");
  Add("C:\\Tools\\D" + kGrin + ".dat");
  Add("C:\\Tools\\l" + kGrin + ".log");
  Add("C:\\Tools\\o" + kGrin + ".txt");
  RenameInFolder(*f.app, u"C:\\Tools\\");
  EXPECT_EQ(Names("C:\\Tools"),
            (std::vector<std::string>{"p" + kGrin + ".exe", "D" + kGrin + ".dat",
                                      "l" + kGrin + ".log", "o.txt"}));
}

TEST_F(WalkTest, EscStopsAfterTheFileAtHand) {
  f.app->InFile = u"C:\\D\\*.*";
  for (int i = 0; i < 5; ++i) Add("C:\\D\\" + std::to_string(i) + kGrin);
  f.fs.AddFolder(u"C:\\D\\sub");
  Add("C:\\D\\sub\\s" + kGrin);
  f.con.esc_on_poll = 3;  // typed while the second file was renamed
  RenameInTree(*f.app, kDir);
  EXPECT_TRUE(f.app->Aborted);
  EXPECT_EQ(f.app->FileCount, 2);
  EXPECT_EQ(Names("C:\\D\\sub"), (std::vector<std::string>{"s" + kGrin}));
}

TEST_F(WalkTest, CtrlCStopsLikeEsc) {
  f.app->InFile = u"C:\\D\\*.*";
  Add("C:\\D\\a" + kGrin);
  f.con.interrupted = true;
  RenameInFolder(*f.app, kDir);
  EXPECT_TRUE(f.app->Aborted);
  EXPECT_EQ(f.app->FileCount, 0);
}

TEST_F(WalkTest, EmptyFolderDoesNotPollTheConsole) {
  f.app->InFile = u"C:\\D\\*.*";
  f.fs.AddFolder(u"C:\\D");
  RenameInFolder(*f.app, kDir);
  EXPECT_EQ(f.con.polls, 0);
}

TEST_F(WalkTest, TreeWalkEntersEveryFolderButNeverRenamesOne) {
  f.app->InFile = u"C:\\D\\*.txt";
  Add("C:\\D\\a" + kGrin + ".txt");
  Add("C:\\D\\f" + kGrin + "\\b" + kGrin + ".txt");
  Add("C:\\D\\f" + kGrin + "\\deep\\c" + kGrin + ".txt");
  f.fs.unreadable.push_back(u"C:\\D\\locked");
  f.fs.AddFolder(u"C:\\D\\locked");
  RenameInTree(*f.app, kDir);
  EXPECT_EQ(f.app->FileCount, 3);
  EXPECT_TRUE(f.fs.Has(U16("C:\\D\\f" + kGrin + "\\deep\\c.txt")));
  ASSERT_EQ(f.app->LogLines->size(), 3u);
  EXPECT_EQ(U8((*f.app->LogLines)[1]),
            "C:\\D\\f" + kGrin + "\\b" + kGrin + ".txt\tC:\\D\\f" + kGrin + "\\b.txt");
}

TEST_F(WalkTest, LongFolderAndBadMasksArePassedOverButSubfoldersWalked) {
  const String long_dir = u"C:\\" + String(244, u'L') + u"\\";  // 248 with its "\"
  ASSERT_EQ(long_dir.size(), 248u);
  f.fs.AddFile(long_dir + U16("a" + kGrin + ".txt"));
  f.fs.AddFile(long_dir + U16("sub\\b" + kGrin + ".txt"));
  f.app->InFile = long_dir + u"*.txt";
  RenameInTree(*f.app, long_dir);
  EXPECT_TRUE(f.fs.Has(long_dir + U16("a" + kGrin + ".txt")));
  EXPECT_EQ(f.app->FileCount, 0) << "the subfolder's path is longer still";

  for (const char16_t* mask : {u"a[", u" ", u"a<b", u"a|b"}) {
    FakeApp g;
    g.fs.AddFile(kDir + U16("a" + kGrin + ".txt"));
    g.app->InFile = kDir + mask;
    RenameInFolder(*g.app, kDir);
    EXPECT_EQ(g.fs.rename_calls, 0) << U8(mask);
  }
}

TEST_F(WalkTest, ShorterFolderIsListed) {
  const String dir = u"C:\\" + String(243, u'L') + u"\\";  // 247
  f.fs.AddFile(dir + U16("a" + kGrin + ".txt"));
  f.app->InFile = dir + u"*.*";
  RenameInFolder(*f.app, dir);
  EXPECT_EQ(f.app->FileCount, 1);
}

// An in-file that named an existing file matches that name only, as the file
// system compares names; brackets in it are no character set.
TEST(WalkLiteralNameTest, MatchesTheExactNameOnly) {
  const std::string bracket = "Foto [1]" + kGrin + ".jpg", plain = "Foto 1" + kGrin + ".jpg";
  struct Case {
    PathStyle style;
    std::string in_name;
    bool literal;
    std::vector<std::string> expected;  // the folder's names after the walk
  };
  const Case cases[] = {
      {PathStyle::kWindows, bracket, true, {"Foto [1].jpg", plain, "a[.txt"}},
      {PathStyle::kPosix, bracket, true, {"Foto [1].jpg", plain, "a[.txt"}},
      {PathStyle::kWindows, "foto [1]" + kGrin + ".JPG", true, {"Foto [1].jpg", plain, "a[.txt"}},
      {PathStyle::kPosix, "foto [1]" + kGrin + ".JPG", true, {bracket, plain, "a[.txt"}},
      // As a mask, "[1]" is a set that matches "1".
      {PathStyle::kWindows, bracket, false, {bracket, "Foto 1.jpg", "a[.txt"}},
      // A name that is no valid mask still names its file.
      {PathStyle::kPosix, "a[.txt", true, {bracket, plain, "a[.txt"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.in_name + (c.literal ? " literal" : " mask"));
    FakeApp f(c.style);
    const String dir = c.style == PathStyle::kPosix ? u"/d/" : kDir;
    for (const std::string& name : {bracket, plain, std::string("a[.txt")})
      f.fs.AddFile(dir + U16(name));
    f.app->InFile = dir + U16(c.in_name);
    f.app->LiteralName = c.literal;
    RenameInFolder(*f.app, dir);
    std::vector<std::string> names;
    for (const String& n : f.fs.Names(dir)) names.push_back(U8(n));
    EXPECT_EQ(names, c.expected);
  }
}

TEST(WalkLiteralNameTest, AppliesInEveryFolderOfATree) {
  FakeApp f(PathStyle::kPosix);
  const String name = U16("[x]" + kGrin + ".txt");
  f.fs.AddFile(u"/d/" + name);
  f.fs.AddFile(u"/d/sub/" + name);
  f.fs.AddFile(U16("/d/sub/x" + kGrin + ".txt"));
  f.app->InFile = u"/d/" + name;
  f.app->LiteralName = true;
  RenameInTree(*f.app, u"/d/");
  EXPECT_EQ(f.app->FileCount, 2);
  EXPECT_TRUE(f.fs.Has(u"/d/[x].txt"));
  EXPECT_TRUE(f.fs.Has(u"/d/sub/[x].txt"));
  EXPECT_TRUE(f.fs.Has(U16("/d/sub/x" + kGrin + ".txt")));
}

TEST_F(WalkTest, PosixNamesMayHoldColonsAndBackslashes) {
  FakeApp p(PathStyle::kPosix);
  p.app->InFile = u"/d/a:b*";
  p.fs.AddFile(U16("/d/a:b\\" + kGrin + ".txt"));
  RenameInFolder(*p.app, u"/d/");
  EXPECT_TRUE(p.fs.Has(u"/d/a:b\\.txt"));
}

}  // namespace
}  // namespace fnclean
