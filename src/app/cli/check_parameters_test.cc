#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "app/cli/driver.h"
#include "app/cli/help.h"
#include "app/cli/parse_command_line.h"
#include "app/record/restore_record.h"
#include "app/run/app.h"
#include "app/undo/log_from_end.h"
#include "fakes.h"
#include "support/codec.h"
#include "system/messages.h"

namespace fnclean {
namespace {

using Strings = std::vector<String>;

const String kDat = u"C:\\Tools\\fnclean.dat";
const String kLog = u"C:\\Tools\\fnclean.log";

// A Windows machine: the program in C:\Tools with its data file and log, the
// current folder C:\Work, and a folder d:\Musik.
struct Rig {
  Rig() : app(fs, con, process) {
    fs.AddFolder(u"C:\\");
    fs.AddFolder(u"C:\\Work");
    fs.AddFolder(u"d:\\Musik");
    fs.AddFile(kDat, "x");
    fs.AddFile(kLog, "x");
    fs.AddFile(u"C:\\Tools\\liste.dat", "x");
    fs.AddFile(u"C:\\Tools\\alt.log", "x");
    InitProgram(app);
    con.out.clear();
  }

  bool Run(const Strings& args) {
    process.arguments = args;
    return PrepareRun(app);
  }

  /// The help as ShowHelp writes it for the names the run state holds now.
  String Help(bool beep) {
    FakeConsole c;
    App other(fs, c, process);
    other.opt.DatFileName = app.opt.DatFileName;
    other.opt.LogFileName = app.opt.LogFileName;
    ShowHelp(other, beep);
    return c.out;
  }

