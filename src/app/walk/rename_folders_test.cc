// Folder names cleaned by the walk (/D), and given back by the undo.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "app/cli/driver.h"
#include "app/record/log_format.h"
#include "app/walk/rename.h"
#include "app/walk/walk.h"
#include "app_fixture.h"
#include "support/codec.h"

namespace fnclean {
namespace {

// Each of these is four bytes in UTF-8 and a surrogate pair once U16 has converted it. Having two
// faces lets a folder hold two different names that clean to the same one: "x" with kGrin and "x"
// with kBeam both become "x", which forces a numbered name.
const std::string kGrin = "\xF0\x9F\x98\x80";    // U+1F600
const std::string kBeam = "\xF0\x9F\x98\x81";    // U+1F601
const std::string kCamera = "\xF0\x9F\x93\xB7";  // U+1F4F7
const std::string kPalm = "\xF0\x9F\x8C\xB4";    // U+1F334

// Every entry below `root` as a path relative to it, a folder's with a
// trailing delimiter, sorted.
std::vector<std::string> Tree(const FakeFileSystem& fs, const std::string& root, char sep) {
  std::vector<std::string> out;
  // The empty path stands for `root` itself, so the root is listed but never appears in the
  // result. Paths are taken from the back, so the order of the visit is arbitrary and the sort at
  // the end makes the result comparable.
  std::vector<std::string> todo = {""};
  while (!todo.empty()) {
    const std::string rel = todo.back();
    todo.pop_back();
    for (const String& name : fs.Names(U16(root + rel))) {
      const std::string path = rel + U8(name);
      const FakeFileSystem::Node* node = fs.Find(U16(root + path));
      if (node->is_folder) {
        // The delimiter tells an empty folder from a file of the same name in a comparison. It is
        // also needed on the stacked path, because the next round appends the child's name
        // directly to it.
        out.push_back(path + sep);
        todo.push_back(path + sep);
      } else {
        out.push_back(path);
      }
    }
  }
  std::sort(out.begin(), out.end());
  return out;
}

// A folder of the tree that the walk starts in, with the program, its data
// file and its log elsewhere.
struct TreeRig {
  // `root` keeps its trailing delimiter because tests append relative paths to it. The tools
  // folder lies outside it, so the program, data file and log neither show up in Names() nor keep
  // a folder of the tree from being renamed.
  explicit TreeRig(PathStyle style) : f(style) {
    const bool posix = style == PathStyle::kPosix;
    sep = posix ? '/' : '\\';
    root = posix ? "/d/" : "C:\\D\\";
    const String tools = posix ? u"/opt/fnclean/" : u"C:\\Tools\\";
    // The set "abc" would strip nearly every letter used in these tests. Names such as "Fotos"
    // survive, which shows that the runs here do not apply the data file's set.
    f.fs.AddFile(tools + u"fnclean.dat", "\xFF\xFE" + EncodeUtf16(u"AllowedChars=abc", false));
    f.fs.AddFolder(U16(root.substr(0, root.size() - 1)));
  }
  // The trailing delimiter alone decides between folder and file, so a path must not be empty.
  // Parents need no entry of their own, since adding "a\b" brings "a" with it. On POSIX `sep` is
  // "/", and a backslash is an ordinary character of a name.
  void Build(const std::vector<std::string>& paths) {
    for (const std::string& p : paths) {
      if (p.back() == sep)
        f.fs.AddFolder(U16(root + p.substr(0, p.size() - 1)));
      else
        f.fs.AddFile(U16(root + p));
    }
  }
  // Each call builds a new App on the same fake file system. An undo after a cleaning run
  // therefore knows only what the first run left on disk, as a second process would. The output is
  // cleared first, so the returned text belongs to this run alone.
  std::string Run(std::vector<String> args) {
    f.con.out.clear();
    f.process.arguments = std::move(args);
    App app(f.fs, f.con, f.process);
    RunProgram(app);
    return f.con.Text();
  }
  std::vector<std::string> Names() const { return Tree(f.fs, root, sep); }
  // The log's lines, as the run wrote them.
  std::vector<std::string> LogLines(const String& log) const {
    const FakeFileSystem::Node* node = f.fs.Find(log);
    if (!node) return {};
    std::vector<std::string> lines;
    // The first two bytes are skipped as the byte order mark; decoding them would put an extra
    // character before the first path.
    for (const String& line : SplitLines(DecodeUtf16(node->bytes.substr(2), false)))
      lines.push_back(U8(line));
    return lines;
  }

