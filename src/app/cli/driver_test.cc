#include "app/cli/driver.h"

#include <gtest/gtest.h>

#include "app_fixture.h"
#include "support/codec.h"
#include "support/error.h"
#include "system/messages.h"

namespace fnclean {
namespace {

TEST(GroupDigitsTest, DotBeforeEveryFullGroupOfThree) {
  const std::pair<int64_t, const char16_t*> cases[] = {
      {0, u"0"},          {999, u"999"},        {1000, u"1.000"},
      {12345, u"12.345"}, {123456, u"123.456"}, {1234567, u"1.234.567"},
  };
  for (const auto& [n, text] : cases) EXPECT_EQ(GroupDigits(n), text) << n;
}

// A whole run of the program against the in-memory platform.
class RunTest : public ::testing::Test {
 protected:
  RunTest() {
    f.fs.AddFolder(u"C:\\Tools");
    f.fs.AddFile(u"C:\\Tools\\fnclean.dat", "\xFF\xFE" + EncodeUtf16(u"AllowedChars=abc.", false));
    f.fs.AddFolder(u"C:\\Work");
  }
  std::string Run(std::vector<String> args) {
    f.process.arguments = std::move(args);
    App app(f.fs, f.con, f.process);
    RunProgram(app);
    return f.con.Text();
  }
  static std::string Banner() { return WindowsBanner(); }
  FakeApp f;
};

TEST_F(RunTest, CleaningRunWritesItsWholeText) {
  f.fs.AddFile(u"C:\\Work\\a\U0001F600.txt");
  f.fs.AddFile(u"C:\\Work\\b.txt");
  EXPECT_EQ(Run({}), Banner() +
                         "Indatei: \"C:\\Work\\*.*\"\r\n"
                         "Unterverzeichnisse: Nein\r\n"
                         "Logdatei: \"C:\\Tools\\fnclean.log\"\r\n\r\n"
                         "Umbenennung l\xC3\xA4uft...\r\n"
                         "Speichere Logdatei \"C:\\Tools\\fnclean.log\"...OK.\r\n\r\n"
                         "Umbenannte Dateien: 1\r\n");
  EXPECT_TRUE(f.fs.Has(u"C:\\Work\\a.txt"));
}

// A closed console window (or logoff) arrives while the first file is
// renamed: the walk stops after that file, and the program lets the close
// go on only once the log holds the rename, with no journal left behind.
TEST_F(RunTest, ClosedWindowStopsTheWalkAndWaitsForTheLog) {
  for (const char* name : {"a\U0001F600.txt", "b\U0001F600.txt", "c\U0001F600.txt"})
    f.fs.AddFile(u"C:\\Work\\" + U16(name));
  f.fs.before_rename = [&](const String&, const String&) { f.con.interrupted = true; };
  std::string log_at_release = "<never released>";
  bool journal_at_release = true;
  f.con.on_catch = [&](bool on) {
    if (on) return;
    const FakeFileSystem::Node* log = f.fs.Find(u"C:\\Tools\\fnclean.log");
    log_at_release = log ? log->bytes : "<no log>";
    journal_at_release = f.fs.Has(u"C:\\Tools\\fnclean.log.journal");
  };
  const std::string out = Run({u"C:\\Work\\*.txt"});
  EXPECT_EQ(log_at_release,
            "\xFF\xFE" + EncodeUtf16(u"C:\\Work\\a\U0001F600.txt\tC:\\Work\\a.txt\r\n", false));
  EXPECT_FALSE(journal_at_release);
  EXPECT_TRUE(f.fs.Has(u"C:\\Work\\a.txt"));
  EXPECT_TRUE(f.fs.Has(u"C:\\Work\\b\U0001F600.txt"));
  EXPECT_NE(out.find("Speichere Logdatei \"C:\\Tools\\fnclean.log\"...OK.\r\n"), std::string::npos)
      << out;
}

TEST_F(RunTest, RestoreRunAndItsSettings) {
  f.fs.AddFile(u"C:\\Work\\a.txt");
  f.fs.AddFile(u"C:\\Tools\\fnclean.log",
               "\xFF\xFE" + EncodeUtf16(u"C:\\Work\\a(.txt\tC:\\Work\\a.txt\r\n", false),
               kAttrReadOnly | kAttrHidden);
  EXPECT_EQ(Run({u"/r", u"/v"}), Banner() +
                                     "R\xC3\xBC"
                                     "cksetzen: Ja\r\n"
                                     "Logdatei: \"C:\\Tools\\fnclean.log\"\r\n\r\n"
                                     "R\xC3\xBC"
                                     "ckumbenennung l\xC3\xA4uft...\r\n\r\n"
                                     "R\xC3\xBC"
                                     "ckumbenannte Dateien: 1\r\n");
  EXPECT_TRUE(f.fs.Has(u"C:\\Work\\a(.txt"));
  EXPECT_EQ(f.fs.GetAttributes(u"C:\\Tools\\fnclean.log"), 0)
      << "a run clears the log's attributes";
}

TEST_F(RunTest, FilterRunLoadsTheDataFileAndStopsWhenItHasNoEntry) {
  f.fs.AddFile(u"C:\\Work\\a(b).txt");
  const std::string out = Run({u"/c", u"/e:C:\\Work\\x.log"});
  EXPECT_NE(
      out.find("Datendatei: \"C:\\Tools\\fnclean.dat\"\r\nLogdatei: \"C:\\Work\\x.log\"\r\n\r\n"
               "Lade Datendatei \"C:\\Tools\\fnclean.dat\"...OK.\r\nUmbenennung"),
      std::string::npos)
      << out;
  EXPECT_TRUE(f.fs.Has(u"C:\\Work\\ab.txt"));

  f.con.out.clear();
  f.fs.AddFile(u"C:\\Work\\empty.dat", "");
  const std::string failed = Run({u"/C:C:\\Work\\empty.dat"});
  EXPECT_TRUE(failed.ends_with(
      "Kein \"AllowedChars=\" in der Datendatei \"C:\\Work\\empty.dat\" gefunden!\r\n"))
      << failed;
  EXPECT_EQ(failed.find("Umbenennung"), std::string::npos);
}

// A console whose writes start failing once the walk has renamed a file.
class BreakingConsole : public FakeConsole {
 public:
  void Write(StringView text) override {
    if (broken) throw IoError("Schreibfehler");
    FakeConsole::Write(text);
  }
  bool broken = false;
};

TEST(RunErrorTest, ErrorInTheWalkStillRecordsTheRenames) {
  FakeFileSystem fs;
  BreakingConsole con;
  FakeProcess process;
  fs.AddFile(u"C:\\Tools\\fnclean.dat", "AllowedChars=a");
  fs.AddFile(u"C:\\Work\\a\U0001F600.txt");
  fs.AddFile(u"C:\\Work\\b\U0001F600.txt");
  fs.before_rename = [&](const String& from, const String&) {
    if (from == u"C:\\Work\\b\U0001F600.txt") con.broken = true;
  };
  fs.FailRenames(u"C:\\Work\\b\U0001F600.txt", 101);  // its failure message cannot be written
  App app(fs, con, process);
  EXPECT_EQ(RunProgram(app), 1);  // a failed run, though it went on
  ASSERT_TRUE(fs.Has(u"C:\\Tools\\fnclean.log"));
  EXPECT_EQ(fs.Find(u"C:\\Tools\\fnclean.log")->bytes,
            "\xFF\xFE" + EncodeUtf16(u"C:\\Work\\a\U0001F600.txt\tC:\\Work\\a.txt\r\n", false));
}

struct MessageCase {
  std::vector<String> args;
  bool help_first;
  const char* message;  // the last line
};

TEST_F(RunTest, CommandLineRefusals) {
  f.fs.AddFile(u"C:\\Tools\\fnclean.log", "x");
  const MessageCase cases[] = {
      {{u"/x"}, true, "Der Parameter \"/X\" existiert nicht!"},
      {{u"/Rx"}, true, "Der Parameter \"/Rx\" existiert nicht!"},
      {{u"/V2"}, true, "Der Parameter \"/V2\" existiert nicht!"},
      {{u"/HELP"}, true, "Der Parameter \"/HELP\" existiert nicht!"},
      {{u"/R:"}, true, "Der Parameter \"/R:\" existiert nicht!"},
      {{u"/"}, true, "Der Parameter \"/\" existiert nicht!"},
      {{u"/\u00e4"}, true, "Der Parameter \"/\xC3\x84\" existiert nicht!"},
      {{u"/r", u"a.txt"}, true, "Wenn /R gesetzt ist, darf keine Datei oder /C angegeben werden!"},
      {{u"/R", u"/C:b.dat"},
       true,
       "Wenn /R gesetzt ist, darf keine Datei oder /C angegeben werden!"},
      {{u"/R", u"/E:none.log"}, false, "Die Logdatei \"none.log\" existiert nicht!"},
      {{u"a.txt", u"b.txt"}, true, "Es darf nur eine Indatei oder Wildcards angegeben werden!"},
      {{u"C:\\Nowhere\\*.txt"}, false, "Der Ordner \"C:\\Nowhere\\\" existiert nicht!"},
  };
  for (const MessageCase& c : cases) {
    f.con.out.clear();
    const std::string out = Run(c.args);
    const size_t help = out.find("Dieses Programm entfernt");
    EXPECT_EQ(help != std::string::npos, c.help_first) << c.message;
    const std::string tail = std::string(c.message) + "\r\n";
    ASSERT_GE(out.size(), tail.size());
    EXPECT_EQ(out.substr(out.size() - tail.size()), tail) << out;
    EXPECT_EQ(std::count(out.begin(), out.end(), '\a'), 1) << c.message;
    EXPECT_EQ(out.find("Indatei:"), std::string::npos);
  }
}

// The process's language reaches every text of a run: the help, a refusal,
// the settings and the summary; a text without a translation stays German.
TEST_F(RunTest, TextsInTheUsersLanguage) {
  f.process.translations = {
      {u"Der Parameter \"%s\" existiert nicht!", u"The option \"%s\" does not exist!"},
      {u"Dieses Programm entfernt Surrogate- und unerw\u00fcnschte Zeichen aus Dateinamen.",
       u"This program removes surrogates and unwanted characters from file names."},
      {u"Umbenannte Dateien: %s", u"Files renamed: %s"},
      {u"Unterverzeichnisse: %s", u"Subfolders: %s"},
      {u"Nein", u"No"},
  };
  std::string out = Run({u"/x"});
  EXPECT_NE(out.find("This program removes surrogates"), std::string::npos) << out;
  EXPECT_TRUE(out.ends_with("The option \"/X\" does not exist!\r\n")) << out;
  f.con.out.clear();
  f.fs.AddFile(u"C:\\Work\\a\U0001F600.txt");
  out = Run({u"C:\\Work\\*.txt"});
  EXPECT_NE(out.find("Subfolders: No\r\n"), std::string::npos) << out;
  EXPECT_NE(out.find("Logdatei: \""), std::string::npos) << out;  // no translation
  EXPECT_TRUE(out.ends_with("Files renamed: 1\r\n")) << out;
  // The language lasts as long as the run.
  EXPECT_EQ(Tr(u"Nein"), u"Nein");
}

// "--version" and "-V" on POSIX: the banner's first line and the licence, a
// run that succeeded, whatever else the command line holds.
TEST(VersionTest, PosixVersionIsTheBannersFirstLine) {
  const std::vector<String> cases[] = {{u"-v", u"--version", u"-x"}, {u"-V"}, {u"a.txt", u"-V"}};
  for (const std::vector<String>& args : cases) {
    SCOPED_TRACE(U8(args[0]));
    FakeFileSystem fs(PathStyle::kPosix);
    FakeConsole con;
    FakeProcess process;
    process.program_path = u"/usr/bin/fnclean";
    process.option_char = u'-';
    process.arguments = args;
    App app(fs, con, process);
    EXPECT_EQ(RunProgram(app), 0);
    EXPECT_EQ(con.Text(), "fnclean V1.0 (D10.3)\r\nLizenz: MIT\r\n");
  }
}

TEST_F(RunTest, UnreadyDriveIsNamedInUpperCase) {
  f.fs.disk_size = -1;
  const std::string out = Run({u"x:\\a\\*.txt"});
  EXPECT_TRUE(out.ends_with("\r\n\r\n\aDas Laufwerk X: ist nicht betriebsbereit!\r\n")) << out;
}

TEST_F(RunTest, InFileIsCompleted) {
  f.fs.AddFolder(u"C:\\Work\\sub");
  f.fs.AddFolder(u"D:\\");
  const std::pair<std::vector<String>, const char*> cases[] = {
      {{}, "C:\\Work\\*.*"},
      {{u"sub"}, "C:\\Work\\sub\\*.*"},
      {{u"C:\\Work\\sub\\"}, "C:\\Work\\sub\\*.*"},
      {{u"sub\\..\\*.txt"}, "C:\\Work\\*.txt"},
      {{u"sub\\missing.txt"}, "C:\\Work\\sub\\missing.txt"},
      {{u"a|b"}, nullptr},  // falls apart into two in-files
  };
  for (const auto& [args, expected] : cases) {
    f.con.out.clear();
    const std::string out = Run(args);
    if (!expected) {
      EXPECT_NE(out.find("Es darf nur eine Indatei"), std::string::npos);
      continue;
    }
    EXPECT_NE(out.find("Indatei: \"" + std::string(expected) + "\"\r\n"), std::string::npos) << out;
  }
}

TEST_F(RunTest, MissingDataFileIsOfferedAndWrittenOnJ) {
  FakeApp g;
  g.fs.AddFolder(u"C:\\Tools");
  g.fs.AddFolder(u"C:\\Work");
  const std::pair<std::deque<char16_t>, bool> answers[] = {
      {{u'x', kKeyEnter}, true},
      {{u'n', kKeyEnter}, false},
      {{u'n', u'j', kKeyEnter}, true},
      {{kKeyEsc}, false},
  };
  for (const auto& [keys, created] : answers) {
    g.fs.DeleteFile(u"C:\\Tools\\fnclean.dat");
    g.con.out.clear();
    g.con.keys = keys;
    App app(g.fs, g.con, g.process);
    RunProgram(app);
    const std::string out = g.con.Text();
    EXPECT_NE(out.find("\aDie Datendatei \"C:\\Tools\\fnclean.dat\" existiert nicht! Soll sie "
                       "erstellt werden, (J/N)? J"),
              std::string::npos);
    EXPECT_EQ(g.fs.FileSize(u"C:\\Tools\\fnclean.dat"), created ? 224 : -1);
    EXPECT_EQ(out.find("Es wurde durch den Benutzer abgebrochen!") != std::string::npos, !created);
  }
}

// A copy installed where the user may not write keeps its data file and log
// in the user's folders; named files still win, and a portable copy keeps
// them beside itself.
TEST_F(RunTest, InstalledCopyKeepsItsFilesInTheUsersFolders) {
  const String kUser = u"C:\\Users\\U\\AppData\\Local\\fnclean\\";
  struct Case {
    bool writable;
    String user_folder;
    std::vector<String> args;
    String dat, log;
  };
  const Case cases[] = {
      {true, kUser, {u"/c"}, u"C:\\Tools\\fnclean.dat", u"C:\\Tools\\fnclean.log"},
      {false, kUser, {u"/c"}, kUser + u"fnclean.dat", kUser + u"fnclean.log"},
      {false,
       kUser,
       {u"/c:C:\\Work\\my.dat", u"/e:C:\\Work\\my.log"},
       u"C:\\Work\\my.dat",
       u"C:\\Work\\my.log"},
      // Without a folder of the user's the files stay where they were.
      {false, u"", {u"/c"}, u"C:\\Tools\\fnclean.dat", u"C:\\Tools\\fnclean.log"},
  };
  for (const Case& c : cases) {
    FakeApp g;
    g.fs.AddFolder(u"C:\\Tools");
    g.fs.AddFolder(u"C:\\Work");
    g.fs.AddFolder(u"C:\\Users\\U\\AppData\\Local\\fnclean");
    g.fs.AddFile(u"C:\\Work\\a\U0001F600.txt");
    g.fs.AddFile(u"C:\\Work\\my.dat", "\xFF\xFE" + EncodeUtf16(u"AllowedChars=a.txt", false));
    g.process.program_folder_writable = c.writable;
    g.process.settings_folder = g.process.history_folder = c.user_folder;
    g.con.keys = {u'j', kKeyEnter};  // creates a missing data file
    g.process.arguments = c.args;
    g.process.arguments.push_back(u"C:\\Work\\*.txt");
    App app(g.fs, g.con, g.process);
    RunProgram(app);
    const std::string out = g.con.Text();
    EXPECT_NE(out.find("Datendatei: \"" + U8(c.dat) + "\"\r\n"), std::string::npos) << out;
    EXPECT_NE(out.find("Speichere Logdatei \"" + U8(c.log) + "\"...OK."), std::string::npos) << out;
    EXPECT_TRUE(g.fs.Has(c.dat)) << U8(c.dat);
    EXPECT_TRUE(g.fs.Has(c.log)) << U8(c.log);
    EXPECT_TRUE(g.fs.Has(u"C:\\Work\\a.txt")) << out;
    // Undo finds the log where the cleaning run put it.
    g.con.out.clear();
    g.process.arguments = {u"/r"};
    if (c.args.size() == 2) g.process.arguments.push_back(c.args[1]);  // the named log
    App undo(g.fs, g.con, g.process);
    RunProgram(undo);
    EXPECT_NE(g.con.Text().find("R\xC3\xBC"
                                "ckumbenannte Dateien: 1"),
              std::string::npos)
        << g.con.Text();
    EXPECT_TRUE(g.fs.Has(u"C:\\Work\\a\U0001F600.txt"));
  }
}

}  // namespace
}  // namespace fnclean
