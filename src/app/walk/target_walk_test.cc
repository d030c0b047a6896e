// Whole runs for a target (-z): names that would clash there, --check, long
// paths, and the command line's refusals.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "app/cli/driver.h"
#include "app_fixture.h"
#include "support/codec.h"
#include "support/unicode.h"
#include "unicode_case_data.h"

namespace fnclean {
namespace {

const std::string kGrin = "\xF0\x9F\x98\x80";  // U+1F600

// A POSIX tree below /d/ and runs of the whole program on it.
struct TargetRig {
  TargetRig() : f(PathStyle::kPosix) {
    f.fs.AddFolder(u"/d");
    f.fs.AddFolder(u"/h");
    f.process.settings_folder = f.process.history_folder = u"/h/";
  }

  // Paths below /d/, a folder's with a trailing "/", made in the order given
  // (the listing order).
  void Build(const std::vector<std::string>& paths) {
    for (const std::string& p : paths) {
      if (p.back() == '/')
        f.fs.AddFolder(U16("/d/" + p.substr(0, p.size() - 1)));
      else
        f.fs.AddFile(U16("/d/" + p), p);
    }
  }
  // Every entry below /d/, sorted, with the content of each file.
  std::vector<std::string> Tree() const {
    std::vector<std::string> out;
    std::vector<std::string> todo = {""};
    while (!todo.empty()) {
      const std::string rel = todo.back();
      todo.pop_back();
      for (const String& name : f.fs.Names(U16("/d/" + rel))) {
        const std::string path = rel + U8(name);
        const FakeFileSystem::Node* node = f.fs.Find(U16("/d/" + path));
        if (node->is_folder) {
          out.push_back(path + "/");
          todo.push_back(path + "/");
        } else {
          out.push_back(path + " <" + node->bytes + ">");
        }
      }
    }
    std::sort(out.begin(), out.end());
    return out;
  }
  int Run(std::vector<String> args) {
    f.con.out.clear();
    f.process.arguments = std::move(args);
    App app(f.fs, f.con, f.process);
    return RunProgram(app);
  }

