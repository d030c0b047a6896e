#include "app/cli/parse_command_line.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "fakes.h"
#include "support/codec.h"

namespace fnclean {
namespace {

using Strings = std::vector<String>;

// A code page for the names this system knows.
std::unique_ptr<CodePage> KnownCodePage(StringView name) {
  for (const StringView known : {u"CP1252", u"cp1251", u"koi8-r"})
    if (name == known) return std::make_unique<FakeCodePage>();
  return nullptr;
}

// The setting of the program in C:\Tools or /opt/fnclean, with its default
// files beside it; no platform behind it.
CommandLineSetting Setting(PathStyle style) {
  CommandLineSetting setting;
  const bool posix = style == PathStyle::kPosix;
  setting.style = style;
  setting.option_char = posix ? u'-' : u'/';
  setting.program_name = posix ? u"fnclean" : u"fnclean.exe";
  setting.syntax = u"Syntax: fnclean Indatei|-r";
  setting.defaults.DatFileName = posix ? u"/opt/fnclean/fnclean.dat" : u"C:\\Tools\\fnclean.dat";
  setting.defaults.LogFileName = posix ? u"/opt/fnclean/fnclean.log" : u"C:\\Tools\\fnclean.log";
  setting.open_code_page = KnownCodePage;
  return setting;
}

std::string Lines(const std::vector<String>& lines) {
  std::string text;
  for (const String& line : lines) text += U8(line) + "\n";
  return text;
}

// A refusal is returned, not written: Windows puts the help before its
// reason, POSIX its reason, the hint and where the help is.
TEST(ParseCommandLine, RefusalsCarryTheirLines) {
  struct Case {
    PathStyle style;
    Strings args;
    std::string lines;
  };
  const PathStyle win = PathStyle::kWindows, posix = PathStyle::kPosix;
  const Case cases[] = {
      {win, {u"/X"}, "Der Parameter \"/X\" existiert nicht!\n"},
      {win, {u"/R", u"/C"}, "Wenn /R gesetzt ist, darf keine Datei oder /C angegeben werden!\n"},
      {win, {u"/R/N"}, "Wenn /R gesetzt ist, darf /N nicht angegeben werden!\n"},
      {win, {u"/O"}, "Beim Parameter \"/O\" fehlt der Dateiname!\n"},
      {win, {u"/J:0"}, "Die Anzahl \"0\" beim Parameter \"/J\" ist ungültig! Erlaubt: 1 bis 64.\n"},
      {posix,
       {u"-C", u"."},
       "Der Parameter \"-C\" existiert nicht!\n"
       "Meinten Sie -c? Kurze Optionen werden klein geschrieben.\nHilfe: fnclean -h\n"},
      {posix, {u"-x", u"."}, "Der Parameter \"-x\" existiert nicht!\nHilfe: fnclean -h\n"},
      {posix,
       {u"-j", u"99", u"."},
       "Die Anzahl \"99\" beim Parameter \"-j\" ist ungültig! Erlaubt: 1 bis 64.\n"
       "Hilfe: fnclean -h\n"},
      {posix,
       {u"-z", u"nirgends", u"."},
       "Das Ziel \"nirgends\" gibt es nicht! Ziele: windows, onedrive, mac, linux.\n"
       "Hilfe: fnclean -h\n"},
      {posix,
       {u"-e", u"-v", u"."},
       "Beim Parameter \"-e\" fehlt der Dateiname!\nHilfe: fnclean -h\n"},
      {posix,
       {u"--legacy=cp1251", u"."},
       "Wenn --legacy gesetzt ist, muss auch -z angegeben werden!\nHilfe: fnclean -h\n"},
      // A POSIX cleaning run without its in-file gets the syntax line.
      {posix, {u"-v"}, "Syntax: fnclean Indatei|-r\nHilfe: fnclean -h\n"},
  };
  for (const Case& c : cases) {
    std::string shown;
    for (const String& a : c.args) shown += " [" + U8(a) + "]";
    SCOPED_TRACE(shown);
    const CommandLine line = ParseCommandLine(c.args, Setting(c.style));
    ASSERT_TRUE(line.refusal.has_value());
    EXPECT_FALSE(line.help);
    EXPECT_EQ(line.refusal->help_first, c.style == win);
    EXPECT_EQ(Lines(line.refusal->lines), c.lines);
  }
}

// The help stops the reading; the options before it stand, so the help can
// name the files they chose.
TEST(ParseCommandLine, HelpStopsTheReadingWithTheOptionsBeforeIt) {
  for (const Strings& args : {Strings{u"/C:liste.dat", u"/?", u"/X"}, Strings{u"/E:alt.log/H"}}) {
    const CommandLine line = ParseCommandLine(args, Setting(PathStyle::kWindows));
    EXPECT_TRUE(line.help);
    EXPECT_FALSE(line.refusal.has_value());
    EXPECT_EQ(line.opt.DatFileName,
              args.size() == 3 ? String(u"liste.dat") : String(u"C:\\Tools\\fnclean.dat"));
    EXPECT_EQ(line.log_given, args.size() == 1);
  }
  const CommandLine posix = ParseCommandLine({u"-v", u"--help", u"-x"}, Setting(PathStyle::kPosix));
  EXPECT_TRUE(posix.help);
  EXPECT_TRUE(posix.opt.WithSubfolders);
  EXPECT_FALSE(posix.refusal.has_value());
}

// What the reading tells besides the options: the in-files as given, the run
// of the history, --history, a quiet run, a log named.
TEST(ParseCommandLine, TellsWhatTheRunSequenceNeeds) {
  const CommandLine undo =
      ParseCommandLine({u"-r", u"3", u"-q", u"--log=x.log"}, Setting(PathStyle::kPosix));
  EXPECT_FALSE(undo.refusal.has_value());
  EXPECT_TRUE(undo.opt.RestoreMode);
  EXPECT_EQ(undo.run, 3);
  EXPECT_TRUE(undo.quiet);
  EXPECT_TRUE(undo.log_given);
  EXPECT_EQ(undo.opt.LogFileName, u"x.log");
  EXPECT_TRUE(undo.in_files.empty());

  const CommandLine history = ParseCommandLine({u"--history"}, Setting(PathStyle::kPosix));
  EXPECT_FALSE(history.refusal.has_value());
  EXPECT_TRUE(history.history);
  EXPECT_FALSE(history.log_given);

  const CommandLine clean =
      ParseCommandLine({u"a b.txt", u"-e", u"c.log", u"--", u"-v"}, Setting(PathStyle::kPosix));
  EXPECT_FALSE(clean.refusal.has_value());
  EXPECT_EQ(clean.in_files, (Strings{u"a b.txt", u"./-v"}));
  EXPECT_FALSE(clean.opt.WithSubfolders);
  EXPECT_EQ(clean.opt.DatFileName, u"/opt/fnclean/fnclean.dat");

  const CommandLine windows =
      ParseCommandLine({u"d:\\Musik\\*.mp3/v/j:4"}, Setting(PathStyle::kWindows));
  EXPECT_FALSE(windows.refusal.has_value());
  EXPECT_EQ(windows.in_files, (Strings{u"d:\\Musik\\*.mp3"}));
  EXPECT_TRUE(windows.opt.WithSubfolders);
  EXPECT_EQ(windows.opt.Jobs, 4);
  EXPECT_TRUE(windows.opt.JobsGiven);
}

// The code pages come from the callback it is given: the one --legacy
// names, else under a target on POSIX the default one; nothing otherwise.
TEST(ParseCommandLine, AsksForCodePagesOnlyThroughItsCallback) {
  struct Case {
    PathStyle style;
    Strings args;
    std::string asked;
    bool refused;
  };
  const Case cases[] = {
      {PathStyle::kPosix, {u"."}, "", false},
      {PathStyle::kPosix, {u"-z", u"windows", u"."}, "CP1252,", false},
      {PathStyle::kPosix, {u"-z", u"mac", u"--legacy=koi8-r", u"."}, "koi8-r,", false},
      {PathStyle::kPosix, {u"-z", u"mac", u"--legacy=nirgends", u"."}, "nirgends,", true},
      {PathStyle::kPosix, {u"--legacy=", u"-z", u"mac", u"."}, ",", true},
      {PathStyle::kWindows, {u"/Z:windows"}, "", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(U8(c.args[c.args.size() > 2 ? 2 : 0]));
    CommandLineSetting setting = Setting(c.style);
    std::string asked;
    setting.open_code_page = [&asked](StringView name) -> std::unique_ptr<CodePage> {
      asked += U8(String(name)) + ",";
      return KnownCodePage(name);
    };
    const CommandLine line = ParseCommandLine(c.args, setting);
    EXPECT_EQ(asked, c.asked);
    EXPECT_EQ(line.refusal.has_value(), c.refused);
  }
}

}  // namespace
}  // namespace fnclean
