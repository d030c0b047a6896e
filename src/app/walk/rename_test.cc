#include "app/walk/rename.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include "app/record/log_format.h"
#include "app/walk/walk.h"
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
      // A whole emoji sequence goes from the stem, and the free name is
      // found for what is left; the extension keeps its emoji.
      {"Familie👨‍👩‍👧.jpg", {"Familie.jpg"}, "Familie_1.jpg"},
      {"Daumen 👍 hoch.👷🏼‍♀️", {}, "Daumen hoch.👷🏼‍♀️"},
  };
  for (const NameCase& c : cases) {
    FakeApp f;
    for (const std::string& other : c.present) f.fs.AddFile(kDir + U16(other));
    EXPECT_EQ(U8(MakeNewName(*f.app, kDir, U16(c.name))), c.expected) << c.name;
  }
}

TEST(MakeNewNameTest, LoneSurrogatesAreDroppedToo) {
  FakeApp f;
  const String name = {u'a', 0xDC80, u'b', 0xD800, u'.', u't'};
  EXPECT_EQ(MakeNewName(*f.app, kDir, name), u"ab.t");
}

TEST(MakeNewNameTest, AllowedCharactersFilterTheStemOnly) {
  FakeApp f;
  f.app->opt.UseDatFile = true;  // the default set of the data file
  const std::pair<std::string, std::string> cases[] = {
      {"Gr\xC3\xB6\xC3\x9F"
       "e (1).txt",
       "Gr\xC3\xB6\xC3\x9F"
       "e 1.txt"},
      {"(!).t(x)t", "_.t(x)t"},
      {"Caf\xC3\xA9.txt", "Caf.txt"},
      {"Mu\xCC\x88ller.txt", "M\xC3\xBCller.txt"},  // u + U+0308 is the allowed ü
  };
  for (const auto& [name, expected] : cases) {
    EXPECT_EQ(U8(MakeNewName(*f.app, kDir, U16(name))), expected);
  }
  // The suffix is not filtered even when "_" and digits are not allowed.
  f.fs.AddFile(kDir + u"ab.txt");
  EXPECT_EQ(MakeNewName(*f.app, kDir, u"a(b).txt"), u"ab_1.txt");
}

TEST(RenameOneTest, NothingIsTouchedWhenTheNameStays) {
  FakeApp f;
  WalkRoom room(f.app->opt.Rules);
  f.fs.AddFile(kDir + u"README");
  RenameOne(*f.app, room, kDir, u"README");
  EXPECT_EQ(f.fs.rename_calls, 0);
  EXPECT_EQ(f.fs.exists_calls, 0);
  EXPECT_EQ(f.fs.attribute_writes, 0);
  EXPECT_EQ(f.app->FileCount, 0);
  EXPECT_TRUE(f.app->record->LogLines->empty());
}

TEST(RenameOneTest, HundredFailuresThenSuccessIsCountedAndLogged) {
  FakeApp f;
  WalkRoom room(f.app->opt.Rules);
  const String old_name = U16("a" + kGrin + ".txt");
  f.fs.AddFile(kDir + old_name, "", kAttrReadOnly | kAttrHidden);
  f.fs.FailRenames(kDir + old_name, 100);
  RenameOne(*f.app, room, kDir, old_name);
  EXPECT_EQ(f.fs.rename_calls, 101);
  EXPECT_EQ(f.app->FileCount, 1);
  ASSERT_EQ(f.app->record->LogLines->size(), 1u);
  EXPECT_EQ((*f.app->record->LogLines)[0], kDir + old_name + u"\t" + kDir + u"a.txt");
  EXPECT_EQ(f.fs.GetAttributes(kDir + u"a.txt"), kAttrReadOnly | kAttrHidden);
  EXPECT_EQ(f.con.out, u"");
}

