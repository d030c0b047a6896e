#include "app/cli/help.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "app/run/app.h"
#include "fakes.h"
#include "support/string_list.h"
#include "system/messages.h"

namespace fnclean {
namespace {

const std::string kPause = "Taste drücken zum Fortsetzen...\r\n";

// The help of fnclean.exe with the default data file and log, one entry per
// text as the pager counts them.
const std::vector<std::string> kWindowsTexts = {
    "Dieses Programm entfernt Surrogate- und unerwünschte Zeichen aus Dateinamen.",
    "",
    "Syntax: fnclean.exe [Indatei|/R] [/C[:Datendatei]] [/E:Logdatei] [/V] [/Q]\r\n"
    "                    [/?|/H]",
    "",
    "Indatei     =  Zu verändernder Dateiname oder Wildcards (*?).\r\n"
    "               Standardmäßig wird *.* angenommen.",
    "/C          =  Entfernt alle Zeichen, welche nicht in der angegebenen Datendatei\r\n"
    "               im Bereich \"AllowedChars=\" angegeben sind.\r\n"
    "               Standardmäßig wird die Datendatei \"fnclean.dat\" im\r\n"
    "               Programmordner geladen.\r\n"
    "               Mit /C: kann eine andere Datei angegeben werden.",
    "/E          =  In diese Logdatei werden alle umbenannten Dateinamen gespeichert.\r\n"
    "               Standardmäßig wird die Logdatei \"fnclean.log\"\r\n"
    "               im Programmordner angelegt.\r\n"
    "               Mit /E: kann eine andere Datei angegeben werden.",
    "/R          =  Setzt den letzten Ersetzungsdurchgang zurück aus der Datei\r\n"
    "               \"fnclean.log\" im Programmordner. Mit /E: kann eine\r\n"
    "               andere Datei angegeben werden.",
    "/V          =  Es werden auch Unterordner durchsucht.",
    "/N          =  Zeigt nur, was umbenannt würde; ändert nichts.",
    "/D          =  Bereinigt auch Ordnernamen (ganzer Name, ohne Endung).",
    "/T          =  Wie /C, aber ersetzt z. B. é durch e statt es zu entfernen.",
    "/A          =  Entfernt alle Emoji, auch die innerhalb der BMP.",
    "/Z:Ziel     =  Namen, die auch auf windows, onedrive, mac oder linux gelten.",
    "/Q          =  Still: zeigt nur Ablehnungen und Fehler, wartet auf keine Taste.",
    "/J:N        =  Bereinigt bis zu N Ordner gleichzeitig, 1 bis 64;\r\n"
    "               Standard: 1, auf Netzlaufwerken 16.",
    "/O          =  /O:Datei schreibt einen Bericht (JSON Lines, UTF-8) in die Datei.",
    "/? oder /H  =  Zeigt diese Hilfe.",
    "",
    "Beispiel1: fnclean.exe *.txt",
    "Beispiel2: fnclean.exe a:\\Test\\*.txt /C /V",
    "Beispiel3: fnclean.exe d:\\Musik\\*.mp3 /E:Ersetzungen.log /V",
    "Beispiel4: fnclean.exe h:\\Lieder\\*.* /C:Erlaubt.dat /E:Umbenannt.txt",
    "Beispiel5: fnclean.exe /R /E:Umbenannt.txt",
    "",
};

/// The Windows help with a pause in front of each text whose 1-based number
/// is in `pauses`.
std::string WindowsHelp(const std::set<int>& pauses) {
  std::string text;
  for (size_t i = 0; i < kWindowsTexts.size(); ++i) {
    if (pauses.count(static_cast<int>(i) + 1) != 0) text += kPause;
    text += kWindowsTexts[i] + "\r\n";
  }
  return text;
}

struct HelpRig {
  explicit HelpRig(PathStyle style = PathStyle::kWindows) : fs(style), app(fs, con, process) {}

