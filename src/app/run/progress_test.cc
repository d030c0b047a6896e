#include "app/run/progress.h"

#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

#include "app/cli/driver.h"
#include "app_fixture.h"
#include "support/codec.h"

namespace fnclean {
namespace {

// What a terminal shows after `out`: each line as it stands once backspaces
// have moved the cursor back and later characters have overwritten earlier
// ones, trailing blanks dropped; beeps show nothing.
std::vector<String> Screen(StringView out) {
  std::vector<String> lines(1);
  size_t col = 0;
  for (char16_t c : out) {
    String& line = lines.back();
    if (c == u'\r') {
      col = 0;
    } else if (c == u'\n') {
      lines.emplace_back();
      col = 0;
    } else if (c == u'\b') {
      if (col > 0) --col;
    } else if (c == u'\a') {
      // A terminal rings; the screen stays as it is.
    } else {
      if (col < line.size())
        line[col] = c;
      else
        line += c;
      ++col;
    }
  }
  for (String& line : lines)
    while (!line.empty() && line.back() == u' ') line.pop_back();
  return lines;
}

struct WalkRig {
  // Files from `clean_until` on need a rename, two of three.
  WalkRig(int files, bool screen, int64_t ms_per_read, int clean_until = 0) {
    f.fs.AddFolder(u"C:\\Tools");
    f.fs.AddFile(u"C:\\Tools\\fnclean.dat", "\xFF\xFE" + EncodeUtf16(u"AllowedChars=a", false));
    f.fs.AddFolder(u"C:\\Work");
    // Every third name is clean already.
    for (int i = 0; i < files; ++i)
      f.fs.AddFile(u"C:\\Work\\" + IntToStr(i) +
                   (i < clean_until || i % 3 == 0 ? u".txt" : u"\U0001F600.txt"));
    f.con.no_screen = !screen;
    f.con.ms_per_read = ms_per_read;
  }
  std::string Run(std::vector<String> args) {
    f.process.arguments = std::move(args);
    App app(f.fs, f.con, f.process);
    RunProgram(app);
    return f.con.Text();
  }
  FakeApp f;
};

const std::regex kCounter(
    " [0-9.]+ gepr\xC3\xBC"
    "ft, [0-9.]+ (r\xC3\xBC"
    "ck)?umbenannt");

TEST(ProgressCounter, ShowsOnLongWalksAndLeavesTheScreenAsWithout) {
  struct Case {
    const char* name;
    int files;
    int64_t ms_per_read;
    std::vector<String> args;
    const char16_t* failing;  // a file whose rename fails, or null
    int clean_until;
    bool shown;
  };
  // The clock is read at the start and once in 16 files; at 50 ms a read the
  // walk is a long one from file 320 on.
  const Case cases[] = {
      {"long walk", 600, 50, {}, nullptr, 0, true},
      {"long walk, key wait on a failure", 600, 50, {}, u"C:\\Work\\500\U0001F600.txt", 0, true},
      {"short walk", 600, 0, {}, nullptr, 0, false},
      {"just under a second", 16 * 19, 50, {}, nullptr, 0, false},
      // The planned renames end the progress line: no counter after the first.
      {"preview", 600, 50, {u"/N"}, nullptr, 480, true},
      {"preview renaming from the start", 600, 50, {u"/N"}, nullptr, 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WalkRig quiet(c.files, false, c.ms_per_read, c.clean_until);
    WalkRig shown(c.files, true, c.ms_per_read, c.clean_until);
    // The run waits for a key at a failing file.
    if (c.failing)
      for (WalkRig* rig : {&quiet, &shown}) rig->f.fs.FailRenames(c.failing, 200);
    const std::string without = quiet.Run(c.args);
    const std::string with = shown.Run(c.args);
    EXPECT_EQ(quiet.f.con.clock_reads, 0) << "no screen, no clock";
    EXPECT_EQ(shown.f.con.key_reads, c.failing ? 1 : 0);
    EXPECT_EQ(std::regex_search(with, kCounter), c.shown) << with.substr(0, 2000);
    EXPECT_EQ(Screen(shown.f.con.out), Screen(quiet.f.con.out));
    if (!c.shown) {
      EXPECT_EQ(with, without);
    } else {
      // Updated at most every quarter second.
      const auto updates = std::distance(std::sregex_iterator(with.begin(), with.end(), kCounter),
                                         std::sregex_iterator());
      const int64_t reads_per_update = Progress::kIntervalMs / c.ms_per_read;
      EXPECT_LE(updates, c.files / Progress::kClockSpan / reads_per_update + 1);
      EXPECT_GE(updates, 2);
    }
    EXPECT_LE(shown.f.con.clock_reads, c.files / Progress::kClockSpan + 2);
  }
}

TEST(ProgressCounter, TakenAwayBeforeAFailureAndGoneForTheRestOfTheWalk) {
  WalkRig rig(600, true, 50);
  rig.f.fs.FailRenames(u"C:\\Work\\500\U0001F600.txt", 200);
  const std::string out = rig.Run({});
  const size_t failure = out.find("Die Datei \"C:\\Work\\500");
  ASSERT_NE(failure, std::string::npos);
  // Just before the failure: the counter, then its erasure.
  const std::string before = out.substr(0, failure);
  EXPECT_TRUE(std::regex_search(before, kCounter));
  std::string last;
  for (auto m = std::sregex_iterator(before.begin(), before.end(), kCounter);
       m != std::sregex_iterator(); ++m)
    last = m->str();
  const size_t end = before.rfind(last) + last.size();
  const size_t n = U16(last).size();
  // The beep sounds first; it moves no cursor.
  EXPECT_EQ(before.substr(end),
            "\a" + std::string(n, '\b') + std::string(n, ' ') + std::string(n, '\b') + "\r\n");
  EXPECT_FALSE(std::regex_search(out.substr(failure), kCounter));
}

TEST(ProgressCounter, RestoreCountsToo) {
  WalkRig rig(600, true, 50);
  rig.Run({});
  rig.f.con.out.clear();
  rig.Run({u"/R"});
  const std::string out = rig.f.con.Text();
  EXPECT_NE(out.find(" r\xC3\xBC"
                     "ckumbenannt"),
            std::string::npos)
      << out.substr(0, 1000);
  const std::vector<String> screen = Screen(rig.f.con.out);
  EXPECT_NE(std::find(screen.begin(), screen.end(), u"R\u00FCckumbenennung l\u00E4uft..."),
            screen.end());
}

TEST(ProgressCounter, TickIsCheapAndSilentBetweenWalks) {
  FakeConsole con;
  con.no_screen = false;
  con.ms_per_read = 100;
  Progress progress(con);
  for (int i = 0; i < 1000; ++i) progress.Tick(0);
  EXPECT_EQ(con.clock_reads, 0) << "no walk, no clock";
  progress.Begin(false);
  for (int i = 0; i < 1600; ++i) progress.Tick(i / 2);
  EXPECT_EQ(con.clock_reads, 1 + 1600 / Progress::kClockSpan);
  EXPECT_EQ(U8(Screen(con.out).back()),
            " 1.600 gepr\xC3\xBC"
            "ft, 799 umbenannt");
  progress.End();
  EXPECT_EQ(Screen(con.out).back(), u"");
  progress.Write(u"x");
  EXPECT_EQ(Screen(con.out).back(), u"x");
}

// One write of a run in its voice, with or without a beep before it.
struct VoicedWrite {
  Voice voice;
  const char16_t* text;
  bool beep = false;  // before the text
};

// Writes of a run and what each stream of the console holds after them.
struct VoiceCase {
  const char* name;
  std::vector<VoicedWrite> writes;
  std::u16string out, errors;
};

// Makes `writes` on `progress`, writes of one voice in a row being one
// stretch of it; answers the text as one stream would hold it.
std::u16string Play(Progress& progress, const std::vector<VoicedWrite>& writes) {
  Voice voice = Voice::kTrouble;
  std::u16string all;
  for (const VoicedWrite& w : writes) {
    if (w.voice != voice) progress.SetVoice(voice = w.voice);
    if (w.beep) {
      progress.Beep();
      all += u'\a';
    }
    progress.Write(w.text);
    all += w.text;
  }
  return all;
}

// A quiet run: chatter goes, trouble goes to standard error and answers to
// standard output, in whole lines without empty ones; a chatter line cut
// short by a beep is shown with its trouble.
TEST(QuietProgress, SortsTheTextByItsVoice) {
  const VoiceCase cases[] = {
      {"chatter only",
       {{Voice::kChatter, u"\r\nBanner\r\n"}, {Voice::kChatter, u"Umbenennung läuft..."}},
       u"",
       u""},
      {"a failure between chatter",
       {{Voice::kChatter, u"Umbenennung läuft..."},
        {Voice::kTrouble, u"\r\n", true},
        {Voice::kTrouble, u"Die Datei a konnte nicht umbenannt werden!"},
        {Voice::kTrouble, u"\r\n"},
        {Voice::kTrouble, u"Die Datei b konnte nicht umbenannt werden!"},
        {Voice::kChatter, u"\r\n"},
        {Voice::kChatter, u"Umbenannte Dateien: 0\r\n"}},
       u"",
       u"\aDie Datei a konnte nicht umbenannt werden!\r\nDie Datei b konnte nicht umbenannt "
       u"werden!\r\n"},
      {"a chatter line cut short",
       {{Voice::kChatter, u"Lade Datendatei \"x\"..."},
        {Voice::kChatter, u"Fehler!\r\n", true},
        {Voice::kChatter, u"Die Datendatei \"x\" konnte nicht geladen werden!\r\n"}},
       u"",
       u"Lade Datendatei \"x\"...\aFehler!\r\nDie Datendatei \"x\" konnte nicht geladen "
       u"werden!\r\n"},
      {"answers",
       {{Voice::kChatter, u"Vorschau läuft..."},
        {Voice::kAnswer, u"\r\n"},
        {Voice::kAnswer, u"\"a\" -> \"b\""},
        {Voice::kAnswer, u"\r\n"},
        {Voice::kAnswer, u"\"c\" -> \"d\""},
        {Voice::kChatter, u"\r\n"}},
       u"\"a\" -> \"b\"\r\n\"c\" -> \"d\"\r\n",
       u""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    FakeConsole con;
    Progress progress(con);
    progress.Quiet();
    Play(progress, c.writes);
    EXPECT_EQ(U8(con.out), U8(c.out));
    EXPECT_EQ(U8(con.errors), U8(c.errors));
    EXPECT_FALSE(progress.CanAsk());
    EXPECT_TRUE(progress.NoScreen());
  }
}

// A run whose trouble goes to standard error (POSIX): where that is another
// file, each stream gets lines of its own; where it is the same file (a
// terminal), the text is exactly what it always was.
TEST(SplitProgress, TroubleStandsApartInLinesOfItsOwn) {
  const VoiceCase cases[] = {
      {"chatter only",
       {{Voice::kChatter, u"\r\nBanner\r\n"}, {Voice::kChatter, u"Umbenennung läuft..."}},
       u"\r\nBanner\r\nUmbenennung läuft...",
       u""},
      {"failures between chatter",
       {{Voice::kChatter, u"Umbenennung läuft..."},
        {Voice::kTrouble, u"\r\n", true},
        {Voice::kTrouble, u"Die Datei a konnte nicht umbenannt werden!"},
        {Voice::kTrouble, u"\r\n"},
        {Voice::kTrouble, u"Die Datei b konnte nicht umbenannt werden!"},
        {Voice::kChatter, u"\r\n"},
        {Voice::kChatter, u"Speichere Logdatei \"l\"...OK.\r\n"},
        {Voice::kChatter, u"\r\n"},
        {Voice::kChatter, u"Umbenannte Dateien: 0\r\n"}},
       u"Umbenennung läuft...\r\nSpeichere Logdatei \"l\"...OK.\r\n\r\nUmbenannte Dateien: 0\r\n",
       u"\aDie Datei a konnte nicht umbenannt werden!\r\nDie Datei b konnte nicht umbenannt "
       u"werden!\r\n"},
      {"a chatter line cut short",
       {{Voice::kChatter, u"Lade Datendatei \"x\"..."},
        {Voice::kChatter, u"Fehler!\r\n", true},
        {Voice::kChatter, u"Die Datendatei \"x\" konnte nicht geladen werden!\r\n"}},
       u"Lade Datendatei \"x\"...\r\n",
       u"Lade Datendatei \"x\"...\aFehler!\r\nDie Datendatei \"x\" konnte nicht geladen "
       u"werden!\r\n"},
      {"a failure among answers",
       {{Voice::kChatter, u"Vorschau läuft..."},
        {Voice::kAnswer, u"\r\n"},
        {Voice::kAnswer, u"\"a\" -> \"b\""},
        {Voice::kTrouble, u"\r\n", true},
        {Voice::kTrouble, u"Die Datei c konnte nicht umbenannt werden!"},
        {Voice::kAnswer, u"\r\n"},
        {Voice::kAnswer, u"\"d\" -> \"e\""},
        {Voice::kChatter, u"\r\n"}},
       u"Vorschau läuft...\r\n\"a\" -> \"b\"\r\n\"d\" -> \"e\"\r\n",
       u"\aDie Datei c konnte nicht umbenannt werden!\r\n"},
      {"two failures among answers",
       {{Voice::kChatter, u"Vorschau läuft..."},
        {Voice::kAnswer, u"\r\n"},
        {Voice::kAnswer, u"\"a\" -> \"b\""},
        {Voice::kTrouble, u"\r\n"},
        {Voice::kTrouble, u"Die Datei c konnte nicht umbenannt werden!"},
        {Voice::kAnswer, u"\r\n"},
        {Voice::kAnswer, u"\"d\" -> \"e\""},
        {Voice::kTrouble, u"\r\n"},
        {Voice::kTrouble, u"Die Datei f konnte nicht umbenannt werden!"},
        {Voice::kChatter, u"\r\n"},
        {Voice::kChatter, u"\r\n"},
        {Voice::kChatter, u"Umzubenennende Dateien: 2\r\n"}},
       u"Vorschau läuft...\r\n\"a\" -> \"b\"\r\n\"d\" -> \"e\"\r\n\r\nUmzubenennende Dateien: "
       u"2\r\n",
       u"Die Datei c konnte nicht umbenannt werden!\r\nDie Datei f konnte nicht umbenannt "
       u"werden!\r\n"},
      {"a whole line of trouble in an undo",
       {{Voice::kChatter, u"Rückumbenennung läuft..."},
        {Voice::kTrouble, u"\r\n"},
        {Voice::kTrouble, u"Die Zeile 3 der Logdatei wird übergangen!\r\n"},
        {Voice::kTrouble, u"\r\n"},
        {Voice::kTrouble, u"Die Zeile 1 der Logdatei wird übergangen!\r\n"},
        {Voice::kChatter, u"\r\n"},
        {Voice::kChatter, u"\r\n"},
        {Voice::kChatter, u"Rückumbenannte Dateien: 1\r\n"}},
       u"Rückumbenennung läuft...\r\n\r\nRückumbenannte Dateien: 1\r\n",
       u"Die Zeile 3 der Logdatei wird übergangen!\r\nDie Zeile 1 der Logdatei wird "
       u"übergangen!\r\n"},
      {"a refusal",
       {{Voice::kChatter, u"\r\nBanner\r\n\r\n"},
        {Voice::kTrouble, u"Der Parameter \"-x\" existiert nicht!\r\n", true},
        {Voice::kTrouble, u"Hilfe: fnclean -h\r\n"}},
       u"\r\nBanner\r\n\r\n",
       u"\aDer Parameter \"-x\" existiert nicht!\r\nHilfe: fnclean -h\r\n"},
  };
  for (const auto& c : cases) {
    for (const bool apart : {true, false}) {
      SCOPED_TRACE(std::string(c.name) + (apart ? ", apart" : ", one file"));
      FakeConsole con;
      con.errors_apart = apart;
      Progress progress(con);
      progress.SplitTrouble();
      const std::u16string all = Play(progress, c.writes);  // the text as it always was
      EXPECT_EQ(U8(con.out), U8(apart ? c.out : all));
      EXPECT_EQ(U8(con.errors), U8(apart ? c.errors : u""));
      EXPECT_FALSE(con.at_errors);
    }
  }
}

// With the report on standard output, every text goes to standard error as
// it is written, and the report's lines to standard output.
TEST(SplitProgress, AllToErrorsLeavesStandardOutputToTheReport) {
  for (const bool quiet : {false, true}) {
    SCOPED_TRACE(quiet);
    FakeConsole con;
    con.errors_apart = true;
    Progress progress(con);
    progress.SplitTrouble();
    progress.AllToErrors();
    if (quiet) progress.Quiet();
    for (const Voice voice : {Voice::kChatter, Voice::kTrouble, Voice::kAnswer}) {
      const InVoice v(progress, voice);
      progress.Write(u"x\r\n");
    }
    progress.WriteOutput(u"{}\n");
    EXPECT_EQ(U8(con.out), "{}\n");
    EXPECT_EQ(U8(con.errors), quiet ? "x\r\nx\r\n" : "x\r\nx\r\nx\r\n");
  }
}

// Without -q every voice goes to standard output as it is written.
TEST(QuietProgress, LoudRunWritesEveryVoice) {
  FakeConsole con;
  Progress progress(con);
  for (const Voice voice : {Voice::kChatter, Voice::kTrouble, Voice::kAnswer}) {
    const InVoice v(progress, voice);
    progress.Write(u"x\r\n");
  }
  EXPECT_EQ(U8(con.out), "x\r\nx\r\nx\r\n");
  EXPECT_EQ(U8(con.errors), "");
}

}  // namespace
}  // namespace fnclean