  FakeApp f;
  char sep;
  std::string root;
};

// The cases fill this by position, so the order of the fields matters. `before` may leave out
// parent folders, but `after` must name every folder and file that remains, because it is compared
// with the full listing.
struct TreeCase {
  const char* label;
  PathStyle style;
  std::string mask;                 // behind the start folder
  std::vector<String> options;      // behind the in-file
  std::vector<std::string> before;  // relative to the start folder; folders end with a delimiter
  std::vector<std::string> after;
};

TEST(FolderWalkTest, FoldersAreCleanedAndTheUndoGivesTheTreeBack) {
  const std::string g = kGrin, b = kBeam;
  // In the collision case the file "Notizen" pushes a folder to "Notizen_1": files and folders
  // share one set of names. "a.b" + emoji + "c" becomes "a.bc", as a folder's name has no
  // extension to keep. "CON" + emoji + ".txt" cleans to a device name, and with CON_1.txt present
  // it becomes CON_2.txt. On POSIX the lone emoji takes "_", so the dot with an emoji, which also
  // comes down to "_", gets "__1".
  const TreeCase cases[] = {
      {"three levels",
       PathStyle::kWindows,
       "",
       {u"/V", u"/D"},
       {"Fotos " + kCamera + "\\Urlaub 2023 " + kPalm + "\\IMG" + g + ".jpg",
        "Fotos " + kCamera + "\\Urlaub 2023 " + kPalm + "\\Tag 1 " + g + "\\a.jpg",
        "Fotos " + kCamera + "\\b" + g + ".jpg", "leer " + g + "\\"},
       {"Fotos\\", "Fotos\\Urlaub 2023\\", "Fotos\\Urlaub 2023\\IMG.jpg",
        "Fotos\\Urlaub 2023\\Tag 1\\", "Fotos\\Urlaub 2023\\Tag 1\\a.jpg", "Fotos\\b.jpg",
        "leer\\"}},
      {"collisions with folders and files, whole names",
       PathStyle::kWindows,
       "",
       {u"/D"},
       {"Musik\\", "Musik" + g + "\\x" + g + ".mp3", "Notizen", "Notizen" + g + "\\",
        "x" + g + "\\", "x" + b + "\\", "a.b" + g + "c\\", g + "\\", "f" + g + ".txt"},
       // Without /V nothing inside a folder is touched.
       {"Musik\\", "Musik_1\\", "Musik_1\\x" + g + ".mp3", "Notizen", "Notizen_1\\", "x\\", "x_1\\",
        "a.bc\\", "_\\", "f.txt"}},
      {"the mask is for files only",
       PathStyle::kWindows,
       "*.txt",
       {u"/V", u"/D"},
       {"a" + g + ".txt\\b" + g + ".jpg\\c" + g + ".txt", "d" + g + ".jpg"},
       {"a.txt\\", "a.txt\\b.jpg\\", "a.txt\\b.jpg\\c.txt", "d" + g + ".jpg"}},
      {"Windows device names and dots at the end, on short and long paths",
       PathStyle::kWindows,
       "",
       {u"/V", u"/D"},
       {"CON" + g + ".txt", "nul" + b + ".txt", "LPT1 " + g + ".doc", "com\xC2\xB9" + g + ".txt",
        "Aux" + g + "\\", "Ordner. " + b + "\\x" + g + ". .", "Bericht.", "CON_1.txt",
        std::string(250, 'L') + "\\Ordner. " + b + "\\"},
       // A name the run leaves alone keeps its dot; a device name takes the
       // next free number.
       {"CON_1.txt", "CON_2.txt", "nul_1.txt", "LPT1_1.doc", "com\xC2\xB9_1.txt", "Aux_1\\",
        "Ordner\\", "Ordner\\x", "Bericht.", std::string(250, 'L') + "\\",
        std::string(250, 'L') + "\\Ordner\\"}},
      {"POSIX dots",
       PathStyle::kPosix,
       "",
       {u"-v", u"--dirs"},
       {g + "/x", "." + g + "/", ".config" + g + "/a" + g, "a:b\\" + g + "/"},
       {"_/", "_/x", "__1/", ".config/", ".config/a", "a:b\\/"}},
  };
  for (const TreeCase& c : cases) {
    SCOPED_TRACE(c.label);
    TreeRig rig(c.style);
    rig.Build(c.before);
    // Taken from the file system and not from `c.before`, so that it includes the parent folders
    // which came with their contents. The undo must bring back exactly this list.
    const std::vector<std::string> before = rig.Names();
    std::vector<String> args = {U16(rig.root + c.mask)};
    args.insert(args.end(), c.options.begin(), c.options.end());
    const std::string out = rig.Run(args);
    // Proves that the folder option was understood, so that a wrong tree below points to the walk
    // and not to the command line.
    EXPECT_NE(out.find("Ordner umbenennen: Ja\r\n"), std::string::npos) << out;
    std::vector<std::string> after = c.after;
    std::sort(after.begin(), after.end());
    EXPECT_EQ(rig.Names(), after);
    const bool posix = c.style == PathStyle::kPosix;
    // The undo gets no folder or mask; it works from the log that the first run left in the tools
    // folder.
    rig.Run({posix ? u"-r" : u"/R"});
    EXPECT_EQ(rig.Names(), before);
  }
}

// A mask that names one name cleans a folder's name only where the walk
// found that name: the folder has it, or a file or folder below it does. A
// pattern cleans every folder. The same for one worker, for several and for
// the preview.
TEST(FolderWalkTest, AMaskOfOneNameRenamesOnlyTheFoldersThatLeadToIt) {
  const std::string g = kGrin;
  // `renames` counts files and folders together. In the second case they are A, B and a.txt on one
  // path, then D and the folder a.txt below it: 5. C stays because only x.txt lies in it, and the
  // folder with a second emoji behind ".txt" stays because its whole name differs from the one
  // asked for.
  const struct {
    TreeCase tree;  // `after` empty: nothing changes
    int renames;
  } cases[] = {
      {{"a mistyped name renames nothing",
        PathStyle::kPosix,
        "Musk",
        {u"-v", u"-d"},
        {"Bilder " + g + "/", "Urlaub " + g + "/a" + g + ".jpg", "Musik/Song " + g + ".mp3",
         "Musik/Alt " + g + "/"},
        {}},
       0},
      {{"the folders on the way to the file, and a folder of that name",
        PathStyle::kPosix,
        "a" + g + ".txt",
        {u"-v", u"-d"},
        {"A" + g + "/B" + g + "/a" + g + ".txt", "A" + g + "/C" + g + "/x" + g + ".txt",
         "D" + g + "/a" + g + ".txt/", "E" + g + "/", "A" + g + ".txt" + g + "/"},
        {"A/", "A/B/", "A/B/a.txt", "A/C" + g + "/", "A/C" + g + "/x" + g + ".txt", "D/",
         "D/a.txt/", "E" + g + "/", "A" + g + ".txt" + g + "/"}},
       5},
      {{"a folder of that name is a match of the run",
        PathStyle::kPosix,
        "Alt",
        {u"-v", u"-d"},
        {"Musik " + g + "/Alt/", "Bilder " + g + "/"},
        {"Musik/", "Musik/Alt/", "Bilder " + g + "/"}},
       1},
      {{"a set names one name of several",
        PathStyle::kPosix,
        "x[12].txt",
        {u"-v", u"-d"},
        {"F" + g + "/x1.txt", "G" + g + "/y.txt"},
        {"F/", "F/x1.txt", "G" + g + "/", "G" + g + "/y.txt"}},
       1},
      {{"Windows compares without case",
        PathStyle::kWindows,
        "a" + g + ".txt",
        {u"/V", u"/D"},
        {"A" + g + "\\B" + g + "\\A" + g + ".TXT", "C" + g + "\\"},
        {"A\\", "A\\B\\", "A\\B\\A.TXT", "C" + g + "\\"}},
       3},
      {{"without the walk below, only the folder's own name counts",
        PathStyle::kWindows,
        "a" + g + ".txt",
        {u"/D"},
        {"a" + g + ".txt", "F" + g + "\\a" + g + ".txt"},
        {"a.txt", "F" + g + "\\", "F" + g + "\\a" + g + ".txt"}},
       1},
      {{"a pattern cleans every folder",
        PathStyle::kPosix,
        "*.jpg",
        {u"-v", u"-d"},
        {"Bilder " + g + "/", "Urlaub " + g + "/a" + g + ".txt"},
        {"Bilder/", "Urlaub/", "Urlaub/a" + g + ".txt"}},
       2},
  };
  for (const auto& [c, renames] : cases) {
    const bool posix = c.style == PathStyle::kPosix;
    for (const String mode : {u"", posix ? u"-j4" : u"/J:4", posix ? u"-n" : u"/N"}) {
      SCOPED_TRACE(std::string(c.label) + " " + U8(mode));
      // A fresh tree for every mode. After the plain run the names would already be clean, and the
      // next mode would have nothing to count.
      TreeRig rig(c.style);
      rig.Build(c.before);
      const std::vector<std::string> before = rig.Names();
      std::vector<String> args = {U16(rig.root + c.mask)};
      args.insert(args.end(), c.options.begin(), c.options.end());
      if (!mode.empty()) args.push_back(mode);
      const std::string out = rig.Run(args);
      const bool preview = mode == u"-n" || mode == u"/N";
      // An empty `after` and a preview both mean that the tree must stay as it was built.
      std::vector<std::string> after = c.after.empty() || preview ? before : c.after;
      std::sort(after.begin(), after.end());
      EXPECT_EQ(rig.Names(), after) << out;
      // The preview has its own label but must reach the same number as the real run. The line end
      // belongs to the search text, since "1" alone would also be found in "10".
      const std::string count = (preview ? "Umzubenennende Dateien: " : "Umbenannte Dateien: ") +
                                std::to_string(renames) + "\r\n";
      EXPECT_NE(out.find(count), std::string::npos) << out;
      if (c.after.empty()) {
        // The name is written out because a single case has an empty `after`, and its mask is
        // "Musk". Another case of that kind needs the same mask, or this text built from `c.mask`.
        EXPECT_NE(out.find("Keine Datei \"Musk\" gefunden!\r\n"), std::string::npos) << out;
        continue;
      }
      // This holds for the mask "Alt" too, where no file matches at all: the folder of that name
      // counts as found.
      EXPECT_EQ(out.find("Keine Datei"), std::string::npos) << out;
      if (preview) continue;
      rig.Run({posix ? u"-r" : u"/R"});
      EXPECT_EQ(rig.Names(), before);
    }
  }
}

// Each rename is logged with the paths of its moment: a folder after all
// that was inside it.
TEST(FolderWalkTest, AFolderIsLoggedAfterEverythingInIt) {
  TreeRig rig(PathStyle::kWindows);
  const std::string top = "C:\\D\\F" + kGrin, mid = top + "\\M" + kGrin;
  // "b" is added last but logged first, because the files of a folder are handled before its
  // subfolders are entered.
  rig.Build({"F" + kGrin + "\\M" + kGrin + "\\a" + kGrin,
             "F" + kGrin + "\\M" + kGrin + "\\L" + kGrin + "\\", "F" + kGrin + "\\b" + kGrin});
  const std::string out = rig.Run({u"C:\\D\\", u"/V", u"/D"});
  EXPECT_NE(out.find("Umbenannte Dateien: 5\r\n"), std::string::npos) << out;
  // The new path of M still lies below the old name of F, as F is renamed last. Read from the end,
  // each line's paths are valid again when their turn comes, which an undo needs.
  EXPECT_EQ(rig.LogLines(u"C:\\Tools\\fnclean.log"), (std::vector<std::string>{
                                                         top + "\\b" + kGrin + "\t" + top + "\\b",
                                                         mid + "\\a" + kGrin + "\t" + mid + "\\a",
                                                         mid + "\\L" + kGrin + "\t" + mid + "\\L",
                                                         mid + "\t" + top + "\\M",
                                                         top + "\tC:\\D\\F",
                                                     }));
}

// The folders that hold the program, its data file or its log stay, however
// deep the file lies in them; their neighbours are cleaned.
TEST(FolderWalkTest, FoldersHoldingOwnFilesStay) {
  const std::string deep = "C:\\D\\A" + kGrin + "\\B" + kGrin + "\\";
  // Each case puts one own file below A and B and the others outside the tree. None of these files
  // is created in the fake: the configured paths alone must hold the folders. The last case
  // differs in letter case, which Windows ignores.
  const struct {
    const char* own;
    std::string program, dat, log;
  } cases[] = {
      {"program", deep + "fnclean.exe", "C:\\T\\fnclean.dat", "C:\\T\\fnclean.log"},
      {"data file", "C:\\T\\fnclean.exe", deep + "x.dat", "C:\\T\\fnclean.log"},
      {"log", "C:\\T\\fnclean.exe", "C:\\T\\fnclean.dat", deep + "Umbenannt.txt"},
      {"log, other case", "C:\\T\\fnclean.exe", "C:\\T\\fnclean.dat",
       "c:\\d\\a" + kGrin + "\\b" + kGrin + "\\x"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.own);
    FakeApp f;
    f.process.program_path = U16(c.program);
    // A new App is built once the program path is set. RunProgram is not used here, so the test
    // supplies the record and the list that renames are logged to.
    f.app = std::make_unique<App>(f.fs, f.con, f.process);
    f.app->record = std::make_shared<RunRecord>();
    f.app->record->LogLines = std::make_unique<StringList>();
    f.app->opt.DatFileName = U16(c.dat);
    f.app->opt.LogFileName = U16(c.log);
    f.app->opt.InFile = u"C:\\D\\*.*";
    f.app->opt.RenameFolders = true;
    f.fs.AddFolder(U16(deep + "C" + kGrin));
    f.fs.AddFile(U16(deep + "d" + kGrin));
    f.fs.AddFolder(U16("C:\\D\\E" + kGrin));
    RenameInTree(*f.app, u"C:\\D\\");
    const std::string a = "C:\\D\\A" + kGrin + "\\B" + kGrin;
    EXPECT_TRUE(f.fs.DirectoryExists(U16(a + "\\C")));
    EXPECT_TRUE(f.fs.FileExists(U16(a + "\\d")));
    EXPECT_TRUE(f.fs.DirectoryExists(u"C:\\D\\E"));
    // C and d inside the protected folders, and the neighbour E. A and B would make it 5.
    EXPECT_EQ(f.app->FileCount, 3);
  }
}

TEST(FolderWalkTest, AFolderThatCannotBeRenamedIsReportedAndTheWalkGoesOn) {
  FakeApp f;
  f.app->opt.InFile = u"C:\\D\\*.*";
  f.app->opt.RenameFolders = true;
  const String stuck = U16("C:\\D\\a" + kGrin);
  f.fs.AddFolder(stuck);
  f.fs.AddFolder(U16("C:\\D\\b" + kGrin));
  // With 100 failures the last attempt would still succeed; 101 uses up every attempt a rename
  // gets.
  f.fs.FailRenames(stuck, 101);
  f.con.keys = {u'x'};
  RenameInFolder(*f.app, u"C:\\D\\");
  EXPECT_EQ(f.con.Text(), "\a\r\nDie Datei \"C:\\D\\a" + kGrin +
                              "\" konnte nicht in \"a\" umbenannt werden, (Taste)...");
  EXPECT_EQ(f.con.key_reads, 1);
  EXPECT_TRUE(f.fs.DirectoryExists(stuck));
  EXPECT_TRUE(f.fs.DirectoryExists(u"C:\\D\\b"));
  EXPECT_EQ(f.app->FileCount, 1);
}

TEST(FolderWalkTest, EscInsideAFolderLeavesItsName) {
  FakeApp f;
  f.app->opt.InFile = u"C:\\D\\*.*";
  f.app->opt.RenameFolders = true;
  for (int i = 0; i < 3; ++i)
    f.fs.AddFile(U16("C:\\D\\s" + kGrin + "\\" + std::to_string(i) + kGrin));
  f.con.esc_on_poll = 3;  // polls: the folder entry, then one per file
  RenameInTree(*f.app, u"C:\\D\\");
  EXPECT_TRUE(f.app->Aborted);
  // Poll 1 is for the folder and poll 2 for file 0, which is renamed. Poll 3 reports Esc before
  // file 1 is touched.
  EXPECT_EQ(f.app->FileCount, 1);
  // A folder's own rename comes after its contents, so a stop inside it must also cancel that
  // pending step.
  EXPECT_TRUE(f.fs.DirectoryExists(U16("C:\\D\\s" + kGrin)));
}

// The preview names every folder with its delimiter, with the names the real
// run then picks, and renames nothing.
TEST(FolderWalkTest, PreviewListsFoldersWithTheirDelimiter) {
  TreeRig rig(PathStyle::kWindows);
  rig.Build({"x\\", "x" + kGrin + "\\y" + kGrin, "x" + kBeam + "\\"});
  const std::vector<std::string> before = rig.Names();
  const std::string out = rig.Run({u"C:\\D\\", u"/V", u"/D", u"/N"});
  const std::string x1 = "C:\\D\\x" + kGrin + "\\", x2 = "C:\\D\\x" + kBeam + "\\";
  // The clean "x" keeps its name and is not listed. The first dirty folder gets x_1 and the second
  // x_2, so the preview has to remember names it has given out although nothing on disk has them.
  // The search text is one block, so an extra line in between would fail it.
  EXPECT_NE(out.find("Vorschau l\xC3\xA4uft...\r\n"
                     "\"" +
                     x1 + "y" + kGrin +
                     "\" -> \"y\"\r\n"
                     "\"" +
                     x1 +
                     "\" -> \"x_1\\\"\r\n"
                     "\"" +
                     x2 + "\" -> \"x_2\\\"\r\n"),
            std::string::npos)
      << out;
  EXPECT_NE(out.find("Umzubenennende Dateien: 3\r\n"), std::string::npos) << out;
  EXPECT_EQ(rig.Names(), before);
}

// A process killed between a folder's line and its rename, or between the
// rename and its confirmation, leaves a state from which the next start
// completes the log and "/R" gives the whole tree back.
TEST(FolderWalkTest, AKillAroundAFolderRenameLosesNothing) {
  TreeRig rig(PathStyle::kWindows);
  rig.Build({"A" + kGrin + "\\B" + kGrin + "\\c" + kGrin, "A" + kGrin + "\\d" + kGrin + "\\"});
  const std::vector<std::string> original = rig.Names();
  struct Kill {
    FakeFileSystem state;
    std::string step;
  };
  std::vector<Kill> kills;
  FakeFileSystem& fs = rig.f.fs;
  // Only the folders' renames: the files' are tested with the journal.
  auto snapshot = [&](const String& folder, const std::string& step) {
    // The hooks run for files too. This check lets only folders through, whether it is asked about
    // the old path before the rename or the new one after it.
    if (!fs.DirectoryExists(folder)) return;
    FakeFileSystem copy = fs;
    // The copied hooks would call this function again during the undo and add to `kills` while the
    // loop below walks it, which would invalidate the loop's references.
    copy.before_rename = copy.after_rename = nullptr;
    kills.push_back({std::move(copy), step + " " + U8(folder)});
  };
  fs.before_rename = [&](const String& from, const String&) { snapshot(from, "line, no rename"); };
  fs.after_rename = [&](const String&, const String& to) { snapshot(to, "renamed, unconfirmed"); };
  rig.Run({u"C:\\D\\", u"/V", u"/D"});
  ASSERT_EQ(rig.Names(), (std::vector<std::string>{"A\\", "A\\B\\", "A\\B\\c", "A\\d\\"}));
  ASSERT_EQ(kills.size(), 6u);  // three folders, two steps each
  for (Kill& kill : kills) {
    SCOPED_TRACE(kill.step);
    // The saved state is moved into the rig's own file system object, because Run builds its App
    // on that object. Each state is used once, so it does not matter that the swap leaves the
    // previous one in `kill`.
    std::swap(rig.f.fs, kill.state);
    rig.f.fs.before_rename = rig.f.fs.after_rename = nullptr;
    const std::string out = rig.Run({u"/R"});
    EXPECT_EQ(rig.Names(), original) << out;
    // "Die Datei" begins the message of a failed rename, so the undo must neither stumble over a
    // line whose rename never happened nor over one that was not confirmed.
    EXPECT_EQ(out.find("Die Datei"), std::string::npos) << out;
  }
}

}  // namespace
}  // namespace fnclean