  FakeFileSystem fs;
  FakeConsole con;
  FakeProcess process;
  App app;
};

std::string Show(const Strings& args) {
  std::string text;
  for (const String& a : args) text += " [" + U8(a) + "]";
  return text;
}

TEST(CheckParams, AcceptedCommandLinesSetTheRunState) {
  struct Case {
    Strings args;
    bool restore, subfolders, use_dat;
    String dat, log, in_file;
  };
  const String cur = u"C:\\Work\\*.*";
  const Case cases[] = {
      {{}, false, false, false, kDat, kLog, cur},
      {{u"/v"}, false, true, false, kDat, kLog, cur},
      {{u"/r"}, true, false, false, kDat, kLog, u""},
      {{u"/R", u"/V"}, true, true, false, kDat, kLog, u""},
      {{u"/R", u"/E:C:\\Tools\\alt.log"}, true, false, false, kDat, u"C:\\Tools\\alt.log", u""},
      // "/C" and "/C:" switch the filter on with the default data file.
      {{u"/C"}, false, false, true, kDat, kLog, cur},
      {{u"/c:"}, false, false, true, kDat, kLog, cur},
      {{u"/c:C:\\Tools\\liste.dat"}, false, false, true, u"C:\\Tools\\liste.dat", kLog, cur},
      {{u"/CC:\\Tools\\liste.dat"}, false, false, true, u"C:\\Tools\\liste.dat", kLog, cur},
      {{u"/C:C:\\Tools\\liste.dat", u"/C"}, false, false, true, u"C:\\Tools\\liste.dat", kLog, cur},
      // "/E" sets no flag; an empty value keeps the name, the last one wins.
      {{u"/E"}, false, false, false, kDat, kLog, cur},
      {{u"/e:"}, false, false, false, kDat, kLog, cur},
      {{u"/E:a.log", u"/E:b.log"}, false, false, false, kDat, u"b.log", cur},
      {{u"/Ealt.log"}, false, false, false, kDat, u"alt.log", cur},
      {{u"/E::x"}, false, false, false, kDat, u":x", cur},
      // The in-file is made absolute and completed.
      {{u"a.txt"}, false, false, false, kDat, kLog, u"C:\\Work\\a.txt"},
      {{u"*.txt", u"/v"}, false, true, false, kDat, kLog, u"C:\\Work\\*.txt"},
      {{u"sub\\..\\*.txt"}, false, false, false, kDat, kLog, u"C:\\Work\\*.txt"},
      {{u"..\\x.txt"}, false, false, false, kDat, kLog, u"C:\\x.txt"},
      {{u"C:\\Work"}, false, false, false, kDat, kLog, cur},
      {{u"C:\\Work\\"}, false, false, false, kDat, kLog, cur},
      {{u"d:\\Musik\\*.mp3"}, false, false, false, kDat, kLog, u"d:\\Musik\\*.mp3"},
      {{u"C:\\Work\\missing.txt"}, false, false, false, kDat, kLog, u"C:\\Work\\missing.txt"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(Show(c.args));
    Rig rig;
    ASSERT_TRUE(rig.Run(c.args)) << rig.con.Text();
    EXPECT_EQ(rig.con.Text(), "");
    EXPECT_EQ(rig.app.opt.RestoreMode, c.restore);
    EXPECT_EQ(rig.app.opt.WithSubfolders, c.subfolders);
    EXPECT_EQ(rig.app.opt.UseDatFile, c.use_dat);
    EXPECT_EQ(U8(rig.app.opt.DatFileName), U8(c.dat));
    EXPECT_EQ(U8(rig.app.opt.LogFileName), U8(c.log));
    EXPECT_EQ(U8(rig.app.opt.InFile), U8(c.in_file));
  }
}

TEST(CheckParams, NoInFileAtTheRootOfADriveGivesTheRootMask) {
  Rig rig;
  rig.fs.current_dir = u"C:\\";
  ASSERT_TRUE(rig.Run({}));
  EXPECT_EQ(U8(rig.app.opt.InFile), "C:\\*.*");
}

// An in-file that is the name of an existing file means that file, not a mask.
TEST(CheckParams, ExistingFileNameIsTakenLiterally) {
  const struct {
    Strings args;
    bool literal;
  } cases[] = {
      {{u"Foto [1].jpg"}, true}, {{u"C:\\Work\\Foto [1].jpg", u"/v"}, true},
      {{u"*.jpg"}, false},       {{u"Foto [2].jpg"}, false},
      {{u"C:\\Work"}, false},    {{}, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(Show(c.args));
    Rig rig;
    rig.fs.AddFile(u"C:\\Work\\Foto [1].jpg");
    ASSERT_TRUE(rig.Run(c.args)) << rig.con.Text();
    EXPECT_EQ(rig.app.opt.LiteralName, c.literal);
  }
}

// Refused command lines: whether the help comes first (and with which beep),
// then the message.
TEST(CheckParams, RefusedCommandLinesShowTheirMessage) {
  enum class Before { kHelp, kHelpWithBeep, kBeep };
  struct Case {
    Strings args;
    Before before;
    std::string message;  // empty: nothing behind the help
  };
  const std::string unknown = "Der Parameter \"%\" existiert nicht!\r\n";
  auto Unknown = [&](const std::string& item) {
    std::string m = unknown;
    return m.replace(m.find('%'), 1, item);
  };
  const std::string restore_conflict =
      "Wenn /R gesetzt ist, darf keine Datei oder /C angegeben werden!\r\n";
  const Case cases[] = {
      {{u"/?"}, Before::kHelp, ""},
      {{u"/h"}, Before::kHelp, ""},
      {{u"/v", u"/r", u"/?"}, Before::kHelp, ""},
      {{u"/H", u"/x"}, Before::kHelp, ""},
      {{u"/x"}, Before::kHelpWithBeep, Unknown("/X")},
      {{u"/x", u"/?"}, Before::kHelpWithBeep, Unknown("/X")},
      {{u"/Rx"}, Before::kHelpWithBeep, Unknown("/Rx")},
      {{u"/V2"}, Before::kHelpWithBeep, Unknown("/V2")},
      {{u"/HELP"}, Before::kHelpWithBeep, Unknown("/HELP")},
      {{u"/R:"}, Before::kHelpWithBeep, Unknown("/R:")},
      {{u"/"}, Before::kHelpWithBeep, Unknown("/")},
      {{u"/c:x", u"/r", u"/w"}, Before::kHelpWithBeep, Unknown("/W")},
      {{u"/R", u"a.txt"}, Before::kHelpWithBeep, restore_conflict},
      {{u"/R", u"/C"}, Before::kHelpWithBeep, restore_conflict},
      {{u"/R", u"/C:b.dat"}, Before::kHelpWithBeep, restore_conflict},
      {{u"a.txt", u"b.txt"},
       Before::kHelpWithBeep,
       "Es darf nur eine Indatei oder Wildcards angegeben werden!\r\n"},
      {{u"a|b"},
       Before::kHelpWithBeep,
       "Es darf nur eine Indatei oder Wildcards angegeben werden!\r\n"},
      {{u"C:\\Nope\\*.txt"}, Before::kBeep, "Der Ordner \"C:\\Nope\\\" existiert nicht!\r\n"},
      {{u"..\\Nope\\a.txt"}, Before::kBeep, "Der Ordner \"C:\\Nope\\\" existiert nicht!\r\n"},
      {{u"/R", u"/E:C:\\Tools\\none.log"},
       Before::kBeep,
       "Die Logdatei \"C:\\Tools\\none.log\" existiert nicht!\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(Show(c.args));
    Rig rig;
    EXPECT_FALSE(rig.Run(c.args));
    std::string expected;
    switch (c.before) {
      case Before::kHelp:
        expected = U8(rig.Help(false));
        break;
      case Before::kHelpWithBeep:
        expected = U8(rig.Help(true));
        break;
      case Before::kBeep:
        expected = "\a";
        break;
    }
    EXPECT_EQ(rig.con.Text(), expected + c.message);
  }
}

// A folder of the in-file that is not there: "existiert nicht" says all of a
// folder not found; any other failure the file system tells adds its words.
TEST(CheckParams, MissingFolderTellsWhyUnlessNotFound) {
  const struct {
    Fault fault;
    const char* reason;
  } cases[] = {
      {Fault::kNone, ""},
      {Fault::kNotFound, ""},
      {Fault::kNotAFolder, " (kein Ordner)"},
      {Fault::kAccessDenied, " (Zugriff verweigert)"},
      {Fault::kOther, " (Fehler 5)"},
  };
  for (const auto& c : cases) {
    Rig rig;
    rig.fs.last_failure = Failure(c.fault, 5, u"C:\\Nope");
    EXPECT_FALSE(rig.Run({u"C:\\Nope\\*.txt"}));
    EXPECT_EQ(rig.con.Text(),
              std::string("\aDer Ordner \"C:\\Nope\\\" existiert nicht") + c.reason + "!\r\n");
  }
}

TEST(CheckParams, HelpShowsTheFilesChosenInFront) {
  Rig rig;
  EXPECT_FALSE(rig.Run({u"/C:liste.dat", u"/E:alt.log", u"/?"}));
  const std::string text = rig.con.Text();
  EXPECT_NE(text.find("Datendatei \"liste.dat\" im\r\n"), std::string::npos) << text;
  EXPECT_NE(text.find("Logdatei \"alt.log\"\r\n"), std::string::npos) << text;
  EXPECT_NE(text.find("\"alt.log\" im Programmordner."), std::string::npos) << text;
}

TEST(CheckParams, DriveThatDoesNotAnswer) {
  Rig rig;
  rig.fs.disk_size = -1;
  EXPECT_FALSE(rig.Run({u"x:\\a.txt"}));
  EXPECT_EQ(rig.con.Text(), "\aDas Laufwerk X: ist nicht betriebsbereit!\r\n");
}

// The data file is missing: a cleaning run asks whether to create it, before
// any test of the in-files; a restore run never asks.
TEST(CheckParams, MissingDataFileQuestion) {
  const std::string question =
      "\aDie Datendatei \"C:\\Tools\\fnclean.dat\" existiert nicht! Soll sie erstellt werden, "
      "(J/N)? ";
  const std::string aborted = "Es wurde durch den Benutzer abgebrochen!\r\n";
  const std::string two_files = "Es darf nur eine Indatei oder Wildcards angegeben werden!\r\n";
  struct Case {
    Strings args;
    std::u16string keys;
    bool result;
    bool created;
    std::string echo;        // the shown answers behind the question
    std::string after;       // what follows the answer's line end
    bool help_before_after;  // the help with beep stands in front of `after`
  };
  const Case cases[] = {
      {{}, u"\r", true, true, "J", "", false},
      {{u"/C"}, u"\r", true, true, "J", "", false},
      {{}, u"x\r", true, true, "J", "", false},
      {{}, u"n\r", false, false, "JN", aborted, false},
      {{}, u"nj\r", true, true, "JNJ", "", false},
      {{}, u"\x1b", false, false, "J", aborted, false},
      {{}, u"N\x1b", false, false, "JN", aborted, false},
      {{u"a.txt", u"b.txt"}, u"\r", false, true, "J", two_files, true},
      {{u"a.txt", u"b.txt"}, u"n\r", false, false, "JN", aborted, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(Show(c.args) + " keys " + U8(c.keys));
    Rig rig;
    ASSERT_TRUE(rig.fs.DeleteFile(kDat));
    rig.con.keys.assign(c.keys.begin(), c.keys.end());
    EXPECT_EQ(rig.Run(c.args), c.result);
    EXPECT_EQ(rig.fs.FileExists(kDat), c.created);
    const std::string help = c.help_before_after ? U8(rig.Help(true)) : "";
    EXPECT_EQ(rig.con.Text(), question + c.echo + "\r\n" + help + c.after);
  }
}

// In another language the question takes that language's letters of yes and
// no, and the German ones are keys like any other.
TEST(CheckParams, MissingDataFileQuestionInEnglish) {
  const struct {
    std::u16string keys;
    bool created;
    std::string echo;
  } kCases[] = {
      {u"\r", true, "Y"},     {u"n\r", false, "YN"},
      {u"ny\r", true, "YNY"}, {u"j\r", true, "Y"},  // J is no key here
      {u"\x1b", false, "Y"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(U8(c.keys));
    Rig rig;
    rig.process.translations = {
        {u"Die Datendatei \"%s\" existiert nicht! Soll sie erstellt werden, (J/N)? ",
         u"The data file \"%s\" does not exist! Shall it be created, (Y/N)? "},
        {u"jn", u"yn"},
    };
    const SpeakTheUsersLanguage english(rig.process);
    ASSERT_TRUE(rig.fs.DeleteFile(kDat));
    rig.con.keys.assign(c.keys.begin(), c.keys.end());
    EXPECT_EQ(rig.Run({}), c.created);
    EXPECT_EQ(rig.fs.FileExists(kDat), c.created);
    EXPECT_TRUE(rig.con.Text().starts_with(
        "\aThe data file \"C:\\Tools\\fnclean.dat\" does not exist! Shall it be created, (Y/N)? " +
        c.echo + "\r\n"))
        << rig.con.Text();
  }
}

// A "no" or an Esc at the question stops the run; input that runs out before
// an answer leaves the data file missing, a failure.
TEST(CheckParams, MissingDataFileStatus) {
  const struct {
    std::u16string keys;
    RunStatus status;
  } kCases[] = {
      {u"\r", RunStatus::kDone}, {u"n\r", RunStatus::kStopped}, {u"\x1b", RunStatus::kStopped},
      {u"", RunStatus::kFailed}, {u"n", RunStatus::kFailed},    {u"x", RunStatus::kFailed},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(U8(c.keys));
    Rig rig;
    ASSERT_TRUE(rig.fs.DeleteFile(kDat));
    rig.con.keys.assign(c.keys.begin(), c.keys.end());
    EXPECT_EQ(rig.Run({}), c.status == RunStatus::kDone);
    EXPECT_EQ(rig.app.Status, c.status);
  }
}

TEST(CheckParams, RestoreRunNeverAsksForTheDataFile) {
  Rig rig;
  ASSERT_TRUE(rig.fs.DeleteFile(kDat));
  EXPECT_TRUE(rig.Run({u"/R"}));
  EXPECT_EQ(rig.con.Text(), "");
  EXPECT_EQ(rig.con.key_reads, 0);
  EXPECT_FALSE(rig.fs.FileExists(kDat));
}

TEST(CheckParams, DataFileThatCannotBeWritten) {
  Rig rig;
  ASSERT_TRUE(rig.fs.DeleteFile(kDat));
  rig.fs.unwritable.push_back(kDat);
  rig.con.keys = {kKeyEnter};
  EXPECT_FALSE(rig.Run({}));
  EXPECT_EQ(rig.con.Text(),
            "\aDie Datendatei \"C:\\Tools\\fnclean.dat\" existiert nicht! Soll sie erstellt "
            "werden, (J/N)? J\r\n"
            "\aDie Datendatei \"C:\\Tools\\fnclean.dat\" konnte nicht erstellt werden!\r\n");
}

// A POSIX machine: the program in /opt/fnclean with its data file and log,
// the current folder /work.
struct PosixRig {
  static FakeProcess PosixProcess() {
    FakeProcess p;
    p.program_path = u"/opt/fnclean/fnclean";
    p.option_char = u'-';
    return p;
  }

  PosixRig() : fs(PathStyle::kPosix), process(PosixProcess()), app(fs, con, process) {
    fs.AddFolder(u"/");
    fs.AddFolder(u"/work");
    fs.AddFile(u"/opt/fnclean/fnclean.dat", "x");
    fs.AddFile(u"/opt/fnclean/fnclean.log", "x");
    fs.AddFile(u"/work/x.dat", "x");
    fs.AddFile(u"/work/a.txt", "x");
    fs.AddFile(u"/work/a|b-c.txt", "x");
    InitProgram(app);
    con.out.clear();
  }

  bool Run(const Strings& args) {
    process.arguments = args;
    return PrepareRun(app);
  }

  FakeFileSystem fs;
  FakeConsole con;
  FakeProcess process;
  App app;
};

// The rig of one platform, for a table of cases on both.
struct EitherRig {
  explicit EitherRig(bool posix) {
    if (posix)
      posix_rig = std::make_unique<PosixRig>();
    else
      windows_rig = std::make_unique<Rig>();
  }

  bool Run(const Strings& args) {
    return posix_rig ? posix_rig->Run(args) : windows_rig->Run(args);
  }
  App& app() { return posix_rig ? posix_rig->app : windows_rig->app; }
  FakeFileSystem& fs() { return posix_rig ? posix_rig->fs : windows_rig->fs; }
  FakeConsole& con() { return posix_rig ? posix_rig->con : windows_rig->con; }

  std::unique_ptr<Rig> windows_rig;
  std::unique_ptr<PosixRig> posix_rig;
};

// On POSIX every argument is taken whole and options begin with "-". A
// refusal gives the reason and where the help is, not the help itself.
TEST(CheckParams, PosixArgumentsAreTakenWhole) {
  struct Case {
    Strings args;
    bool result;
    bool restore;
    String in_file;
    std::string message;  // behind the beep of a refusal
  };
  const std::string help = "Hilfe: fnclean -h\r\n";
  const std::string syntax =
      "Syntax: fnclean Indatei|-r [-c[:Datendatei]] [-e:Logdatei] [-v] [-d] [-n] [-t]\r\n"
      "                [-a] [-z ZIEL] [-q] [-?|-h]\r\n" +
      help;
  const Case cases[] = {
      // A cleaning run names its folder: "." is the current one.
      {{}, false, false, u"", syntax},
      {{u"-v", u"-c"}, false, false, u"", syntax},
      {{u"."}, true, false, u"/work/*.*", ""},
      {{u"a|b-c.txt"}, true, false, u"/work/a|b-c.txt", ""},
      {{u"-r"}, true, true, u"", ""},
      {{u"-v", u"sub/../*.txt"}, true, false, u"/work/*.txt", ""},
      // A "/" begins a path, not an option; a plain name that no file has
      // is a typo, refused where no walk through subfolders could find it.
      {{u"/r"}, false, false, u"/r", "Die Datei \"/r\" existiert nicht!\r\n"},
      {{u"Dowloads"},
       false,
       false,
       u"/work/Dowloads",
       "Die Datei \"/work/Dowloads\" existiert nicht!\r\n"},
      {{u"-v", u"Dowloads"}, true, false, u"/work/Dowloads", ""},
      {{u"Dow?loads"}, true, false, u"/work/Dow?loads", ""},
      // "--" ends the options: what follows is the in-file.
      {{u"-v", u"--", u"-v"}, true, false, u"/work/-v", ""},
      {{u"--", u"-r"}, false, false, u"/work/-r", "Die Datei \"/work/-r\" existiert nicht!\r\n"},
      {{u"--"}, false, false, u"", syntax},
      {{u"-x"}, false, false, u"", "Der Parameter \"-x\" existiert nicht!\r\n" + help},
      {{u"-r", u"-c"},
       false,
       true,
       u"",
       "Wenn -r gesetzt ist, darf keine Datei oder -c angegeben werden!\r\n" + help},
      {{u"-n", u"-r"},
       false,
       true,
       u"",
       "Wenn -r gesetzt ist, darf -n nicht angegeben werden!\r\n" + help},
      // Several in-files: most likely the shell expanded an unquoted mask.
      {{u"a.txt", u"b.txt"},
       false,
       false,
       u"/work/a.txt",
       "Es darf nur eine Indatei oder Wildcards angegeben werden!\r\n"
       "Bitte die Maske in Anführungszeichen setzen, z. B. fnclean '*.txt'\r\n" +
           help},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(Show(c.args));
    PosixRig rig;
    EXPECT_EQ(rig.Run(c.args), c.result);
    EXPECT_EQ(rig.app.opt.RestoreMode, c.restore);
    EXPECT_EQ(U8(rig.app.opt.InFile), U8(c.in_file));
    EXPECT_EQ(rig.con.Text(), c.result ? "" : "\a" + c.message);
    EXPECT_EQ(rig.app.Status, c.result ? RunStatus::kDone : RunStatus::kRefused);
  }
}

// POSIX options are lower case. An upper-case one is refused as it is
// written, with the option it resembles; "-V" is the version (driver_test).
TEST(CheckParams, PosixOptionsAreLowerCase) {
  const std::string lower = " Kurze Optionen werden klein geschrieben.\r\n";
  const struct {
    Strings args;
    std::string message;  // behind the beep, before the pointer to the help
  } cases[] = {
      {{u"-R"},
       "Der Parameter \"-R\" existiert nicht!\r\nMeinten Sie -r (Rücksetzen) oder -v "
       "(Unterordner)?" +
           lower},
      {{u".", u"-C"}, "Der Parameter \"-C\" existiert nicht!\r\nMeinten Sie -c?" + lower},
      {{u"-E:x.log", u"."},
       "Der Parameter \"-E:x.log\" existiert nicht!\r\nMeinten Sie -e?" + lower},
      {{u"-V2"}, "Der Parameter \"-V2\" existiert nicht!\r\nMeinten Sie -v?" + lower},
      {{u"-H"}, "Der Parameter \"-H\" existiert nicht!\r\nMeinten Sie -h?" + lower},
      {{u"-Q"}, "Der Parameter \"-Q\" existiert nicht!\r\nMeinten Sie -q?" + lower},
      // Nothing alike: no hint.
      {{u"-X"}, "Der Parameter \"-X\" existiert nicht!\r\n"},
      {{u"-Ä"}, "Der Parameter \"-Ä\" existiert nicht!\r\n"},
      {{u"-ä"}, "Der Parameter \"-ä\" existiert nicht!\r\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(Show(c.args));
    PosixRig rig;
    EXPECT_FALSE(rig.Run(c.args));
    EXPECT_EQ(rig.con.Text(), "\a" + c.message + "Hilfe: fnclean -h\r\n");
    EXPECT_EQ(rig.app.Status, RunStatus::kRefused);
    EXPECT_FALSE(rig.app.opt.RestoreMode);
    EXPECT_FALSE(rig.app.opt.UseDatFile);
  }
}

// Windows reads its options in any case ("/q" too) and gives no hint for an
// unknown one.
TEST(CheckParams, WindowsOptionsInAnyCase) {
  for (const Strings& args : {Strings{u"/r"}, Strings{u"/R"}}) {
    Rig rig;
    EXPECT_TRUE(rig.Run(args)) << rig.con.Text();
    EXPECT_TRUE(rig.app.opt.RestoreMode);
  }
  for (const Strings& args : {Strings{u"/q"}, Strings{u"/Q"}, Strings{u"/R/Q"}}) {
    Rig rig;
    EXPECT_TRUE(rig.Run(args)) << rig.con.Text();
    EXPECT_TRUE(rig.app.progress.IsQuiet());
    EXPECT_TRUE(QuietRequested(rig.process.arguments, PathStyle::kWindows, u'/'));
  }
  Rig rig;
  EXPECT_FALSE(QuietRequested(rig.process.arguments, PathStyle::kWindows, u'/'));
  EXPECT_FALSE(rig.Run({u"/w"}));
  EXPECT_NE(rig.con.Text().find("Der Parameter \"/W\" existiert nicht!\r\n"), std::string::npos);
  EXPECT_EQ(rig.con.Text().find("Meinten"), std::string::npos);
}

// The spellings of the options that take a file, as Linux users type them.
TEST(CheckParams, PosixFileOptionForms) {
  struct Case {
    Strings args;
    bool use_dat;
    String dat, log, in_file;
  };
  const String dat = u"/opt/fnclean/fnclean.dat", log = u"/opt/fnclean/fnclean.log";
  const String all = u"/work/*.*";
  const Case cases[] = {
      {{u"-e", u"run.log", u"."}, false, dat, u"run.log", all},
      {{u"-e", u"run.log", u"a.txt"}, false, dat, u"run.log", u"/work/a.txt"},
      {{u"-e=run.log", u"."}, false, dat, u"run.log", all},
      {{u"-e:run.log", u"."}, false, dat, u"run.log", all},
      {{u"-erun.log", u"."}, false, dat, u"run.log", all},
      {{u"--log=run.log", u"."}, false, dat, u"run.log", all},
      {{u"--log", u"run.log", u"."}, false, dat, u"run.log", all},
      {{u"--log=a=b:c.log", u"."}, false, dat, u"a=b:c.log", all},
      {{u"-c=/work/x.dat", u"."}, true, u"/work/x.dat", log, all},
      {{u"-c:/work/x.dat", u"."}, true, u"/work/x.dat", log, all},
      {{u"--data=/work/x.dat", u"."}, true, u"/work/x.dat", log, all},
      {{u"--data", u"."}, true, dat, log, all},
      // "-c" takes no separate value: the default data file and an in-file.
      {{u"-c", u"x.dat"}, true, dat, log, u"/work/x.dat"},
      {{u"--data", u"x.dat"}, true, dat, log, u"/work/x.dat"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(Show(c.args));
    PosixRig rig;
    ASSERT_TRUE(rig.Run(c.args)) << rig.con.Text();
    EXPECT_EQ(rig.app.opt.UseDatFile, c.use_dat);
    EXPECT_EQ(U8(rig.app.opt.DatFileName), U8(c.dat));
    EXPECT_EQ(U8(rig.app.opt.LogFileName), U8(c.log));
    EXPECT_EQ(U8(rig.app.opt.InFile), U8(c.in_file));
  }
}

// The report: POSIX spells it "--json" (standard output) or "--json=FILE"
// (or "--json:FILE", as every long option); Windows "/O:Datei", always with
// its file. Every other spelling is refused.
TEST(CheckParams, ReportOptionForms) {
  struct Case {
    bool posix;
    Strings args;
    bool accepted;
    String file;     // the report's file when accepted; empty: standard output
    String message;  // part of the refusal
  };
  const Case cases[] = {
      {true, {u"--json", u"."}, true, u"", u""},
      {true, {u"--json=r.jsonl", u"."}, true, u"r.jsonl", u""},
      {true, {u"--json=a=b:c", u"."}, true, u"a=b:c", u""},
      // As "-c": no separate value, so the next argument is the in-file.
      {true, {u"--json", u"a.txt"}, true, u"", u""},
      {true, {u"--json=", u"."}, false, u"", u"Beim Parameter \"--json=\" fehlt der Dateiname!"},
      // As "--legacy:x": the form the table gives a long option's value.
      {true, {u"--json:r", u"."}, true, u"r", u""},
      {true, {u"-o", u"."}, false, u"", u"Der Parameter \"-o\" existiert nicht!"},
      {true, {u"-o=r", u"."}, false, u"", u"Der Parameter \"-o=r\" existiert nicht!"},
      {true, {u"-O", u"."}, false, u"", u"Der Parameter \"-O\" existiert nicht!"},
      {false, {u"/O:C:\\Work\\r.jsonl"}, true, u"C:\\Work\\r.jsonl", u""},
      {false, {u"/o:r.jsonl"}, true, u"r.jsonl", u""},
      {false, {u"/O"}, false, u"", u"Beim Parameter \"/O\" fehlt der Dateiname!"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(Show(c.args));
    EitherRig rig(c.posix);
    if (c.posix) rig.fs().current_dir = u"/work";
    const bool accepted = rig.Run(c.args);
    EXPECT_EQ(accepted, c.accepted) << rig.con().Text();
    if (c.accepted) {
      EXPECT_TRUE(rig.app().opt.ReportWanted);
      EXPECT_EQ(U8(rig.app().opt.ReportFile), U8(c.file));
    }
    EXPECT_NE(rig.con().Text().find(U8(c.message)), std::string::npos) << rig.con().Text();
  }
}

// How many folders are cleaned at once: as the command line says in every
// spelling, else 16 on a network share and 1 elsewhere; a count outside 1..64
// is refused.
TEST(CheckParams, JobsAsGivenOrByTheFileSystem) {
  struct Case {
    bool posix;
    Strings args;
    bool on_network;
    int jobs;             // 0: refused
    std::string message;  // the refusal's line
  };
  const std::string bad =
      "Die Anzahl \"%\" beim Parameter \"-j\" ist ungültig! Erlaubt: 1 bis 64.\r\n";
  auto Bad = [&](const std::string& value, const std::string& option = "-j") {
    std::string m = bad;
    m.replace(m.find('%'), 1, value);
    return m.replace(m.find("-j"), 2, option);
  };
  const Case cases[] = {
      {true, {u"."}, false, 1, ""},
      {true, {u"."}, true, 16, ""},
      {true, {u"-j", u"4", u"."}, true, 4, ""},
      {true, {u"-j1", u"."}, true, 1, ""},
      {true, {u"-j=64", u"."}, false, 64, ""},
      {true, {u"--jobs=3", u"."}, false, 3, ""},
      {true, {u"--jobs", u"2", u"."}, false, 2, ""},
      {true, {u"-j", u"0", u"."}, false, 0, Bad("0")},
      {true, {u"-j65", u"."}, false, 0, Bad("65")},
      {true, {u"--jobs=x", u"."}, false, 0, Bad("x")},
      {true, {u"-j=", u"."}, false, 0, "Beim Parameter \"-j\" fehlt die Anzahl!\r\n"},
      {false, {u"C:\\Work\\*.txt"}, true, 16, ""},
      {false, {u"/J:16"}, false, 16, ""},
      {false, {u"/j5"}, true, 5, ""},
      {false, {u"/J:100"}, false, 0, Bad("100", "/J")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(Show(c.args));
    EitherRig rig(c.posix);
    const String work = c.posix ? u"/work" : u"C:\\Work";
    FakeFileSystem& fs = rig.fs();
    fs.network_folders = {work};
    if (!c.on_network) fs.network_folders.clear();
    fs.current_dir = work;
    rig.con().out.clear();
    rig.app().opt.Jobs = 0;
    const bool accepted = rig.Run(c.args);
    EXPECT_EQ(accepted, c.jobs != 0) << rig.con().Text();
    if (c.jobs != 0) {
      EXPECT_EQ(rig.app().opt.Jobs, c.jobs);
    }
    if (!c.message.empty()) {
      EXPECT_NE(rig.con().Text().find(c.message), std::string::npos) << rig.con().Text();
    }
  }
}

// An option that needs a file name and has none would quietly run with the
// default file: it is refused.
TEST(CheckParams, PosixRefusesFileOptionsWithoutName) {
  const Strings cases[] = {{u"-e"},  {u"-e", u"-v"}, {u"--log"}, {u"--log="},
                           {u"-e="}, {u"-e:"},       {u"-c="},   {u"--data="}};
  for (const Strings& args : cases) {
    SCOPED_TRACE(Show(args));
    PosixRig rig;
    EXPECT_FALSE(rig.Run(args));
    EXPECT_EQ(rig.con.Text(), "\aBeim Parameter \"" + U8(args[0]) +
                                  "\" fehlt der Dateiname!\r\nHilfe: fnclean -h\r\n");
    EXPECT_EQ(rig.app.Status, RunStatus::kRefused);
  }
}

// POSIX wants the data file only with -c. Nobody at a terminal: one line and
// no question. Output redirected: the question goes to the terminal. A
// packaged copy takes the data file it ships.
TEST(CheckParams, PosixDataFileOnlyWithC) {
  struct Case {
    const char* name;
    Strings args;
    bool can_ask, output_is_terminal, shipped;
    std::u16string keys;
    bool result;
    std::string out, terminal;
    String dat;    // the data file in use afterwards
    bool created;  // the data file was written
    RunStatus status;
  };
  const String dat = u"/opt/fnclean/fnclean.dat", shipped = u"/usr/share/fnclean/fnclean.dat";
  const std::string question =
      "\aDie Datendatei \"/opt/fnclean/fnclean.dat\" existiert nicht! Soll sie erstellt "
      "werden, (J/N)? J";
  const std::string missing =
      "\aDie Datendatei \"/opt/fnclean/fnclean.dat\" existiert nicht! Zum Erstellen \"fnclean "
      "-c\" einmal in einem Terminal aufrufen und mit J bestätigen.\r\n";
  const Case cases[] = {
      {"no -c", {u"."}, false, false, false, u"", true, "", "", dat, false, RunStatus::kDone},
      {"no -c, terminal",
       {u"."},
       true,
       true,
       false,
       u"",
       true,
       "",
       "",
       dat,
       false,
       RunStatus::kDone},
      {"script",
       {u"-c", u"."},
       false,
       false,
       false,
       u"\r",
       false,
       missing,
       "",
       dat,
       false,
       RunStatus::kFailed},
      {"terminal",
       {u"-c", u"."},
       true,
       true,
       false,
       u"\r",
       true,
       question + "\r\n",
       "",
       dat,
       true,
       RunStatus::kDone},
      {"redirected",
       {u"-c", u"."},
       true,
       false,
       false,
       u"\r",
       true,
       "",
       question + "\r\n",
       dat,
       true,
       RunStatus::kDone},
      {"redirected, no",
       {u"-c", u"."},
       true,
       false,
       false,
       u"n\r",
       false,
       "Es wurde durch den Benutzer abgebrochen!\r\n",
       question + "N\r\n",
       dat,
       false,
       RunStatus::kStopped},
      {"shipped",
       {u"-c", u"."},
       false,
       false,
       true,
       u"",
       true,
       "",
       "",
       shipped,
       false,
       RunStatus::kDone},
      {"named, shipped",
       {u"-c=/work/none.dat", u"."},
       false,
       false,
       true,
       u"",
       false,
       "\aDie Datendatei \"/work/none.dat\" existiert nicht! Zum Erstellen \"fnclean -c\" "
       "einmal in einem Terminal aufrufen und mit J bestätigen.\r\n",
       "",
       u"/work/none.dat",
       false,
       RunStatus::kFailed},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PosixRig rig;
    rig.fs.DeleteFile(dat);
    rig.process.shipped_folder = u"/usr/share/fnclean/";
    if (c.shipped) rig.fs.AddFile(shipped, "x");
    rig.con.can_ask = c.can_ask;
    rig.con.output_is_terminal = c.output_is_terminal;
    rig.con.keys.assign(c.keys.begin(), c.keys.end());
    EXPECT_EQ(rig.Run(c.args), c.result);
    EXPECT_EQ(rig.con.Text(), c.out);
    EXPECT_EQ(U8(rig.con.terminal), c.terminal);
    EXPECT_EQ(U8(rig.app.opt.DatFileName), U8(c.dat));
    EXPECT_EQ(rig.fs.FileExists(c.dat), c.created || c.dat == shipped);
    EXPECT_EQ(rig.app.Status, c.status);
  }
}

// "-r N" undoes the run N runs before the last, from the history beside the
// log in use; "-r -e FILE" still names the log itself.
TEST(CheckParams, PosixRestoreByNumber) {
  struct Case {
    Strings args;
    bool result;
    String log;
  };
  const String log = u"/opt/fnclean/fnclean.log";
  const Case cases[] = {
      {{u"-r", u"0"}, true, log},
      {{u"-r", u"1"}, true, log + u".1"},
      {{u"--restore=2"}, true, log + u".2"},
      {{u"-r", u"2", u"-e", u"/work/alt.log"}, true, u"/work/alt.log.2"},
      {{u"-r", u"-e", u"/work/alt.log"}, true, u"/work/alt.log"},
      {{u"-r", u"3"}, false, log + u".3"},  // no such run
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(Show(c.args));
    PosixRig rig;
    rig.fs.AddFile(log + u".1", "x");
    rig.fs.AddFile(log + u".2", "x");
    rig.fs.AddFile(u"/work/alt.log", "x");
    rig.fs.AddFile(u"/work/alt.log.2", "x");
    EXPECT_EQ(rig.Run(c.args), c.result) << rig.con.Text();
    EXPECT_TRUE(rig.app.opt.RestoreMode);
    EXPECT_EQ(U8(rig.app.opt.LogFileName), U8(c.log));
  }
}

// "--history" lists each run kept beside the log with its number, the
// renames its log holds, the folder of its first one and how far the record
// of an undo beside it says it was undone, whatever the log's encoding and
// however long (read a small piece at a time).
TEST(CheckParams, PosixHistoryListsTheRuns) {
  PosixRig rig;
  const String log = u"/opt/fnclean/fnclean.log";
  String lines;
  for (int i = 0; i < 25000; ++i)
    lines += u"/fotos/" + IntToStr(i) + u"\U0001F600.jpg\t/fotos/" + IntToStr(i) + u".jpg\r\n";
  // The last run: a log in the program's own format longer than a piece, with a line that
  // is no rename and an empty one at its end.
  rig.fs.AddFile(log, "\xFF\xFE" + EncodeUtf16(u"/alben/x\U0001F600.png\t/alben/x.png\r\n" + lines +
                                                   u"kein Eintrag\r\n\r\n",
                                               false));
  rig.fs.AddFile(log + u".1", "/musik/a\xF0\x9F\x98\x80.mp3\t/musik/a.mp3\n");  // UTF-8
  rig.fs.AddFile(log + u".2", "\xFF\xFE" + EncodeUtf16(u"/a/b\U0001F600\t/a/b\r\n", false));
  rig.fs.AddFile(log + u".3", "\xFF\xFE");  // a run that renamed nothing
  const struct {
    int run;
    int64_t done;
    bool finished;
    bool of_this_log;
  } records[] = {{0, 7, false, true}, {1, 1, true, true}, {2, 1, true, false}};
  for (const auto& r : records) {
    const String path = r.run == 0 ? log : log + u"." + IntToStr(r.run);
    LogFromEnd reader(rig.fs);
    ASSERT_TRUE(reader.Open(path));
    RestoreRecord record;
    record.done = r.done;
    record.finished = r.finished;
    ASSERT_TRUE(WriteRestoreRecord(rig.app, path, reader.Fingerprint() + !r.of_this_log, record));
  }
  const std::string listing =
      "0    25.001 umbenannt  \"/alben/\"  teilweise rückgängig\r\n"
      "1    1 umbenannt  \"/musik/\"  rückgängig gemacht\r\n"
      "2    1 umbenannt  \"/a/\"  nicht rückgängig\r\n"
      "3    0 umbenannt  \"\"  nicht rückgängig\r\n";
  EXPECT_FALSE(rig.Run({u"--history"}));
  EXPECT_EQ(rig.con.Text(), listing);
  EXPECT_EQ(rig.app.Status, RunStatus::kDone);
  // The list changes nothing, so it needs no lock: a log in a folder the
  // user may only read, or one another run holds, is listed all the same.
  for (const bool busy : {false, true}) {
    PosixRig other;
    other.fs = rig.fs;
    if (busy)
      other.fs.busy_logs = {log};
    else
      other.fs.lock_failures[log] = {Fault::kAccessDenied};
    EXPECT_FALSE(other.Run({u"--history"}));
    EXPECT_EQ(other.con.Text(), listing) << busy;
    EXPECT_EQ(other.app.Status, RunStatus::kDone) << busy;
  }
}

// Windows reads "-e" and "--log" as in-files, never as options.
TEST(CheckParams, WindowsKnowsNoPosixForms) {
  Rig rig;
  EXPECT_TRUE(rig.Run({u"--log=x.log"}));
  EXPECT_EQ(U8(rig.app.opt.InFile), "C:\\Work\\--log=x.log");
  EXPECT_EQ(rig.app.opt.LogFileName, kLog);
  EXPECT_FALSE(VersionRequested(rig.process.arguments, PathStyle::kWindows));
  rig.process.arguments = {u"--version"};
  EXPECT_FALSE(VersionRequested(rig.process.arguments, PathStyle::kWindows));
}

}  // namespace
}  // namespace fnclean
