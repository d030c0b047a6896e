#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "app/cli/driver.h"
#include "app/record/log_format.h"
#include "app/walk/preview_fs.h"
#include "app_fixture.h"
#include "support/codec.h"
#include "support/string_list.h"
#include "system/text_file.h"

namespace fnclean {
namespace {

// --- The overlay on its own ---------------------------------------------

struct OverlayRig {
  explicit OverlayRig(PathStyle style = PathStyle::kWindows) : real(style), overlay(real) {
    real.AddFolder(u"C:\\W");
    real.AddFile(u"C:\\W\\a.txt", "A", kAttrHidden);
    real.AddFile(u"C:\\W\\b.txt", "B");
    real.AddFolder(u"C:\\W\\sub");
  }
  std::vector<String> Listing(const String& folder) {
    fnclean::Listing entries;
    EXPECT_TRUE(overlay.ListFolder(folder, &entries));
    std::vector<String> names;
    for (const DirEntry& e : entries) names.emplace_back(e.name);
    return names;
  }
  FakeFileSystem real;
  PreviewFileSystem overlay;
};

TEST(PreviewFileSystem, RenamesOnlyInMemoryAndAnswersAsIfRenamed) {
  OverlayRig rig;
  ASSERT_EQ(rig.overlay.RenameNoReplace(u"C:\\W\\a.txt", u"C:\\W\\c.txt"), RenameResult::kDone);
  // The disk is untouched.
  EXPECT_EQ(rig.real.rename_calls, 0);
  EXPECT_TRUE(rig.real.Has(u"C:\\W\\a.txt"));
  EXPECT_FALSE(rig.real.Has(u"C:\\W\\c.txt"));
  // The overlay answers for the new name with the old file's facts.
  EXPECT_FALSE(rig.overlay.FileExists(u"C:\\W\\a.txt"));
  EXPECT_TRUE(rig.overlay.FileExists(u"C:\\W\\c.txt"));
  EXPECT_FALSE(rig.overlay.DirectoryExists(u"C:\\W\\c.txt"));
  EXPECT_EQ(rig.overlay.GetAttributes(u"C:\\W\\c.txt"), kAttrHidden);
  EXPECT_EQ(rig.overlay.GetAttributes(u"C:\\W\\a.txt"), -1);
  EXPECT_EQ(rig.overlay.FileSize(u"C:\\W\\c.txt"), 1);
  EXPECT_EQ(rig.overlay.FileSize(u"C:\\W\\a.txt"), -1);
  std::string bytes;
  Failure error;
  EXPECT_TRUE(rig.overlay.ReadFile(u"C:\\W\\c.txt", 10, &bytes, &error));
  EXPECT_EQ(bytes, "A");
  EXPECT_FALSE(rig.overlay.ReadFile(u"C:\\W\\a.txt", 10, &bytes, &error));
  EXPECT_EQ(rig.Listing(u"C:\\W\\"), (std::vector<String>{u"b.txt", u"sub", u"c.txt"}));
  EXPECT_EQ(rig.Listing(u"C:\\W"), (std::vector<String>{u"b.txt", u"sub", u"c.txt"}));
}

TEST(PreviewFileSystem, NeverReplacesAndFollowsNamesFreedAndTaken) {
  OverlayRig rig;
  auto& o = rig.overlay;
  // Taken names: a real file, a folder, a name given here.
  EXPECT_EQ(o.RenameNoReplace(u"C:\\W\\a.txt", u"C:\\W\\b.txt"), RenameResult::kTaken);
  EXPECT_EQ(o.RenameNoReplace(u"C:\\W\\a.txt", u"C:\\W\\sub"), RenameResult::kTaken);
  EXPECT_EQ(o.RenameNoReplace(u"C:\\W\\missing.txt", u"C:\\W\\x.txt"), RenameResult::kSourceGone);
  EXPECT_EQ(o.RenameNoReplace(u"C:\\W\\sub", u"C:\\W\\b.txt"), RenameResult::kTaken);
  // A chain: a frees its name, b takes it, then the name a took is free again.
  ASSERT_EQ(o.RenameNoReplace(u"C:\\W\\a.txt", u"C:\\W\\c.txt"), RenameResult::kDone);
  // Names given or taken away here compare without case on Windows.
  EXPECT_TRUE(o.FileExists(u"C:\\W\\C.TXT"));
  EXPECT_FALSE(o.FileExists(u"C:\\W\\A.TXT"));
  EXPECT_EQ(o.RenameNoReplace(u"C:\\W\\b.txt", u"C:\\W\\C.TXT"), RenameResult::kTaken);
  ASSERT_EQ(o.RenameNoReplace(u"C:\\W\\b.txt", u"C:\\W\\a.txt"), RenameResult::kDone);
  EXPECT_EQ(o.GetAttributes(u"C:\\W\\a.txt"), kAttrArchive) << "now b's file";
  ASSERT_EQ(o.RenameNoReplace(u"C:\\W\\c.txt", u"C:\\W\\b.txt"), RenameResult::kDone);
  EXPECT_EQ(o.GetAttributes(u"C:\\W\\b.txt"), kAttrHidden) << "now a's file";
  EXPECT_FALSE(o.FileExists(u"C:\\W\\c.txt"));
  EXPECT_EQ(rig.Listing(u"C:\\W\\"), (std::vector<String>{u"sub", u"a.txt", u"b.txt"}));
  // A change of case alone is a rename of the same file.
  ASSERT_EQ(o.RenameNoReplace(u"C:\\W\\a.txt", u"C:\\W\\A.txt"), RenameResult::kDone);
  EXPECT_EQ(rig.Listing(u"C:\\W\\"), (std::vector<String>{u"sub", u"A.txt", u"b.txt"}));
  // A folder answers by its new name as a folder.
  ASSERT_EQ(o.RenameNoReplace(u"C:\\W\\sub", u"C:\\W\\sub2"), RenameResult::kDone);
  EXPECT_FALSE(o.DirectoryExists(u"C:\\W\\sub"));
  EXPECT_FALSE(o.DirectoryExists(u"C:\\W\\sub\\"));
  EXPECT_TRUE(o.DirectoryExists(u"C:\\W\\SUB2"));
  EXPECT_FALSE(o.FileExists(u"C:\\W\\sub2"));
  fnclean::Listing entries;
  ASSERT_TRUE(o.ListFolder(u"C:\\W\\", &entries));
  ASSERT_EQ(entries.size(), 3u);
  EXPECT_EQ(entries[2].name, u"sub2");
  EXPECT_TRUE(entries[2].is_folder);
  EXPECT_EQ(rig.real.rename_calls, 0);
}

TEST(PreviewFileSystem, PosixNamesCompareExactly) {
  FakeFileSystem real(PathStyle::kPosix);
  real.AddFile(u"/w/a.txt");
  PreviewFileSystem o(real);
  ASSERT_EQ(o.RenameNoReplace(u"/w/a.txt", u"/w/A.txt"), RenameResult::kDone);
  EXPECT_FALSE(o.FileExists(u"/w/a.txt"));
  EXPECT_TRUE(o.FileExists(u"/w/A.txt"));
  EXPECT_EQ(o.RenameNoReplace(u"/w/A.txt", u"/w/A.txt"), RenameResult::kTaken);
}

TEST(PreviewFileSystem, WritesChangeNothing) {
  OverlayRig rig;
  Failure error;
  rig.overlay.SetAttributes(u"C:\\W\\a.txt", 0);
  EXPECT_TRUE(rig.overlay.WriteFileAtomic(u"C:\\W\\log.txt", "x", &error));
  EXPECT_TRUE(rig.overlay.DeleteFile(u"C:\\W\\b.txt"));
  EXPECT_EQ(rig.real.attribute_writes, 0);
  EXPECT_EQ(rig.real.GetAttributes(u"C:\\W\\a.txt"), kAttrHidden);
  EXPECT_FALSE(rig.real.Has(u"C:\\W\\log.txt"));
  EXPECT_TRUE(rig.real.Has(u"C:\\W\\b.txt"));
}

// --- A preview and then the real run ----------------------------------------

using Tree = std::map<String, std::pair<std::string, int32_t>>;

void Collect(const FakeFileSystem& fs, const String& folder, Tree* tree) {
  for (const String& name : fs.Names(folder)) {
    const String path = folder + u"\\" + name;
    const FakeFileSystem::Node* node = fs.Find(path);
    (*tree)[path] = {node->bytes, node->attributes};
    if (node->is_folder) Collect(fs, path, tree);
  }
}

Tree Snapshot(const FakeFileSystem& fs) {
  Tree tree;
  Collect(fs, u"C:", &tree);
  return tree;
}

// The renames a run shows or logs, as "old path -> new bare name".
std::vector<std::string> PreviewLines(const std::string& out) {
  std::vector<std::string> lines;
  size_t at = 0;
  while ((at = out.find("\r\n\"", at)) != std::string::npos) {
    const size_t end = out.find("\r\n", at + 2);
    lines.push_back(out.substr(at + 2, end - at - 2));
    at = end;
  }
  return lines;
}

std::vector<std::string> LoggedLines(FakeFileSystem& fs, const String& log) {
  std::vector<std::string> lines;
  String text;
  Failure error;
  if (!LoadText(fs, log, &text, &error)) return lines;
  for (const String& line : SplitLines(text)) {
    String from, to;
    SplitLogLine(line, PathStyle::kWindows, &from, &to);
    lines.push_back("\"" + U8(from) + "\" -> \"" + U8(ExtractFileName(to, PathStyle::kWindows)) +
                    "\"");
  }
  return lines;
}

std::string RunWith(FakeApp& f, std::vector<String> args) {
  f.con.out.clear();
  f.process.arguments = std::move(args);
  App app(f.fs, f.con, f.process);
  RunProgram(app);
  return f.con.Text();
}

std::string Tail(const std::string& out, const std::string& count_label) {
  const size_t at = out.rfind(count_label);
  return at == std::string::npos ? "" : out.substr(at + count_label.size());
}

struct TreeCase {
  const char* name;
  std::vector<String> files;  // below C:\Work
  std::vector<String> args;   // besides the in-file and /N
  size_t renames;
};

TEST(PreviewRun, ShowsExactlyTheRenamesTheRealRunThenDoes) {
  const String d = u"C:\\Work\\";
  const TreeCase cases[] = {
      {"collision with a file that is there", {u"a\U0001F600.txt", u"a.txt"}, {}, 1},
      {"collisions within the run",
       {u"a\U0001F600.txt", u"a\U0001F601.txt", u"a\U0001F602.txt", u"a .txt"},
       {},
       4},
      {"existing _1 and a gap at _2",
       {u"a.txt", u"a_1.txt", u"a_3.txt", u"a\U0001F600.txt", u"a\U0001F601.txt",
        u"a\U0001F602.txt"},
       {},
       3},
      {"name taken early, suffix after", {u"b\U0001F600.txt", u"b_1.txt", u"b.txt"}, {}, 1},
      {"with /C and disallowed characters",
       {u"a(b).txt", u"ab.txt", u"c c.txt", u"cc.txt", u"()\U0001F600.txt", u"_.txt"},
       {u"/C"},
       3},
      {"subfolders with /V",
       {u"a\U0001F600.txt", u"s\U0001F600\\a\U0001F600.txt", u"s\U0001F600\\a.txt",
        u"s\U0001F600\\t\\x\U0001F600.doc", u"s\U0001F600\\t\\x.doc"},
       {u"/V"},
       3},
      {"subfolders left alone without /V", {u"a\U0001F600.txt", u"s\\b\U0001F600.txt"}, {}, 1},
      {"own files are never renamed",
       {u"log\U0001F600.txt", u"log.txt", u"x\U0001F600.txt"},
       {u"/E:C:\\Work\\log\U0001F600.txt"},
       1},
      {"mask", {u"a\U0001F600.txt", u"b\U0001F600.doc", u"a.txt"}, {}, 1},
  };
  for (const TreeCase& c : cases) {
    SCOPED_TRACE(c.name);
    FakeApp f;
    f.fs.AddFolder(u"C:\\Tools");
    f.fs.AddFile(u"C:\\Tools\\fnclean.dat",
                 "\xFF\xFE" + EncodeUtf16(u"AllowedChars=abcx._", false));
    f.fs.AddFolder(u"C:\\Work");
    String log = u"C:\\Tools\\fnclean.log";
    for (const String& a : c.args)
      if (a.substr(0, 3) == u"/E:") log = a.substr(3);
    // A log among the files is an (empty) log: anything else is never
    // written over.
    for (const String& file : c.files) f.fs.AddFile(d + file, d + file == log ? "" : U8(file));
    const String infile = c.name == std::string("mask") ? d + u"*.txt" : d;
    std::vector<String> args = {infile};
    args.insert(args.end(), c.args.begin(), c.args.end());

    const Tree before = Snapshot(f.fs);
    std::vector<String> preview_args = args;
    preview_args.push_back(u"/N");
    const std::string preview = RunWith(f, preview_args);
    EXPECT_EQ(Snapshot(f.fs), before) << "a preview changes nothing";
    EXPECT_EQ(f.fs.rename_calls, 0);
    EXPECT_EQ(f.fs.attribute_writes, 0);
    EXPECT_EQ(f.con.key_reads, 0);

    const std::string real = RunWith(f, args);
    const std::vector<std::string> planned = PreviewLines(preview);
    EXPECT_EQ(planned, LoggedLines(f.fs, log)) << preview << real;
    EXPECT_EQ(planned.size(), c.renames) << preview;
    EXPECT_EQ(Tail(preview, "Umzubenennende Dateien: "), Tail(real, "Umbenannte Dateien: "));
  }
}

class PreviewRunTest : public ::testing::Test {
 protected:
  PreviewRunTest() {
    f.fs.AddFolder(u"C:\\Tools");
    f.fs.AddFile(u"C:\\Tools\\fnclean.dat", "\xFF\xFE" + EncodeUtf16(u"AllowedChars=abc.", false));
    f.fs.AddFolder(u"C:\\Work");
  }
  static std::string Banner() { return WindowsBanner(); }
  FakeApp f;
};

TEST_F(PreviewRunTest, WholeConsoleText) {
  f.fs.AddFile(u"C:\\Work\\a\U0001F600.txt");
  f.fs.AddFile(u"C:\\Work\\a.txt");
  f.fs.AddFile(u"C:\\Work\\b\U0001F600.txt");
  EXPECT_EQ(RunWith(f, {u"/n"}), Banner() +
                                     "Indatei: \"C:\\Work\\*.*\"\r\n"
                                     "Unterverzeichnisse: Nein\r\n"
                                     "Vorschau: Ja\r\n"
                                     "Logdatei: \"C:\\Tools\\fnclean.log\"\r\n\r\n"
                                     "Vorschau l\xC3\xA4uft...\r\n"
                                     "\"C:\\Work\\a\xF0\x9F\x98\x80.txt\" -> \"a_1.txt\"\r\n"
                                     "\"C:\\Work\\b\xF0\x9F\x98\x80.txt\" -> \"b.txt\"\r\n\r\n"
                                     "Umzubenennende Dateien: 2\r\n");
  EXPECT_FALSE(f.fs.Has(u"C:\\Tools\\fnclean.log"));
  EXPECT_EQ(f.process.ExitStatus(RunStatus::kDone), 0);
}

TEST_F(PreviewRunTest, ForeseenFailuresAreShownWithoutWaitingForAKey) {
  // A name the log cannot hold fails in the real run too.
  f.fs.AddFile(u"C:\\Work\\a\U0001F600|.txt");
  f.fs.AddFile(u"C:\\Work\\b\U0001F600.txt");
  App app(f.fs, f.con, f.process);
  f.process.arguments = {u"/N"};
  RunProgram(app);
  EXPECT_NE(f.con.Text().find("Vorschau l\xC3\xA4uft...\a\r\n"
                              "Die Datei \"C:\\Work\\a\xF0\x9F\x98\x80|.txt\" konnte nicht in "
                              "\"a|.txt\" umbenannt werden!\r\n"
                              "\"C:\\Work\\b\xF0\x9F\x98\x80.txt\" -> \"b.txt\"\r\n\r\n"
                              "Umzubenennende Dateien: 1\r\n"),
            std::string::npos)
      << f.con.Text();
  EXPECT_EQ(f.con.key_reads, 0);
  EXPECT_EQ(app.Status, RunStatus::kFailed);
}

TEST_F(PreviewRunTest, ALogThatCannotBeWrittenIsReportedBeforeTheWalk) {
  f.fs.AddFile(u"C:\\Work\\a\U0001F600.txt");
  const String logs[] = {u"C:\\Missing\\x.log", u"C:\\Work"};
  for (const String& log : logs) {
    SCOPED_TRACE(U8(log));
    f.con.out.clear();
    App app(f.fs, f.con, f.process);
    f.process.arguments = {u"/N", u"C:\\Work\\*.txt", u"/E:" + log};
    RunProgram(app);
    const std::string out = f.con.Text();
    EXPECT_NE(out.find("Logdatei: \"" + U8(log) + "\"\r\n\r\n\aDie Logdatei \"" + U8(log) +
                       "\" konnte nicht erstellt werden!\r\n"),
              std::string::npos)
        << out;
    EXPECT_EQ(out.find("Vorschau l"), std::string::npos) << out;
    EXPECT_EQ(out.find("Dateien:"), std::string::npos) << out;
    EXPECT_EQ(app.Status, RunStatus::kFailed);
  }
  EXPECT_EQ(f.fs.rename_calls, 0);
}

TEST_F(PreviewRunTest, RefusedWithRestore) {
  f.fs.AddFile(u"C:\\Tools\\fnclean.log", "\xFF\xFE" + EncodeUtf16(u"a\tb\r\n", false));
  App app(f.fs, f.con, f.process);
  f.process.arguments = {u"/R", u"/N"};
  RunProgram(app);
  const std::string out = f.con.Text();
  EXPECT_NE(out.find("Beispiel5"), std::string::npos);
  EXPECT_TRUE(out.size() > 60 &&
              out.substr(out.size() - 60)
                      .find("\r\n\r\nWenn /R gesetzt ist, darf /N nicht angegeben "
                            "werden!\r\n") != std::string::npos)
      << out;
  EXPECT_EQ(app.Status, RunStatus::kRefused);
}

}  // namespace
}  // namespace fnclean