  FakeApp f;
};

struct ClashCase {
  const char* label;
  std::vector<String> options;
  std::vector<std::string> before;
  std::vector<std::string> after;  // "name <content>" for a file: where each file went
};

// Builds the tree of `c` in `rig`, cleans /d/ with its options and finds
// every file where `c` says; the undo then gives the tree back.
void CleansAndComesBack(TargetRig& rig, const ClashCase& c) {
  rig.Build(c.before);
  const std::vector<std::string> before = rig.Tree();
  std::vector<String> args = c.options;
  args.push_back(u"/d/");
  EXPECT_EQ(rig.Run(args), 0) << rig.f.con.Text();
  std::vector<std::string> after = c.after;
  std::sort(after.begin(), after.end());
  EXPECT_EQ(rig.Tree(), after);
  EXPECT_EQ(rig.Run({u"-r"}), 0) << rig.f.con.Text();
  EXPECT_EQ(rig.Tree(), before);
}

TEST(TargetWalkTest, NamesThatClashOnTheTargetMoveAsideAndTheUndoGivesThemBack) {
  const std::string nfc = "Caf\xC3\xA9", nfd = "Cafe\xCC\x81";
  const ClashCase cases[] = {
      {"letter case, folders stay",
       {u"-z", u"windows"},
       {"Readme.txt", "README.txt", "notes", "Notes/", "a" + kGrin + ".txt", "A.txt", "x.TXT",
        "X.txt", "x.txt"},
       {"A.txt <A.txt>", "Notes/", "README_1.txt <README.txt>", "Readme.txt <Readme.txt>",
        "X_1.txt <X.txt>", "a_1.txt <a" + kGrin + ".txt>", "notes_1 <notes>", "x.TXT <x.TXT>",
        "x_2.txt <x.txt>"}},
      {"letter case with folders, in a tree",
       {u"--target=onedrive", u"-v", u"-d"},
       {"notes", "Notes/", "sub/", "sub/a.txt", "sub/A.TXT", "SUB/", "SUB/b"},
       {"Notes_1/", "SUB_1/", "SUB_1/b <SUB/b>", "notes <notes>", "sub/", "sub/A_1.TXT <sub/A.TXT>",
        "sub/a.txt <sub/a.txt>"}},
      {"normalization form",
       {u"-z", u"mac"},
       {nfc + ".txt", nfd + ".txt", "readme", "README"},
       {"README_1 <README>", nfc + ".txt <" + nfc + ".txt>", nfd + "_1.txt <" + nfd + ".txt>",
        "readme <readme>"}},
      {"Linux keeps both cases and writes NFC",
       {u"-z", u"linux"},
       {"readme", "README", nfc, nfd, "x" + kGrin},
       {"README <README>", nfc + " <" + nfc + ">", nfc + "_1 <" + nfd + ">", "readme <readme>",
        "x <x" + kGrin + ">"}},
  };
  for (const ClashCase& c : cases) {
    SCOPED_TRACE(c.label);
    TargetRig rig;
    CleansAndComesBack(rig, c);
  }
}

// Every group of units that share an upper case (UnicodeData.txt) in one
// folder under -z windows, and every group of texts of one full case folding
// (CaseFolding.txt, the Basic Multilingual Plane) under -z mac: of the names
// that compare as one there one keeps its name, the others move to names
// that no entry of the folder has there, every file keeps its content, and
// the undo gives every name back.
TEST(TargetWalkTest, EveryCaseGroupOfUnicodeMovesAsideAndComesBack) {
  const std::map<char32_t, char32_t> upper = UpperCases();
  const CaselessForms caseless;
  std::vector<std::vector<String>> windows, mac;
  // Windows writes names in NFC: a unit that NFC changes (a singleton such as
  // U+212A KELVIN SIGN) would not keep its name, so it is left out here.
  String composed;
  for (const String& group : UpperCaseGroups()) {
    windows.emplace_back();
    for (const char16_t unit : group) {
      ToNfc(String(1, unit), &composed);
      if (composed == String(1, unit)) windows.back().emplace_back(1, unit);
    }
    if (windows.back().size() < 2) windows.pop_back();
  }
  for (const std::vector<String>& group : FullFoldingGroups())
    if (std::none_of(group.begin(), group.end(), [](const String& member) {
          return std::any_of(member.begin(), member.end(),
                             [](char16_t c) { return c >= 0xD800 && c <= 0xDFFF; });
        }))
      mac.push_back(group);
  if (windows.empty() || mac.empty() || caseless.Empty())
    GTEST_SKIP() << "UnicodeData.txt or CaseFolding.txt is missing (Debian package unicode-data)";
  const struct {
    const char16_t* target;
    const std::vector<std::vector<String>>& groups;
    std::function<String(StringView)> key;  // as the target compares names
  } sides[] = {
      {u"windows", windows, [&](StringView name) { return UnitsInUpperCase(name, upper); }},
      {u"mac", mac, [&](StringView name) { return caseless(name); }},
  };
  for (const auto& side : sides) {
    SCOPED_TRACE(U8(side.target));
    TargetRig rig;
    std::vector<std::string> paths;
    for (const std::vector<String>& group : side.groups)
      for (const String& member : group) paths.push_back(U8(member) + ".txt");
    rig.Build(paths);
    const std::vector<std::string> before = rig.Tree();
    EXPECT_EQ(rig.Run({u"-q", u"-z", side.target, u"/d/"}), 0) << rig.f.con.Text();
    std::map<std::string, std::string> where;  // content -> name
    std::set<String> keys;
    for (const String& name : rig.f.fs.Names(u"/d/")) {
      where[rig.f.fs.Find(u"/d/" + name)->bytes] = U8(name);
      EXPECT_TRUE(keys.insert(side.key(name)).second) << "a second " << CodesOf(name);
    }
    EXPECT_EQ(where.size(), paths.size());
    // One of the names that compare as one stays.
    std::map<String, int> stayed;
    for (const std::string& path : paths) stayed[side.key(U16(path))] += where[path] == path;
    for (const auto& [key, count] : stayed) EXPECT_EQ(count, 1) << CodesOf(key);
    EXPECT_GT(stayed.size(), 1000u);
    EXPECT_GT(paths.size(), 2 * side.groups.size());
    rig.Run({u"-q", u"-r"});
    EXPECT_EQ(rig.Tree(), before);
  }
}

TEST(TargetWalkTest, CheckTellsWhetherANameWouldChange) {
  const struct {
    std::vector<std::string> tree;
    int status;
  } cases[] = {
      {{"ok.txt", "Readme.txt", "sub/", "sub/a:b.txt"}, 0},  // -v is not given
      {{"ok.txt", "Bericht."}, 1},
      {{"readme", "README"}, 1},
      {{"NUL"}, 1},
  };
  for (const auto& c : cases) {
    TargetRig rig;
    rig.Build(c.tree);
    const std::vector<std::string> before = rig.Tree();
    EXPECT_EQ(rig.Run({u"--check", u"-z", u"windows", u"/d/"}), c.status) << rig.f.con.Text();
    EXPECT_NE(rig.f.con.Text().find("Ziel: windows\r\nVorschau: Ja\r\n"), std::string::npos);
    EXPECT_EQ(rig.Tree(), before);
    EXPECT_FALSE(rig.f.fs.Has(u"/h/fnclean.log"));
  }
}

TEST(TargetWalkTest, APathTooLongForTheTargetIsReportedNotCut) {
  TargetRig rig;
  const std::string deep = std::string(200, 'a') + "/" + std::string(184, 'b') + "/";
  rig.Build({std::string(200, 'a') + "/", deep, deep + "short.txt", deep + "longer name.txt"});
  EXPECT_EQ(rig.Run({u"-v", u"-z", u"onedrive", u"/d/"}), 1);
  // 200 + 1 + 184 + 1 + 15 = 401 characters below the start folder; with
  // "short.txt" 395.
  EXPECT_NE(rig.f.con.Text().find("Der Pfad \"/d/" + deep +
                                  "longer name.txt\" ist für onedrive zu lang (401 Zeichen, "
                                  "höchstens 400)!"),
            std::string::npos)
      << rig.f.con.Text();
  EXPECT_EQ(rig.f.con.Text().find("short.txt\" ist"), std::string::npos);
  EXPECT_TRUE(rig.f.fs.Has(U16("/d/" + deep + "longer name.txt")));
}

TEST(TargetWalkTest, AnUnknownOrMissingTargetIsRefused) {
  const struct {
    PathStyle style;
    std::vector<String> args;
    std::string message;
  } cases[] = {
      {PathStyle::kPosix, {u"-z", u"ntfs"}, "Das Ziel \"ntfs\" gibt es nicht!"},
      {PathStyle::kPosix, {u"--target="}, "Beim Parameter \"-z\" fehlt das Ziel!"},
      {PathStyle::kPosix, {u"x", u"-z"}, "Beim Parameter \"-z\" fehlt das Ziel!"},
      {PathStyle::kWindows, {u"/Z:fat"}, "Das Ziel \"fat\" gibt es nicht!"},
      {PathStyle::kWindows, {u"/Z"}, "Beim Parameter \"/Z\" fehlt das Ziel!"},
  };
  for (const auto& c : cases) {
    FakeApp f(c.style);
    f.process.arguments = c.args;
    App app(f.fs, f.con, f.process);
    EXPECT_EQ(RunProgram(app), 2);
    EXPECT_NE(f.con.Text().find(c.message), std::string::npos) << f.con.Text();
    EXPECT_EQ(f.fs.rename_calls, 0);
  }
}

// The code pages of the fake machine: Windows-1252 (as far as the cases
// need it), a few letters of KOI8-R, and a few pairs of Shift_JIS, whose
// trail bytes are ASCII.
void AddCodePages(FakeProcess& process) {
  FakeCodePage cp1252 = FakeLatin1();
  cp1252.singles[0x80] = u'€';
  process.code_pages[u"CP1252"] = cp1252;
  FakeCodePage koi8;
  const std::u16string_view letters = u"ПриветМ";
  const unsigned char bytes[] = {0xF0, 0xD2, 0xC9, 0xD7, 0xC5, 0xD4, 0xED};
  for (size_t i = 0; i < letters.size(); ++i) koi8.singles[bytes[i]] = letters[i];
  for (int b = 0x01; b < 0x80; ++b)
    koi8.singles[static_cast<unsigned char>(b)] = static_cast<char16_t>(b);
  process.code_pages[u"KOI8-R"] = koi8;
  FakeCodePage sjis = koi8;
  sjis.singles.erase(0xF0);
  sjis.pairs[{0x83, 'e'}] = u'テ';
  sjis.pairs[{0x83, 'X'}] = u'ス';
  sjis.pairs[{0x83, 'g'}] = u'ト';
  process.code_pages[u"SHIFT_JIS"] = sjis;
}

// Bytes that are not UTF-8 become the letters they meant under a target, as
// the rules of the run then make of them; the undo gives back every byte.
TEST(TargetWalkTest, OldBytesAreReadInTheirCodePageAndTheUndoGivesThemBack) {
  const ClashCase cases[] = {
      {"Windows-1252 unless told, folders too",
       {u"-z", u"windows", u"-d"},
       {"Gr\xF6\xDF"
        "e.txt",
        "gr\xC3\xB6\xC3\x9F"
        "e.txt",
        "a\x81"
        "b\x80.txt",
        "\xE9t\xE9/", "x.t\xE4t", "plain.txt", "\x81\x8D.txt"},
       {"Größe_1.txt <Gr\xF6\xDF"
        "e.txt>",
        "größe.txt <größe.txt>",
        "ab€.txt <a\x81"
        "b\x80.txt>",
        "été/", "x.tät <x.t\xE4t>", "plain.txt <plain.txt>", "_.txt <\x81\x8D.txt>"}},
      {"another code page",
       {u"-z", u"linux", u"--legacy=koi8-r"},
       {"\xF0\xD2\xC9\xD7\xC5\xD4.txt", "\xED\xC9\xD2 \xF6.txt"},
       {"Привет.txt <\xF0\xD2\xC9\xD7\xC5\xD4.txt>", "Мир.txt <\xED\xC9\xD2 \xF6.txt>"}},
      {"trail bytes in ASCII",
       {u"-z", u"mac", u"--legacy", u"Shift_JIS"},
       {"\x83"
        "e\x83X\x83g.txt",
        "\x83"
        "e\x83.txt"},
       {"テスト.txt <\x83"
        "e\x83X\x83g.txt>",
        "テ.txt <\x83"
        "e\x83.txt>"}},
      {"the data file decides on the letters",
       {u"-z", u"linux", u"-c"},
       {"Gr\xF6\xDF"
        "e.txt",
        "\xE9t\xE9.txt"},
       {"Größe.txt <Gr\xF6\xDF"
        "e.txt>",
        "t.txt <\xE9t\xE9.txt>"}},
      {"transliterated",
       {u"-z", u"linux", u"-t"},
       {"\xE9t\xE9.txt",
        "Stra\xDF"
        "e.txt"},
       {"ete.txt <\xE9t\xE9.txt>",
        "Straße.txt <Stra\xDF"
        "e.txt>"}},
      {"without a target the bytes stay",
       {u"-v"},
       {"Gr\xF6\xDF"
        "e.txt",
        "a" + kGrin + "\xE4.txt"},
       {"Gr\xF6\xDF"
        "e.txt <Gr\xF6\xDF"
        "e.txt>",
        "a\xE4.txt <a" + kGrin + "\xE4.txt>"}},
  };
  for (const ClashCase& c : cases) {
    SCOPED_TRACE(c.label);
    TargetRig rig;
    AddCodePages(rig.f.process);
    rig.f.fs.AddFile(u"/opt/fnclean/fnclean.dat",
                     "\xFF\xFE" + EncodeUtf16(u"AllowedChars=GSratexöß.", false));
    CleansAndComesBack(rig, c);
  }
}

// --legacy names a code page the system knows, and only with a target; the
// settings show it when given. Without it a target on POSIX reads
// Windows-1252, and Windows opens no code page at all.
TEST(TargetWalkTest, TheCodePageOfOldNamesOnTheCommandLine) {
  const struct {
    PathStyle style;
    std::vector<String> args;
    int status;
    std::string text;  // in the console's text
    std::vector<String> opened;
  } cases[] = {
      {PathStyle::kPosix,
       {u"-z", u"linux", u"--legacy=bogus", u"/d/"},
       2,
       "Die Codepage \"bogus\" gibt es nicht! Beispiele: cp1250, cp1251, cp437, koi8-r, "
       "shift_jis, gbk.\r\nHilfe: fnclean -h",
       {u"BOGUS"}},
      {PathStyle::kPosix,
       {u"-z", u"linux", u"--legacy="},
       2,
       "Beim Parameter \"--legacy\" fehlt die Codepage!",
       {u""}},
      {PathStyle::kPosix,
       {u"/d/", u"-z", u"linux", u"--legacy"},
       2,
       "Beim Parameter \"--legacy\" fehlt die Codepage!",
       {u""}},
      {PathStyle::kPosix,
       {u"--legacy=koi8-r", u"/d/"},
       2,
       "Wenn --legacy gesetzt ist, muss auch -z angegeben werden!",
       {u"KOI8-R"}},
      {PathStyle::kPosix,
       {u"-l", u"koi8-r", u"-z", u"linux", u"/d/"},
       2,
       "Der Parameter \"-l\" existiert nicht!",
       {}},
      {PathStyle::kPosix,
       {u"--legacy", u"koi8-r", u"-z", u"linux", u"/d/"},
       0,
       "Ziel: linux\r\nCodepage alter Namen: koi8-r\r\nLogdatei:",
       {u"KOI8-R"}},
      {PathStyle::kPosix, {u"-z", u"linux", u"/d/"}, 0, "Ziel: linux\r\nLogdatei:", {u"CP1252"}},
      {PathStyle::kPosix, {u"/d/"}, 0, "Unterverzeichnisse: Nein\r\nLogdatei:", {}},
      {PathStyle::kWindows, {u"/Z:windows", u"C:\\"}, 0, "Ziel: windows\r\nLogdatei:", {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    FakeApp f(c.style);
    if (c.style == PathStyle::kPosix) {
      f.fs.AddFolder(u"/d");
      f.fs.AddFolder(u"/h");
      f.fs.AddFile(u"/d/a.txt");
      f.process.settings_folder = f.process.history_folder = u"/h/";
    } else {
      f.fs.AddFolder(u"C:\\");
      f.fs.AddFile(u"C:\\Tools\\fnclean.dat", "AllowedChars=a");
      f.fs.AddFile(u"C:\\a.txt");
    }
    AddCodePages(f.process);
    f.process.arguments = c.args;
    App app(f.fs, f.con, f.process);
    EXPECT_EQ(RunProgram(app), c.status) << f.con.Text();
    EXPECT_NE(f.con.Text().find(c.text), std::string::npos) << f.con.Text();
    EXPECT_EQ(f.process.code_pages_opened, c.opened);
  }
}

}  // namespace
}  // namespace fnclean