  FakeFileSystem fs;
  FakeConsole con;
  FakeProcess process;
  App app;
};

void UseWindowsDefaults(App& app) {
  app.ProgramPath = u"C:\\Tools\\fnclean.exe";
  app.opt.DatFileName = u"C:\\Tools\\fnclean.dat";
  app.opt.LogFileName = u"C:\\Tools\\fnclean.log";
}

TEST(HelpText, WindowsTextWithoutScreenIsWrittenWhole) {
  HelpRig rig;
  UseWindowsDefaults(rig.app);
  rig.con.no_screen = true;
  rig.con.window_height = 0;
  ShowHelp(rig.app, false);
  const std::string expected =
      "Dieses Programm entfernt Surrogate- und unerwünschte Zeichen aus Dateinamen.\r\n"
      "\r\n"
      "Syntax: fnclean.exe [Indatei|/R] [/C[:Datendatei]] [/E:Logdatei] [/V] [/Q]\r\n"
      "                    [/?|/H]\r\n"
      "\r\n"
      "Indatei     =  Zu verändernder Dateiname oder Wildcards (*?).\r\n"
      "               Standardmäßig wird *.* angenommen.\r\n"
      "/C          =  Entfernt alle Zeichen, welche nicht in der angegebenen Datendatei\r\n"
      "               im Bereich \"AllowedChars=\" angegeben sind.\r\n"
      "               Standardmäßig wird die Datendatei \"fnclean.dat\" im\r\n"
      "               Programmordner geladen.\r\n"
      "               Mit /C: kann eine andere Datei angegeben werden.\r\n"
      "/E          =  In diese Logdatei werden alle umbenannten Dateinamen gespeichert.\r\n"
      "               Standardmäßig wird die Logdatei \"fnclean.log\"\r\n"
      "               im Programmordner angelegt.\r\n"
      "               Mit /E: kann eine andere Datei angegeben werden.\r\n"
      "/R          =  Setzt den letzten Ersetzungsdurchgang zurück aus der Datei\r\n"
      "               \"fnclean.log\" im Programmordner. Mit /E: kann eine\r\n"
      "               andere Datei angegeben werden.\r\n"
      "/V          =  Es werden auch Unterordner durchsucht.\r\n"
      "/N          =  Zeigt nur, was umbenannt würde; ändert nichts.\r\n"
      "/D          =  Bereinigt auch Ordnernamen (ganzer Name, ohne Endung).\r\n"
      "/T          =  Wie /C, aber ersetzt z. B. é durch e statt es zu entfernen.\r\n"
      "/A          =  Entfernt alle Emoji, auch die innerhalb der BMP.\r\n"
      "/Z:Ziel     =  Namen, die auch auf windows, onedrive, mac oder linux gelten.\r\n"
      "/Q          =  Still: zeigt nur Ablehnungen und Fehler, wartet auf keine Taste.\r\n"
      "/J:N        =  Bereinigt bis zu N Ordner gleichzeitig, 1 bis 64;\r\n"
      "               Standard: 1, auf Netzlaufwerken 16.\r\n"
      "/O          =  /O:Datei schreibt einen Bericht (JSON Lines, UTF-8) in die Datei.\r\n"
      "/? oder /H  =  Zeigt diese Hilfe.\r\n"
      "\r\n"
      "Beispiel1: fnclean.exe *.txt\r\n"
      "Beispiel2: fnclean.exe a:\\Test\\*.txt /C /V\r\n"
      "Beispiel3: fnclean.exe d:\\Musik\\*.mp3 /E:Ersetzungen.log /V\r\n"
      "Beispiel4: fnclean.exe h:\\Lieder\\*.* /C:Erlaubt.dat /E:Umbenannt.txt\r\n"
      "Beispiel5: fnclean.exe /R /E:Umbenannt.txt\r\n"
      "\r\n";
  EXPECT_EQ(rig.con.Text(), expected);
  // The text table that the paging test builds on is the same text.
  EXPECT_EQ(WindowsHelp({}), expected);
  EXPECT_EQ(rig.con.key_reads, 0);
}

// The banner's 4 lines count, texts 3 and 5 to 8 have 2, 2, 5, 4 and 3 lines,
// text 16 has 2, the rest (25 texts in all) one each; a pause comes before the text that
// brings the count to the window height less two, and the count then starts with
// that text.
TEST(HelpPaging, PausesFallBeforeTheTextThatFillsTheWindow) {
  struct Case {
    bool no_screen;
    int height;
    std::set<int> pauses;  // numbers of the texts that follow a pause
  };
  std::set<int> every_text;
  for (int i = 1; i <= 25; ++i) every_text.insert(i);
  const Case cases[] = {
      {false, 100, {}},
      {false, 44, {}},
      {false, 43, {25}},
      {false, 42, {24}},
      {false, 41, {23}},
      {false, 40, {22}},
      {false, 39, {21}},
      {false, 38, {20}},
      {false, 37, {19}},
      {false, 36, {18}},
      {false, 35, {17}},
      {false, 34, {16}},
      {false, 31, {14}},
      {false, 30, {13}},
      {false, 26, {9}},
      {false, 25, {8}},
      {false, 24, {8}},
      {false, 7, {1, 4, 6, 7, 8, 10, 14, 17, 21, 25}},
      {false, 5, {1, 3, 4, 5, 6, 7, 8, 9, 11, 13, 15, 16, 17, 19, 21, 23, 25}},
      {false, 4, every_text},
      {false, 0, every_text},
      {true, 25, {}},
      {true, 4, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("height " + std::to_string(c.height) + (c.no_screen ? " no screen" : ""));
    HelpRig rig;
    UseWindowsDefaults(rig.app);
    rig.con.no_screen = c.no_screen;
    rig.con.window_height = c.height;
    // Esc and Enter end a pause like any other key and do not stop the help.
    rig.con.keys = {kKeyEsc, kKeyEnter, u'x'};
    ShowHelp(rig.app, false);
    EXPECT_EQ(rig.con.Text(), WindowsHelp(c.pauses));
    EXPECT_EQ(rig.con.key_reads, static_cast<int>(c.pauses.size()));
  }
}

// A translated text is paged by its own lines: the first text of three lines
// instead of one moves each pause that German texts get in a window of N
// lines (42: before text 24, 43: before 25, 44: none) to a window of N + 2,
// and the prompt of the pause is translated too.
TEST(HelpPaging, TranslatedTextsArePagedByTheirOwnLines) {
  for (const int height : {44, 45, 46}) {
    SCOPED_TRACE("height " + std::to_string(height));
    HelpRig rig;
    UseWindowsDefaults(rig.app);
    rig.process.translations = {
        {U16(kWindowsTexts[0]),
         u"This program removes surrogates\r\nand unwanted characters\r\n"
         u"from file names."},
        {u"Taste dr\u00fccken zum Fortsetzen...", u"Press a key to continue..."},
    };
    const SpeakTheUsersLanguage english(rig.process);
    rig.con.no_screen = false;
    rig.con.window_height = height;
    ShowHelp(rig.app, false);
    const std::string text = rig.con.Text();
    ASSERT_TRUE(text.starts_with("This program removes surrogates\r\nand unwanted")) << text;
    const size_t pause = text.find("Press a key to continue...\r\n");
    EXPECT_EQ(text.find("Taste dr"), std::string::npos);
    if (height == 46) {
      EXPECT_EQ(pause, std::string::npos) << text;
      EXPECT_EQ(rig.con.key_reads, 0);
    } else {
      ASSERT_NE(pause, std::string::npos) << text;
      const size_t next = pause + std::string("Press a key to continue...\r\n").size();
      // Texts 24 and 25 follow the pause at 44 lines, text 25 at 45.
      std::string rest;
      for (size_t i = height == 44 ? 23 : 24; i < kWindowsTexts.size(); ++i)
        rest += kWindowsTexts[i] + "\r\n";
      EXPECT_EQ(text.substr(next), rest);
      EXPECT_EQ(rig.con.key_reads, 1);
    }
  }
}

TEST(HelpText, BeepComesFirstAndOnlyOnce) {
  for (bool beep : {false, true}) {
    SCOPED_TRACE(beep);
    HelpRig rig;
    UseWindowsDefaults(rig.app);
    rig.con.no_screen = false;
    rig.con.window_height = 25;
    ShowHelp(rig.app, beep);
    const std::string expected = (beep ? "\a" : "") + WindowsHelp({8});
    EXPECT_EQ(rig.con.Text(), expected);
  }
}

TEST(HelpText, ChosenDataFileAndLogShowInTheirEntries) {
  struct Case {
    String dat;
    String log;
    std::vector<std::string> lines;  // expected among the output
  };
  const Case cases[] = {
      {u"liste.dat",
       u"C:\\Tools\\fnclean.log",
       {"               Standardmäßig wird die Datendatei \"liste.dat\" im\r\n",
        "               Standardmäßig wird die Logdatei \"fnclean.log\"\r\n",
        "               \"fnclean.log\" im Programmordner. Mit /E: kann eine\r\n"}},
      {u"C:\\Tools\\fnclean.dat",
       u"alt.log",
       {"               Standardmäßig wird die Datendatei \"fnclean.dat\" im\r\n",
        "               Standardmäßig wird die Logdatei \"alt.log\"\r\n",
        "               \"alt.log\" im Programmordner. Mit /E: kann eine\r\n"}},
      {u"d:\\Daten\\x.dat",
       u"sub\\neu.txt",
       {"               Standardmäßig wird die Datendatei \"x.dat\" im\r\n",
        "               Standardmäßig wird die Logdatei \"neu.txt\"\r\n",
        "               \"neu.txt\" im Programmordner. Mit /E: kann eine\r\n"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(U8(c.dat) + " " + U8(c.log));
    HelpRig rig;
    UseWindowsDefaults(rig.app);
    rig.app.opt.DatFileName = c.dat;
    rig.app.opt.LogFileName = c.log;
    ShowHelp(rig.app, false);
    for (const std::string& line : c.lines)
      EXPECT_NE(rig.con.Text().find(line), std::string::npos) << line;
  }
}

TEST(HelpText, PosixUsesDashOptionsAndShellQuotedMasks) {
  HelpRig rig(PathStyle::kPosix);
  rig.process.option_char = u'-';
  rig.app.style = PathStyle::kPosix;
  rig.app.ProgramPath = u"/usr/local/bin/fnclean";
  rig.app.opt.DatFileName = u"/usr/local/bin/fnclean.dat";
  rig.app.opt.LogFileName = u"./alt.log";
  ShowHelp(rig.app, false);
  const std::string text = rig.con.Text();
  const std::string lines[] = {
      "\r\nSyntax: fnclean Indatei|-r [-c[:Datendatei]] [-e:Logdatei] [-v] [-d] [-n] [-t]\r\n"
      "                [-a] [-z ZIEL] [-q] [-?|-h]\r\n\r\n"
      "Indatei     =  Zu verändernder Dateiname oder Wildcards (*?), oder ein Ordner\r\n"
      "               für alle seine Dateien; \".\" ist der aktuelle Ordner.\r\n",
      "\r\n-c          =  Entfernt alle Zeichen,",
      "Datendatei \"fnclean.dat\" im\r\n",
      "               Mit -c: kann eine andere Datei angegeben werden.\r\n",
      "\r\n-e          =  In diese Logdatei",
      "Logdatei \"alt.log\"\r\n",
      "               Mit -e: kann eine andere Datei angegeben werden.\r\n",
      "\r\n-r          =  Setzt den letzten",
      "               \"alt.log\" im Benutzerordner. Mit -e: kann eine\r\n",
      "               Benutzerordner geladen.\r\n",
      "               im Benutzerordner angelegt.\r\n",
      "\r\n-v          =  Es werden auch Unterordner durchsucht.\r\n",
      "\r\n-n          =  Zeigt nur, was umbenannt würde; ändert nichts.\r\n",
      "\r\n-d          =  Bereinigt auch Ordnernamen (ganzer Name, ohne Endung).\r\n",
      "\r\n-t          =  Wie -c, aber ersetzt z. B. é durch e statt es zu entfernen.\r\n",
      "\r\n-a          =  Entfernt alle Emoji, auch die innerhalb der BMP.\r\n",
      "\r\n-z ZIEL     =  Namen gültig auf windows/onedrive/mac/linux (--target=, --check).\r\n",
      "\r\n-q          =  Still: zeigt nur Ablehnungen und Fehler, auf der Fehlerausgabe\r\n"
      "               (für cron und Skripte).\r\n"
      "-j N        =  Bereinigt bis zu N Ordner gleichzeitig, 1 bis 64 (--jobs=N);\r\n"
      "               Standard: 1, auf Netzlaufwerken 16.\r\n"
      "--json      =  Bericht als JSON Lines, ein Objekt je Eintrag, auf die\r\n"
      "               Ausgabe (der Text dann auf die Fehlerausgabe);\r\n"
      "               --json=DATEI schreibt ihn in DATEI.\r\n"
      "-? oder -h  =  Zeigt diese Hilfe.\r\n",
      "\r\nBeispiel1: fnclean '*.txt'\r\n"
      "Beispiel2: fnclean '/mnt/a/Test/*.txt' -c -v\r\n"
      "Beispiel3: fnclean '/data/Musik/*.mp3' -e:Ersetzungen.log -v\r\n"
      "Beispiel4: fnclean '/home/h/Lieder/*' -c:Erlaubt.dat -e:Umbenannt.txt\r\n"
      "Beispiel5: fnclean -r -e:Umbenannt.txt\r\n\r\n"
      "Auch: -e DATEI, -e=DATEI, --log DATEI, --log=DATEI statt -e:Logdatei;\r\n"
      "      -c=DATEI, --data=DATEI statt -c:Datendatei. \"-c DATEI\" nimmt die\r\n"
      "      Standard-Datendatei und DATEI als Indatei.\r\n"
      "Lange Formen: --help, --restore, --recursive, --dry-run, --dirs, --quiet,\r\n"
      "      --transliterate, --all-emoji, --target, --check, --data, --log, --history;\r\n"
      "      -V, --version: nur die Version.\r\n"
      "-r N, --restore=N: setzt den Durchgang N der Logdatei zurück (0 den letzten,\r\n"
      "      1 den davor, ...); --history zeigt die Durchgänge mit ihren Nummern.\r\n"
      "--legacy=CODEPAGE: mit -z die Codepage für Bytes in Namen, die kein UTF-8 sind\r\n"
      "      (Standard: cp1252; auch cp1251, cp437, koi8-r, shift_jis, gbk, big5 ...).\r\n"
      "Masken in Anführungszeichen, sonst erweitert die Shell sie: fnclean '*.txt'\r\n"
      "\r\n",
  };
  for (const std::string& line : lines) EXPECT_NE(text.find(line), std::string::npos) << line;
  // Every line fits 80 columns.
  for (const String& line : SplitLines(U16(text))) EXPECT_LE(line.size(), 80u) << U8(line);
  EXPECT_EQ(text.find(" /"), std::string::npos) << text;
  EXPECT_EQ(text.find('\\'), std::string::npos) << text;
}

}  // namespace
}  // namespace fnclean