TEST(RenameOneTest, HundredAndOneFailuresReportAndKeepTheFile) {
  FakeApp f;
  WalkRoom room(f.app->opt.Rules);
  const String old_name = U16("a" + kGrin + ".txt");
  f.fs.AddFile(kDir + old_name, "", kAttrReadOnly | kAttrSystem);
  f.fs.FailRenames(kDir + old_name, 101);
  f.con.keys = {u'x'};
  RenameOne(*f.app, room, kDir, old_name);
  EXPECT_EQ(f.fs.rename_calls, 101);
  EXPECT_EQ(f.app->FileCount, 0);
  EXPECT_TRUE(f.app->record->LogLines->empty());
  EXPECT_EQ(f.fs.GetAttributes(kDir + old_name), kAttrReadOnly | kAttrSystem);
  EXPECT_EQ(f.con.out, u"\a\r\nDie Datei \"" + kDir + old_name +
                           u"\" konnte nicht in \"a.txt\" umbenannt werden, (Taste)...");
  EXPECT_EQ(f.con.key_reads, 1);
}

// Where someone can press a key, a failure asks for one, at the terminal
// also when the output is redirected; where nobody can, the line ends with
// its reason.
TEST(RenameOneTest, FailureLineSuitsWhereItGoes) {
  const std::u16string failed =
      u"Die Datei \"C:\\D\\a\U0001F600.txt\" konnte nicht in \"a.txt\" "
      u"umbenannt werden (Zugriff verweigert)";
  const std::u16string waiting = failed + u", (Taste)...";
  const struct {
    const char* name;
    bool can_ask, output_is_terminal;
    std::u16string out, terminal;
    int key_reads;
  } cases[] = {
      {"at a terminal", true, true, waiting, u"", 1},
      {"output redirected", true, false, waiting, u"\r\n" + waiting + u"\r\n", 1},
      {"from a script", false, false, failed + u"!", u"", 0},
      {"script, output on a screen", false, true, failed + u"!", u"", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    FakeApp f;
    WalkRoom room(f.app->opt.Rules);
    const String old_name = U16("a" + kGrin + ".txt");
    f.fs.AddFile(kDir + old_name);
    f.fs.FailRenames(kDir + old_name, 101);
    f.fs.last_failure = {Fault::kAccessDenied};
    f.con.can_ask = c.can_ask;
    f.con.output_is_terminal = c.output_is_terminal;
    RenameOne(*f.app, room, kDir, old_name);
    EXPECT_EQ(U8(f.con.out), U8(u"\a\r\n" + c.out));
    EXPECT_EQ(U8(f.con.terminal), U8(c.terminal));
    EXPECT_EQ(f.con.key_reads, c.key_reads);
  }
}

TEST(RenameOneTest, FolderHoldingTheNewNameOrVanishedFileFails) {
  FakeApp f;
  WalkRoom room(f.app->opt.Rules);
  const String taken = U16("t" + kGrin + ".txt");
  f.fs.AddFile(kDir + taken);
  f.fs.AddFolder(kDir + u"t.txt");
  RenameOne(*f.app, room, kDir, taken);
  EXPECT_TRUE(f.fs.Has(kDir + taken));
  EXPECT_TRUE(f.fs.DirectoryExists(kDir + u"t.txt"));
  // Gone between listing and rename.
  RenameOne(*f.app, room, kDir, U16("gone" + kGrin + ".txt"));
  EXPECT_EQ(f.app->FileCount, 0);
  EXPECT_EQ(f.fs.rename_calls, 2) << "neither attempt could succeed when repeated";
  EXPECT_EQ(f.con.key_reads, 2);
  EXPECT_EQ(f.con.Text(), "\a\r\nDie Datei \"C:\\D\\t" + kGrin +
                              ".txt\" konnte nicht in \"t.txt\" umbenannt werden, (Taste)..."
                              "\a\r\nDie Datei \"C:\\D\\gone" +
                              kGrin +
                              ".txt\" konnte nicht in \"gone.txt\" umbenannt werden, (Taste)...");
}

// A Windows log cannot hold a line break, TAB or "|" in a path, so such a
// path is never renamed there (no Windows name holds one; a blank at its end
// stands in quotes); a POSIX log escapes them, so there every name is cleaned.
TEST(RenameOneTest, PathsTheLogCannotHoldAreNotRenamed) {
  for (const PathStyle style : {PathStyle::kWindows, PathStyle::kPosix}) {
    const bool posix = style == PathStyle::kPosix;
    FakeApp f(style);
    WalkRoom room(f.app->opt.Rules);
    const struct {
      std::string folder, name;
      bool renamed;  // on Windows
    } kCases[] = {
        {"/d/", "a|b" + kGrin + ".txt", false},
        {"/d/", "a\nb" + kGrin + ".txt", false},
        {"/d/", "a\tb" + kGrin + ".txt", false},
        {"/d/", "a" + kGrin + ".txt ", true},
        // The folder's part counts too, and what was found for one folder is
        // not taken for the next.
        {"/d|e/", "a" + kGrin + ".txt", false},
        {"/d/", "b" + kGrin + ".txt", true},
        {"/d\te/", "a" + kGrin + ".txt", false},
        {"/d\te/", "b" + kGrin + ".txt", false},
        {"/e/", "a" + kGrin + ".txt", true},
    };
    int renamed = 0, refused = 0;
    for (const auto& c : kCases) {
      String dir = U16(c.folder);
      if (!posix) {
        std::replace(dir.begin(), dir.end(), u'/', u'\\');
        dir = u"C:" + dir;
      }
      f.fs.AddFolder(dir.substr(0, dir.size() - 1));
      f.fs.AddFile(dir + U16(c.name));
      RenameOne(*f.app, room, dir, U16(c.name));
      const bool done = c.renamed || posix;
      EXPECT_EQ(f.fs.Has(dir + U16(c.name)), !done) << posix << c.folder << c.name;
      (done ? renamed : refused)++;
    }
    EXPECT_EQ(f.fs.rename_calls, renamed);
    EXPECT_EQ(f.app->FileCount, renamed);
    EXPECT_EQ(f.con.key_reads, refused);
  }
}

TEST(MoveWithRetriesTest, OnlyFailuresThatMayPassAreTriedAgain) {
  const struct {
    RenameResult failure;
    int failures;
    RenameResult result;
    int calls;
  } cases[] = {
      {RenameResult::kBusy, 100, RenameResult::kDone, 101},
      {RenameResult::kBusy, 101, RenameResult::kBusy, 101},
      {RenameResult::kFailed, 1, RenameResult::kFailed, 1},
      {RenameResult::kTaken, 1, RenameResult::kTaken, 1},
      {RenameResult::kSourceGone, 1, RenameResult::kSourceGone, 1},
  };
  for (const auto& c : cases) {
    FakeFileSystem fs;
    fs.AddFile(u"C:\\D\\a");
    fs.FailRenames(u"C:\\D\\a", c.failures, c.failure);
    EXPECT_EQ(MoveWithRetries(fs, u"C:\\D\\a", u"C:\\D\\b"), c.result) << c.failures;
    EXPECT_EQ(fs.rename_calls, c.calls) << c.failures;
  }
}

// A folder whose renames the system refuses for good (a read-only share)
// costs one attempt a file, each failure told at once with its reason; a
// file that is busy is tried again, up to the attempts a rename gets.
TEST(RenameOneTest, AFailureThatCannotPassCostsOneAttempt) {
  const struct {
    RenameResult failure;
    int attempts;
  } kCases[] = {{RenameResult::kFailed, 1}, {RenameResult::kBusy, kRenameAttempts}};
  constexpr int kFiles = 5;
  for (const auto& c : kCases) {
    FakeApp f(PathStyle::kPosix);
    f.app->opt.InFile = u"/d/*";
    f.con.can_ask = false;
    f.fs.last_failure = {Fault::kAccessDenied};
    for (int i = 0; i < kFiles; ++i) {
      const String name = u"/d/f" + IntToStr(i) + U16(kGrin) + u".txt";
      f.fs.AddFile(name);
      f.fs.FailRenames(name, 1000, c.failure);
    }
    RenameInFolder(*f.app, u"/d/");
    EXPECT_EQ(f.fs.rename_calls, kFiles * c.attempts);
    EXPECT_EQ(f.app->FileCount, 0);
    EXPECT_EQ(f.app->Status, RunStatus::kFailed);
    std::string expected;
    for (int i = 0; i < kFiles; ++i)
      expected += "\a\r\nDie Datei \"/d/f" + std::to_string(i) + kGrin +
                  ".txt\" konnte nicht in \"f" + std::to_string(i) +
                  ".txt\" umbenannt werden (Zugriff verweigert)!";
    EXPECT_EQ(f.con.Text(), expected);
  }
}

// Attributes cost calls only where they can block a rename, and a file ends
// with the attributes it had, whatever happened to its rename.
TEST(RenameOneTest, AttributesAreKeptAndTouchedOnlyWhenTheyBlock) {
  enum Trouble { kNone, kRefused, kVanished, kTargetFile, kTargetFolder };
  constexpr int32_t kRO = kAttrReadOnly, kH = kAttrHidden, kS = kAttrSystem, kA = kAttrArchive;
  const struct {
    const char* label;
    int32_t attributes;
    int32_t blocking;  // attribute bits the file system refuses to rename
    Trouble trouble;
    const char* final_name;  // UTF-8; "" when the file is gone
    int writes;              // attribute writes the rename cost
  } kCases[] = {
      {"archive", kA, 0, kNone, "a.txt", 0},
      {"read-only", kRO | kA, 0, kNone, "a.txt", 0},
      {"hidden", kH, 0, kNone, "a.txt", 0},
      {"system", kS, 0, kNone, "a.txt", 0},
      {"read-only refused", kRO | kA, kRO, kNone, "a.txt", 2},
      {"hidden+system refused", kH | kS, kH | kS, kNone, "a.txt", 2},
      {"archive cannot block", kA, kRO, kRefused, "a\U0001F600.txt", 0},
      {"locked read-only", kRO | kH, 0, kRefused, "a\U0001F600.txt", 2},
      {"vanished", kRO | kH, 0, kVanished, "", 0},
      {"target taken", kRO | kH, 0, kTargetFile, "a_1.txt", 0},
      {"target taken, refused", kRO, kRO, kTargetFile, "a_1.txt", 2},
      {"folder at the target", kRO | kS, 0, kTargetFolder, "a\U0001F600.txt", 0},
  };
  for (const auto& c : kCases) {
    FakeApp f;
    const String old_name = U16("a" + kGrin + ".txt");
    f.fs.AddFile(kDir + old_name, "", c.attributes);
    f.fs.blocking_attributes = c.blocking;
    if (c.trouble == kRefused) f.fs.FailRenames(kDir + old_name, kRenameAttempts);
    if (c.trouble == kTargetFile) f.fs.AddFile(kDir + u"a.txt");
    if (c.trouble == kTargetFolder) f.fs.AddFolder(kDir + u"a.txt");
    if (c.trouble == kVanished)
      f.fs.before_rename = [&](const String& from, const String&) { f.fs.DeleteFile(from); };
    f.con.keys = {u'x'};
    f.app->opt.InFile = kDir + u"*.*";
    RenameInFolder(*f.app, kDir);
    EXPECT_EQ(f.fs.attribute_reads, 0) << c.label << ": the listing gave them";
    const std::string final_name = c.final_name;
    if (final_name.empty()) {
      EXPECT_FALSE(f.fs.Has(kDir + old_name)) << c.label;
    } else {
      EXPECT_EQ(f.fs.GetAttributes(kDir + U16(final_name)), c.attributes) << c.label;
    }
    EXPECT_EQ(f.fs.attribute_writes, c.writes) << c.label;
    EXPECT_EQ(f.app->FileCount, final_name.starts_with("a_") || final_name == "a.txt") << c.label;
  }
}

// One folder cleaned by the walk: which names the dirty files end up with.
struct CollisionCase {
  const char* label;
  PathStyle style;
  std::vector<std::string> present;  // clean files, there before the run
  std::vector<std::string> dirty;    // files to clean, in listing order
  std::vector<std::string> targets;  // their new names, in the same order
  std::string log = "";              // the log file, when not the default
  std::function<void(FakeFileSystem&, const String& from, const String& to)> racer = nullptr;
};

TEST(CollisionTest, TheLowestFreeNumberedNameIsTaken) {
  const std::string e = kGrin;
  const CollisionCase cases[] = {
      {"gaps in the numbers",
       PathStyle::kWindows,
       {"a.txt", "a_1.txt", "a_3.txt"},
       {"a" + e + ".txt", "a" + kBeam + ".txt", e + "a.txt"},
       {"a_2.txt", "a_4.txt", "a_5.txt"}},
      {"names made earlier in the run",
       PathStyle::kPosix,
       {},
       {"b" + e, "b" + kBeam, "b" + e + kBeam, "b" + e + e},
       {"b", "b_1", "b_2", "b_3"}},
      {"letter case on Windows",
       PathStyle::kWindows,
       {"x.txt", "A.TXT"},
       {"x" + e + ".txt", "a" + e + ".txt"},
       {"x_1.txt", "a_1.txt"}},
      {"letter case on POSIX",
       PathStyle::kPosix,
       {"x.txt", "A.TXT"},
       {"x" + e + ".txt", "a" + e + ".txt"},
       {"x_1.txt", "a.txt"}},
      {"the log as target",
       PathStyle::kWindows,
       {},
       {"fnclean" + e + ".log", "fnclean" + kBeam + ".log"},
       {"fnclean_1.log", "fnclean_2.log"},
       "C:\\D\\fnclean.log"},
      {"the log with a suffix, named relative",
       PathStyle::kWindows,
       {"n.log"},
       {"n" + e + ".log", "n" + kBeam + ".log"},
       {"n_2.log", "n_3.log"},
       "..\\D\\N_1.LOG"},
      {"the data file and the program",
       PathStyle::kPosix,
       {},
       {"fnclean" + e + ".dat", "fnclean" + e},
       {"fnclean_1.dat", "fnclean_1"}},
      {"taken by another process meanwhile",
       PathStyle::kWindows,
       {"r.txt"},
       {"r" + e + ".txt", "r" + kBeam + ".txt"},
       {"r_2.txt", "r_3.txt"},
       "",
       [](FakeFileSystem& fs, const String&, const String& to) {
         // Another process takes the first numbered target just before it is used.
         if (to.find(u"_") != String::npos && !fs.Has(to)) {
           fs.AddFile(to);
           fs.before_rename = nullptr;
         }
       }},
  };
  for (const CollisionCase& c : cases) {
    SCOPED_TRACE(c.label);
    FakeApp f(c.style);
    const std::string dir = c.style == PathStyle::kWindows ? "C:\\D\\" : "/opt/fnclean/";
    if (c.style == PathStyle::kPosix) {
      f.app->opt.DatFileName = u"/opt/fnclean/fnclean.dat";
      f.app->opt.LogFileName = u"/var/log/fnclean.log";
    }
    if (!c.log.empty()) f.app->opt.LogFileName = U16(c.log);
    f.app->opt.InFile = U16(dir + "*");
    for (const std::string& n : c.present) f.fs.AddFile(U16(dir + n));
    for (const std::string& n : c.dirty) f.fs.AddFile(U16(dir + n));
    if (c.racer) {
      FakeFileSystem* fs = &f.fs;
      auto racer = c.racer;
      f.fs.before_rename = [fs, racer](const String& from, const String& to) {
        racer(*fs, from, to);
      };
    }
    RenameInFolder(*f.app, U16(dir));
    EXPECT_EQ(f.con.Text(), "");
    std::vector<std::string> targets;
    for (const String& line : *f.app->record->LogLines) {
      String before, after;
      SplitLogLine(line, c.style, &before, &after);
      targets.push_back(U8(ExtractFileName(after, c.style)));
    }
    EXPECT_EQ(targets, c.targets);
  }
}

TEST(CollisionTest, ManyFilesCleaningToOneNameCostOneRenameEach) {
  FakeApp f(PathStyle::kPosix);
  f.app->opt.InFile = u"/d/*";
  f.fs.AddFile(u"/d/f.txt");
  constexpr int kFiles = 300;
  for (int i = 0; i < kFiles; ++i) {
    const char32_t emoji = U'\U0001F600' + static_cast<char32_t>(i);
    const char16_t pair[] = {static_cast<char16_t>(0xD800 + ((emoji - 0x10000) >> 10)),
                             static_cast<char16_t>(0xDC00 + ((emoji - 0x10000) & 0x3FF)), 0};
    f.fs.AddFile(u"/d/f" + String(pair) + u".txt");
  }
  RenameInFolder(*f.app, u"/d/");
  EXPECT_EQ(f.app->FileCount, kFiles);
  EXPECT_TRUE(f.fs.Has(u"/d/f_" + IntToStr(kFiles) + u".txt"));
  // One refused attempt reads the folder once; after that every file goes
  // straight to its free name.
  EXPECT_EQ(f.fs.rename_calls, kFiles + 1);
  EXPECT_EQ(f.fs.list_calls, 2);
  EXPECT_EQ(f.fs.exists_calls, 0);
}

TEST(FreeNamesTest, ANumberedNameFreedByTheRunIsFoundAgain) {
  FakeFileSystem fs;
  for (const char16_t* n : {u"C:\\D\\c.txt", u"C:\\D\\c_1.txt", u"C:\\D\\c_2.txt"}) fs.AddFile(n);
  FreeNames names;
  names.Enter(u"C:\\D\\");
  EXPECT_EQ(names.Find(fs, u"c", u".txt", {}), u"c_3.txt");
  names.Moved(u"x.txt", u"c_3.txt");
  EXPECT_EQ(names.Find(fs, u"C", u".TXT", {}), u"C_4.TXT");
  names.Moved(u"c_1.txt", u"c1.txt");
  EXPECT_EQ(names.Find(fs, u"c", u".txt", {}), u"c_1.txt");
}

TEST(FreeNamesTest, LongNamesLoseCharactersAtTheEndOfTheStem) {
  const String pair = u"\U0001F600";
  const struct {
    PathStyle style;
    String stem, suffix, ext, expected;
  } cases[] = {
      {PathStyle::kWindows, String(251, u'a'), u"_1", u".txt", String(249, u'a') + u"_1.txt"},
      {PathStyle::kWindows, String(248, u'a') + pair, u"_1", u".txt",
       String(248, u'a') + u"_1.txt"},  // a pair goes as a whole
      {PathStyle::kWindows, String(247, u'a') + pair, u"_1", u".txt",
       String(247, u'a') + pair + u"_1.txt"},
      {PathStyle::kPosix, String(125, u'\u00E9'), u"_1", u".txt",
       String(124, u'\u00E9') + u"_1.txt"},  // 2 bytes each
      {PathStyle::kPosix, String(84, u'\u20AC'), u"_1", u".t",
       String(83, u'\u20AC') + u"_1.t"},  // 3 bytes each
      {PathStyle::kPosix, u"a" + String(62, u'a') + pair, u"_10", u"." + String(188, u'e'),
       u"a" + String(62, u'a') + u"_10." + String(188, u'e')},  // a pair is 4 bytes
      {PathStyle::kPosix, String(63, u'a') + pair, u"_10", u"." + String(188, u'e'),
       String(63, u'a') + u"_10." + String(188, u'e')},
      {PathStyle::kWindows, u"ab", u"_1", u"." + String(252, u'e'),
       u"ab_1." + String(252, u'e')},  // the extension alone is too long: left as it is
  };
  for (const auto& c : cases) {
    FakeFileSystem fs(c.style);
    EXPECT_EQ(U8(FittedName(fs, c.stem, c.suffix, c.ext)), U8(c.expected)) << U8(c.stem);
  }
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
  f.app->opt.InFile = u"C:\\D\\*.txt";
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
  f.app->opt.InFile = u"C:\\Tools\\*.*";
  f.process.program_path = u"C:\\Tools\\p" + U16(kGrin) + u".exe";
  f.app = std::make_unique<App>(f.fs, f.con, f.process);
  f.app->record = std::make_shared<RunRecord>();
  f.app->record->LogLines = std::make_unique<StringList>();
  f.app->opt.InFile = u"C:\\Tools\\*.*";
  f.app->opt.DatFileName = u"c:\\tools\\D" + U16(kGrin) + u".DAT";  // other case, same file
  f.app->opt.LogFileName = U16("l" + kGrin + ".log");               // relative to C:\Work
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
  f.app->opt.InFile = u"C:\\D\\*.*";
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
  f.app->opt.InFile = u"C:\\D\\*.*";
  Add("C:\\D\\a" + kGrin);
  f.con.interrupted = true;
  RenameInFolder(*f.app, kDir);
  EXPECT_TRUE(f.app->Aborted);
  EXPECT_EQ(f.app->FileCount, 0);
}

TEST_F(WalkTest, EmptyFolderDoesNotPollTheConsole) {
  f.app->opt.InFile = u"C:\\D\\*.*";
  f.fs.AddFolder(u"C:\\D");
  RenameInFolder(*f.app, kDir);
  EXPECT_EQ(f.con.polls, 0);
}

TEST_F(WalkTest, TreeWalkEntersEveryFolderButNeverRenamesOne) {
  f.app->opt.InFile = u"C:\\D\\*.txt";
  Add("C:\\D\\a" + kGrin + ".txt");
  Add("C:\\D\\f" + kGrin + "\\b" + kGrin + ".txt");
  Add("C:\\D\\f" + kGrin + "\\deep\\c" + kGrin + ".txt");
  f.fs.unreadable.push_back(u"C:\\D\\locked");
  f.fs.AddFolder(u"C:\\D\\locked");
  RenameInTree(*f.app, kDir);
  EXPECT_EQ(f.app->FileCount, 3);
  EXPECT_TRUE(f.fs.Has(U16("C:\\D\\f" + kGrin + "\\deep\\c.txt")));
  ASSERT_EQ(f.app->record->LogLines->size(), 3u);
  EXPECT_EQ(U8((*f.app->record->LogLines)[1]),
            "C:\\D\\f" + kGrin + "\\b" + kGrin + ".txt\tC:\\D\\f" + kGrin + "\\b.txt");
}

// A folder the walk cannot enter is passed over: one that cannot be read, or
// one that a link (a junction) took the place of after its parent was
// listed, which would lead the walk out of its tree. Where the platform tells
// why, the run says so and fails; Windows passes over without a word.
TEST(WalkBoundsTest, AFolderThatCannotBeEnteredIsPassedOver) {
  const String outside = U16("C:\\O\\c" + kGrin + ".txt");
  const struct {
    const char* label;
    bool swapped;  // else unreadable
    bool told;
  } cases[] = {
      {"unreadable, passed over", false, false},
      {"unreadable, told", false, true},
      {"swapped for a link, passed over", true, false},
      {"swapped for a link, told", true, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    FakeApp f;
    f.app->opt.InFile = u"C:\\D\\*.txt";
    for (const char* name : {"a", "sub\\b", "z\\d"})
      f.fs.AddFile(U16("C:\\D\\" + std::string(name) + kGrin + ".txt"));
    f.fs.AddFile(outside);
    f.fs.reports_folders_not_listed = c.told;
    f.fs.last_failure = {Fault::kAccessDenied};
    bool swapped = false;
    if (c.swapped) {
      f.fs.before_list = [&](const String& folder) {
        if (swapped || folder != u"C:\\D\\sub\\") return;
        swapped = true;
        ASSERT_EQ(f.fs.RenameNoReplace(u"C:\\D\\sub", u"C:\\aside"), RenameResult::kDone);
        f.fs.folder_links[u"C:\\D\\sub"] = u"C:\\O";
      };
    } else {
      f.fs.unreadable.push_back(u"C:\\D\\sub");
    }
    RenameInTree(*f.app, kDir);
    EXPECT_TRUE(f.fs.Has(outside));
    EXPECT_EQ(f.app->FileCount, 2);
    EXPECT_TRUE(f.fs.Has(u"C:\\D\\a.txt"));
    EXPECT_TRUE(f.fs.Has(u"C:\\D\\z\\d.txt"));
    const std::string told =
        "\r\nDer Ordner \"C:\\D\\sub\\\" konnte nicht gelesen werden (Zugriff verweigert)!";
    EXPECT_EQ(f.con.Text().find(told) != std::string::npos, c.told) << f.con.Text();
    EXPECT_EQ(f.app->Status == RunStatus::kFailed, c.told);
    // The log's files, written after the walk, are no longer held to it.
    EXPECT_TRUE(f.fs.within.empty());
  }
}

TEST_F(WalkTest, DeepFoldersAreWalkedAndBadMasksPassedOver) {
  // 248 characters with its "\" and deeper: as any other folder.
  const String long_dir = u"C:\\" + String(244, u'L') + u"\\";
  ASSERT_EQ(long_dir.size(), 248u);
  const String deeper = long_dir + String(200, u'M') + u"\\";
  f.fs.AddFile(long_dir + U16("a" + kGrin + ".txt"));
  f.fs.AddFile(deeper + U16("b" + kGrin + ".txt"));
  f.app->opt.InFile = long_dir + u"*.txt";
  RenameInTree(*f.app, long_dir);
  EXPECT_EQ(f.app->FileCount, 2);
  EXPECT_TRUE(f.fs.Has(long_dir + u"a.txt"));
  EXPECT_TRUE(f.fs.Has(deeper + u"b.txt"));
  ASSERT_EQ(f.app->record->LogLines->size(), 2u);
  EXPECT_EQ((*f.app->record->LogLines)[1], deeper + U16("b" + kGrin + ".txt\t") + deeper + u"b.txt")
      << "the log holds the plain paths";

  for (const char16_t* mask : {u"a[", u" ", u"a<b", u"a|b"}) {
    FakeApp g;
    g.fs.AddFile(kDir + U16("a" + kGrin + ".txt"));
    g.app->opt.InFile = kDir + mask;
    RenameInFolder(*g.app, kDir);
    EXPECT_EQ(g.fs.rename_calls, 0) << U8(mask);
  }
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
    f.app->opt.InFile = dir + U16(c.in_name);
    f.app->opt.LiteralName = c.literal;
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
  f.app->opt.InFile = u"/d/" + name;
  f.app->opt.LiteralName = true;
  RenameInTree(*f.app, u"/d/");
  EXPECT_EQ(f.app->FileCount, 2);
  EXPECT_TRUE(f.fs.Has(u"/d/[x].txt"));
  EXPECT_TRUE(f.fs.Has(u"/d/sub/[x].txt"));
  EXPECT_TRUE(f.fs.Has(U16("/d/sub/x" + kGrin + ".txt")));
}

TEST_F(WalkTest, PosixNamesMayHoldColonsAndBackslashes) {
  FakeApp p(PathStyle::kPosix);
  p.app->opt.InFile = u"/d/a:b*";
  p.fs.AddFile(U16("/d/a:b\\" + kGrin + ".txt"));
  RenameInFolder(*p.app, u"/d/");
  EXPECT_TRUE(p.fs.Has(u"/d/a:b\\.txt"));
}

}  // namespace
}  // namespace fnclean
