#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>

#include "app/cli/driver.h"
#include "app/record/journal.h"
#include "app/record/log_files.h"
#include "app/record/log_format.h"
#include "app/record/save_log.h"
#include "app/undo/restore.h"
#include "app_fixture.h"
#include "support/codec.h"
#include "support/string_list.h"
#include "system/text_file.h"

namespace fnclean {
namespace {

std::string Utf16Log(const String& text) { return "\xFF\xFE" + EncodeUtf16(text, false); }

TEST(SplitLogLineTest, FieldsAreWordsBetweenTabsAndBars) {
  constexpr PathStyle kWin = PathStyle::kWindows, kPosix = PathStyle::kPosix;
  const struct {
    PathStyle style;
    const char16_t* line;
    const char16_t* before;
    const char16_t* after;
  } cases[] = {
      {kWin, u"C:\\a\U0001F600.txt\tC:\\a.txt", u"C:\\a\U0001F600.txt", u"C:\\a.txt"},
      {kWin, u"a|b", u"a", u"b"},
      {kWin, u"\t|\ta\t\t||b|\tc", u"a", u"b"},
      // No Windows name holds a "|": a bar after the second path separates.
      {kWin, u"C:\\x1.txt\tC:\\y1.txt|", u"C:\\x1.txt", u"C:\\y1.txt"},
      {kWin, u"a|b\tc|d|\te", u"a", u"b"},
      {kPosix, u"a|b", u"a", u"b"},
      {kPosix, u"\t|\ta\t\t||b|\tc", u"a", u"b"},
      // With a TAB in a POSIX line, a "|" alone is part of a name.
      {kPosix, u"/m/AC|DC.flac\t/m/ACDC.flac", u"/m/AC|DC.flac", u"/m/ACDC.flac"},
      {kPosix, u"a|b\tc|d|\te", u"a|b", u"c|d"},
      {kPosix, u"/x1.txt\t/y1.txt|", u"/x1.txt", u"/y1.txt|"},
      {kWin, u"  a  \t b \x01", u"a", u"b"},
      {kPosix, u"  a  \t b \x01", u"a", u"b"},
      {kWin, u"only", u"only", u""},
      {kPosix, u"", u"", u""},
      {kWin, u"\t\t", u"", u""},
  };
  for (const auto& c : cases) {
    String before, after;
    SplitLogLine(c.line, c.style, &before, &after);
    EXPECT_EQ(before, c.before) << U8(c.line);
    EXPECT_EQ(after, c.after) << U8(c.line);
  }
}

// Every character a name of the platform can hold comes back from its log
// line as it was written: each scalar value, each lone surrogate a name may
// hold (on POSIX the undecodable bytes U+DC80..U+DCFF) and, on POSIX, the
// controls and "|" the log escapes; at the start, in the middle and at the
// end of a name and at the end of a path, with and without a blank behind.
TEST(LogLineRoundTripTest, EveryCharacterReadsBackAsWritten) {
  for (const PathStyle style : {PathStyle::kPosix, PathStyle::kWindows}) {
    const bool posix = style == PathStyle::kPosix;
    std::vector<String> units;
    for (char32_t c = 1; c <= 0x10FFFF; ++c) {
      if (c >= 0xD800 && c <= 0xDFFF) {
        // No POSIX name holds a surrogate but as an undecodable byte.
        if (posix && (c < 0xDC80 || c > 0xDCFF)) continue;
      } else if (!posix && (c < 0x20 || String(u"\"*:<>?/\\|").find(char16_t(c)) != String::npos)) {
        continue;  // no Windows name holds these
      }
      String& unit = units.emplace_back();
      if (c > 0xFFFF) {
        unit.push_back(static_cast<char16_t>(0xD800 + ((c - 0x10000) >> 10)));
        unit.push_back(static_cast<char16_t>(0xDC00 + ((c - 0x10000) & 0x3FF)));
      } else {
        unit.push_back(static_cast<char16_t>(c));
      }
    }
    const String folder = posix ? u"/d e/" : u"C:\\d e\\";
    String from, to, line, before, after;
    std::string bytes;
    int64_t checked = 0, wrong = 0;
    std::string first_wrong;
    const auto check = [&] {
      LogLineFor(from, to, style, &bytes);
      ASSERT_TRUE(bytes.ends_with(kLogLineEnd));
      line =
          DecodeUtf16(std::string_view(bytes).substr(0, bytes.size() - kLogLineEnd.size()), false);
      ASSERT_EQ(line, LogLineText(from, to, style));
      SplitLogPaths(line, style, &before, &after);
      ++checked;
      if (before == from && after == to) return;
      if (wrong++ == 0) first_wrong = U8(from) + " -> " + U8(to);
    };
    for (const bool blank : {false, true}) {
      // At the end of both paths, one character a line.
      for (const String& unit : units) {
        from = folder + u"a" + unit;
        to = folder + u"b" + unit;
        if (blank) {
          from.push_back(u' ');
          to.push_back(u' ');
        }
        check();
      }
      // At the start, in the middle and at the end of a folder's name, a
      // folder for each of 64 characters a line.
      for (size_t i = 0; i < units.size(); i += 64) {
        from = folder;
        for (size_t k = i; k < std::min(i + 64, units.size()); ++k)
          from += units[k] + u"a" + units[k] + u"b" + units[k] + folder.back();
        from += u"z";
        if (blank) from.push_back(u' ');
        to = from + u"y";
        check();
      }
    }
    EXPECT_GT(checked, 2 * int64_t{1'100'000});
    EXPECT_EQ(wrong, 0) << (posix ? "POSIX" : "Windows") << ", first: " << first_wrong;
  }
}

class LogTest : public ::testing::Test {
 protected:
  const String log = u"C:\\Tools\\fnclean.log";
  FakeApp f;
};

TEST_F(LogTest, SavingWritesUtf16LinesInRenameOrder) {
  f.app->record->LogLines->push_back(u"C:\\d\\a\U0001F600.txt\tC:\\d\\a.txt");
  f.app->record->LogLines->push_back(u"C:\\d\\b\U0001F600.txt\tC:\\d\\b.txt");
  f.fs.AddFolder(u"C:\\Tools");
  SaveLog(*f.app);
  ASSERT_NE(f.fs.Find(log), nullptr);
  EXPECT_EQ(
      f.fs.Find(log)->bytes,
      Utf16Log(
          u"C:\\d\\a\U0001F600.txt\tC:\\d\\a.txt\r\nC:\\d\\b\U0001F600.txt\tC:\\d\\b.txt\r\n"));
  EXPECT_EQ(f.con.out, u"Speichere Logdatei \"" + log + u"\"...OK.\r\n");
}

TEST_F(LogTest, NothingRenamedKeepsTheEarlierLogAndDropsAnEmptyOne) {
  f.fs.AddFile(log, "earlier");
  SaveLog(*f.app);
  EXPECT_EQ(f.fs.Find(log)->bytes, "earlier");
  f.fs.AddFile(log, "");
  SaveLog(*f.app);
  EXPECT_FALSE(f.fs.Has(log));
  EXPECT_EQ(f.con.Text(),
            "Speichere Logdatei \"C:\\Tools\\fnclean.log\"...OK.\r\n"
            "Speichere Logdatei \"C:\\Tools\\fnclean.log\"...OK.\r\n");
}

TEST_F(LogTest, AFailedSaveIsReportedAndKeepsTheEarlierLog) {
  f.fs.AddFile(log, "earlier");
  f.fs.unwritable.push_back(log);
  f.app->record->LogLines->push_back(u"C:\\a\tC:\\b");
  SaveLog(*f.app);
  EXPECT_EQ(f.fs.Find(log)->bytes, "earlier");
  EXPECT_EQ(f.con.out, u"Speichere Logdatei \"" + log + u"\"...\aFehler!\r\nDie Logdatei \"" + log +
                           u"\" konnte nicht erstellt werden!\r\n");
}

TEST_F(LogTest, RestoreUndoesLastLineFirst) {
  // The second rename gave a file the name the first file had before.
  f.fs.AddFile(u"C:\\d\\ab_2.txt", "first");
  f.fs.AddFile(u"C:\\d\\ab_1.txt", "second", kAttrHidden);
  const std::string bytes =
      Utf16Log(u"C:\\d\\ab_1.txt\tC:\\d\\ab_2.txt\r\nC:\\d\\a(b.txt\tC:\\d\\ab_1.txt\r\n");
  f.fs.AddFile(log, bytes);
  RestoreFromLog(*f.app);
  EXPECT_EQ(f.app->FileCount, 2);
  EXPECT_EQ(f.fs.Find(u"C:\\d\\ab_1.txt")->bytes, "first");
  EXPECT_EQ(f.fs.Find(u"C:\\d\\a(b.txt")->bytes, "second");
  EXPECT_EQ(f.fs.GetAttributes(u"C:\\d\\a(b.txt"), kAttrHidden);
  EXPECT_EQ(f.con.out, u"");
  EXPECT_EQ(f.fs.Find(log)->bytes, bytes) << "the log is left as it was";
}

TEST_F(LogTest, RestoreReportsWhatCannotBeUndoneAndGoesOn) {
  f.fs.AddFile(u"C:\\d\\b.txt");
  f.fs.AddFile(log,
               "C:\\d\\a(.txt|C:\\d\\a.txt\nC:\\d\\b(.txt||C:\\d\\b.txt|extra\nsame\tsame\n\n");
  f.con.keys = {u'x'};
  RestoreFromLog(*f.app);
  EXPECT_EQ(f.app->FileCount, 1);
  EXPECT_EQ(f.fs.rename_calls, 2) << "a file that is gone is tried once";
  EXPECT_TRUE(f.fs.Has(u"C:\\d\\b(.txt"));
  EXPECT_EQ(f.con.out,
            u"\a\r\nDie Datei \"C:\\d\\a.txt\" konnte nicht in \"a(.txt\" rückumbenannt werden, "
            u"(Taste)...");
}

TEST_F(LogTest, EmptyOrUnreadableLogs) {
  for (const std::string& bytes : {std::string(), std::string("\xFF\xFE")}) {
    FakeApp g;
    g.fs.AddFile(log, bytes);
    RestoreFromLog(*g.app);
    EXPECT_EQ(g.con.out, u"\a\r\nDie Logdatei \"" + log + u"\" ist leer!\r\n");
  }
  RestoreFromLog(*f.app);  // no log at all
  EXPECT_EQ(f.con.out, u"\a\r\nDie Logdatei \"" + log + u"\" konnte nicht geladen werden!\r\n");
}

// Whole runs of the program on one in-memory file system: cleaning runs that
// record through the journal, and the restore runs that undo them.
class JournalTest : public ::testing::Test {
 protected:
  static constexpr char16_t kLog[] = u"C:\\Tools\\fnclean.log";
  static constexpr char16_t kJournal[] = u"C:\\Tools\\fnclean.log.journal";

  JournalTest() {
    fs.AddFolder(u"C:\\Tools");
    fs.AddFile(u"C:\\Tools\\fnclean.dat", "AllowedChars=abc");
    fs.AddFolder(u"C:\\Work");
    for (const char16_t* name : {u"a\U0001F600.txt", u"b\U0001F600.txt", u"c\U0001F600.txt",
                                 u"d\U0001F600.txt", u"e\U0001F600.txt"})
      fs.AddFile(String(u"C:\\d\\") + name, U8(name));
    original = Tree(fs);
  }

  // The console text of one run with these arguments.
  static std::string Run(FakeFileSystem& on, std::vector<String> args, RunStatus* status = nullptr,
                         int esc_on_poll = 0) {
    return RunOn(on, std::move(args), status, esc_on_poll);
  }

  // Every name under C:\d with its content.
  static std::vector<std::string> Tree(const FakeFileSystem& on) {
    std::vector<std::string> tree;
    for (const String& name : on.Names(u"C:\\d"))
      tree.push_back(U8(name) + "=" + on.Find(u"C:\\d\\" + name)->bytes);
    return tree;
  }

  static int Renamed(const FakeFileSystem& on) {
    int count = 0;
    for (const String& name : on.Names(u"C:\\d")) count += name.find(u'\xD83D') == String::npos;
    return count;
  }

  FakeFileSystem fs;
  std::vector<std::string> original;
};

// A process killed at any step (between a rename's line and the rename,
// between the rename and its confirmation, before each write) leaves a state
// from which the next start completes the log and "/R" gives back every name.
TEST_F(JournalTest, AKillAtAnyStepLosesNoRename) {
  struct Kill {
    FakeFileSystem state;
    std::string step;
  };
  std::vector<Kill> kills;
  auto snapshot = [&](const std::string& step) {
    FakeFileSystem copy = fs;
    copy.before_write = nullptr;
    copy.before_rename = copy.after_rename = nullptr;
    kills.push_back({std::move(copy), step});
  };
  fs.AddFile(kLog, Utf16Log(u"C:\\old\tC:\\new\r\n"));
  fs.before_rename = [&](const String&, const String&) { snapshot("line written, no rename"); };
  fs.after_rename = [&](const String&, const String&) { snapshot("renamed, not confirmed"); };
  fs.before_write = [&](const std::string& step, const String&) {
    snapshot(step);
    return false;
  };
  // A target that is taken: its line is written and taken back.
  fs.AddFile(u"C:\\d\\c.txt", "taken");
  original = Tree(fs);
  Run(fs, {u"C:\\d\\*.*"});
  ASSERT_EQ(Renamed(fs), 6);
  ASSERT_GT(kills.size(), 15u);
  for (size_t i = 0; i < kills.size(); ++i) {
    FakeFileSystem& state = kills[i].state;
    const int done = Renamed(state) - 1;  // c.txt was there before
    const std::string out = Run(state, {u"/R"});
    EXPECT_EQ(Tree(state), original) << "killed at step " << i << " (" << kills[i].step << ")\n"
                                     << out;
    EXPECT_NE(out.find("Rückumbenannte Dateien: " + std::to_string(done) + "\r\n"),
              std::string::npos)
        << "killed at step " << i << " (" << kills[i].step << ")\n"
        << out;
    EXPECT_EQ(out.find("Die Datei \"C:\\d\\"), std::string::npos) << i << "\n" << out;
    EXPECT_FALSE(state.Has(kJournal)) << i;
  }
}

// Where renames reserve their target with a placeholder, a process killed at
// any step of that way, in a cleaning run or in an undo, leaves no empty
// file: the next run, cleaning or undoing, removes the placeholder it finds
// noted and still the one made, and "/R" then gives back every name. A
// user's empty file at a target stays.
TEST_F(JournalTest, AKillOnThePlaceholderWayLeavesNoEmptyFile) {
  struct Kill {
    FakeFileSystem state;
    std::string step;
  };
  std::vector<Kill> kills;
  auto watch = [&](FakeFileSystem& on) {
    on.before_rename = [&](const String&, const String&) {
      kills.push_back({on.Snapshot(), "rename"});
    };
    on.after_rename = [&](const String&, const String&) {
      kills.push_back({on.Snapshot(), "renamed"});
    };
    on.before_write = [&](const std::string& step, const String&) {
      kills.push_back({on.Snapshot(), step});
      return false;
    };
  };
  auto unwatch = [](FakeFileSystem& on) {
    on.before_write = nullptr;
    on.before_rename = on.after_rename = nullptr;
  };
  // No file of the tree is empty but the user's own.
  auto empty_files = [](const FakeFileSystem& on) {
    int empty = 0;
    for (const String& name : on.Names(u"C:\\d"))
      empty += name != u"c.txt" && on.Find(u"C:\\d\\" + name)->bytes.empty();
    return empty;
  };
  fs.placeholders = true;
  fs.AddFile(kLog, Utf16Log(u"C:\\old\tC:\\new\r\n"));
  fs.AddFile(u"C:\\d\\c.txt");  // the user's, empty: c😀.txt goes to c_1.txt
  original = Tree(fs);
  const struct {
    const char* road;
    std::vector<String> args;
  } roads[] = {{"cleaning run", {u"C:\\d\\*.*"}}, {"undo", {u"/R"}}};
  FakeFileSystem cleaned = fs;
  int placeholder_steps = 0;
  for (const auto& road : roads) {
    kills.clear();
    FakeFileSystem on = road.args[0] == u"/R" ? cleaned : fs;
    watch(on);
    Run(on, road.args);
    unwatch(on);
    if (road.args[0] != u"/R") {
      cleaned = on;
      ASSERT_EQ(Renamed(cleaned), 6);
    } else {
      ASSERT_EQ(Tree(on), original);
    }
    ASSERT_GT(kills.size(), 30u) << road.road;
    for (size_t i = 0; i < kills.size(); ++i) {
      placeholder_steps += kills[i].step.starts_with("placeholder");
      // Killed here, then an undo, or a cleaning run: the undo gives back
      // every name, the cleaning run leaves the names of a run never
      // killed (no file pushed to a numbered name by a placeholder).
      for (const bool clean : {false, true}) {
        FakeFileSystem state = kills[i].state;
        const std::string out = Run(state, {clean ? u"C:\\d\\*.*" : u"/R"});
        EXPECT_EQ(empty_files(state), 0) << road.road << " killed at " << kills[i].step << "\n"
                                         << out;
        EXPECT_EQ(Tree(state), clean ? Tree(cleaned) : original)
            << road.road << " killed at " << i << " (" << kills[i].step << ")\n"
            << out;
        EXPECT_FALSE(state.Has(String(kLog) + u".placeholders")) << road.road << " " << i;
      }
    }
  }
  EXPECT_GT(placeholder_steps, 20);
}

// A step that fails leaves the new log, or the old log and a journal that
// the next start completes: never fewer recorded renames than done. A line
// that cannot be written stops the walk before its rename.
TEST_F(JournalTest, AFailedStepLosesNoRename) {
  const String journal = kJournal, log = kLog;
  struct Fail {
    std::string step;
    String path;
    int from_call;  // fails from its n-th call on
  };
  const struct {
    const char* name;
    std::vector<Fail> fail;
    bool journal_left;
    int renamed;
    bool earlier_log = true;  // a log of an earlier run is there
  } cases[] = {
      // Without a journal, an earlier log is never written over: nothing
      // is renamed.
      {"journal create", {{"open", journal, 1}}, false, 0},
      {"journal mark", {{"append", journal, 1}}, false, 0},
      {"journal line in the walk", {{"stage", journal, 3}}, false, 2},
      // The journal is renamed over the log or stays whole: a log written
      // beside it could be cut by a kill before the journal goes, and the
      // next run would take the journal's renames into a second log.
      {"rename over", {{"replace", log, 1}}, true, 5},
      {"rename over and temp create", {{"replace", log, 1}, {"write", log, 1}}, true, 5},
      {"every way to the log", {{"replace", log, 1}, {"write", log, 1}, {"open", log, 1}}, true, 5},
      {"history", {{"rename", log, 1}}, true, 5},
      // Without a journal and without an earlier log, the log is written in
      // place.
      {"in place truncate", {{"open", journal, 1}, {"truncate", log, 1}}, false, 0, false},
      {"in place line", {{"open", journal, 1}, {"stage", log, 2}}, false, 1, false},
      {"in place close and read back",
       {{"open", journal, 1}, {"close", log, 1}, {"read", log, 2}},
       false,
       5,
       false},
  };
  const std::string earlier = Utf16Log(u"C:\\old\tC:\\new\r\n");
  for (const auto& c : cases) {
    FakeFileSystem on = fs;
    if (c.earlier_log) on.AddFile(kLog, earlier);
    std::map<std::pair<std::string, String>, int> calls;
    on.before_write = [&](const std::string& step, const String& path) {
      for (const Fail& f : c.fail)
        if (f.step == step && f.path == path) return ++calls[{step, path}] >= f.from_call;
      return false;
    };
    const std::string out = Run(on, {u"C:\\d\\*.*"});
    on.before_write = nullptr;
    const int done = Renamed(on);
    EXPECT_EQ(done, c.renamed) << c.name << "\n" << out;
    EXPECT_EQ(on.Has(journal), c.journal_left) << c.name << "\n" << out;
    if (c.earlier_log) {
      // The earlier log is kept byte for byte: in its place, or in the history.
      const FakeFileSystem::Node* kept = on.Find(on.Has(log + u".1") ? log + u".1" : log);
      ASSERT_NE(kept, nullptr) << c.name << "\n" << out;
      EXPECT_EQ(kept->bytes, earlier) << c.name << "\n" << out;
    }
    // Nothing renamed and no earlier log: there is no log to undo.
    if (done == 0 && !on.Has(log)) continue;
    const std::string undo = Run(on, {u"/R"});
    EXPECT_EQ(Tree(on), original) << c.name << "\n" << out << undo;
    EXPECT_NE(undo.find("Rückumbenannte Dateien: " + std::to_string(done)), std::string::npos)
        << c.name << "\n"
        << undo;
  }
}

TEST_F(JournalTest, ALogThatCannotBeWrittenStopsTheRunBeforeTheWalk) {
  const struct {
    const char* name;
    const char16_t* log;
    std::function<void(FakeFileSystem&)> setup;
  } cases[] = {
      {"missing folder", u"C:\\Nowhere\\x.log", [](FakeFileSystem&) {}},
      {"folder at the log path", kLog, [](FakeFileSystem& on) { on.AddFolder(kLog); }},
      {"FIFO at the log path", kLog, [](FakeFileSystem& on) { on.AddSpecial(kLog); }},
      {"journal and log refused", kLog,
       [](FakeFileSystem& on) {
         on.unwritable = {kJournal, kLog};
         on.AddFile(kLog, Utf16Log(u"earlier\tlog\r\n"));
       }},
  };
  for (const auto& c : cases) {
    FakeFileSystem on = fs;
    c.setup(on);
    RunStatus status;
    const std::string out = Run(on, {u"C:\\d\\*.*", u"/E:" + String(c.log)}, &status);
    const std::string tail =
        "\r\n\aDie Logdatei \"" + U8(c.log) + "\" konnte nicht erstellt werden!\r\n";
    EXPECT_TRUE(out.ends_with(tail)) << c.name << "\n" << out;
    EXPECT_EQ(out.find("Umbenennung"), std::string::npos) << c.name;
    EXPECT_EQ(status, RunStatus::kFailed) << c.name;
    EXPECT_EQ(Tree(on), original) << c.name;
    EXPECT_FALSE(on.Has(kJournal)) << c.name;
  }
}

// A run on a log whose lock another run holds, or whose lock file cannot be
// made, renames nothing and leaves the journal alone; a preview goes on.
// A log is only ever written over a log: anything else at the log path (or
// where a link there leads) stops the run before the walk, untouched.
TEST_F(JournalTest, OnlyALogIsEverWrittenOver) {
  const String target = u"C:\\Work\\passwd";
  const struct {
    const char* name;
    std::string bytes;  // of the file the log path leads to
    bool refused;
  } cases[] = {
      {"text without separators", "root:x:0:0:root:/root:/bin/bash\n", true},
      {"one line of a log among others", "a\tb\r\nno separator here\r\n", true},
      {"binary",
       std::string("\x7F"
                   "ELF\0\x01",
                   6),
       true},
      {"empty", "", false},
      {"the log format", Utf16Log(u"C:\\old\tC:\\new\r\n"), false},
      {"a log in ANSI with bars and blank lines", "C:\\a|C:\\b\r\n\r\nC:\\c\tC:\\d\r\n", false},
  };
  for (const auto& c : cases) {
    for (const bool link : {false, true}) {
      SCOPED_TRACE(std::string(c.name) + (link ? ", through a link" : ""));
      FakeFileSystem on = fs;
      on.AddFile(target, c.bytes);
      String log = target;
      if (link) {
        log = u"C:\\Tools\\link.log";
        on.AddFile(log, "");
        on.links[log] = target;
      }
      for (const char16_t* mode : {u"", u"/N"}) {
        RunStatus status;
        const std::string out = Run(on, {u"C:\\d\\*.*", u"/E:" + log, String(mode)}, &status);
        const std::string refusal =
            "\aDie Datei \"C:\\Work\\passwd\" ist keine Logdatei und wird nicht überschrieben!\r\n";
        EXPECT_EQ(out.ends_with(refusal), c.refused) << out;
        EXPECT_EQ(status == RunStatus::kFailed, c.refused) << out;
        if (c.refused) {
          EXPECT_EQ(Tree(on), original);
          EXPECT_EQ(on.Find(target)->bytes, c.bytes);
          EXPECT_FALSE(on.Has(target + u".1"));
          EXPECT_FALSE(on.Has(target + u".journal"));
        }
      }
    }
  }
}

TEST_F(JournalTest, ALogWithoutItsLockIsRefused) {
  const std::string journal = Utf16Log(u"C:\\d\\a\U0001F600.txt\tC:\\d\\a.txt\r\n");
  fs.AddFile(kLog, Utf16Log(u"C:\\old\tC:\\new\r\n"));
  const std::string busy =
      "\aDie Logdatei \"C:\\Tools\\fnclean.log\" wird gerade von einem anderen Lauf benutzt!\r\n";
  const std::string no_lock_file =
      "\aDie Sperrdatei \"C:\\Tools\\fnclean.log.lock\" konnte nicht "
      "angelegt werden (ist ein Ordner)!\r\n";
  const struct {
    bool in_use;  // else the lock file cannot be made
    std::vector<String> args;
    bool refused;
  } cases[] = {
      {true, {u"C:\\d\\*.*"}, true},
      {true, {u"/R"}, true},
      {true, {u"C:\\d\\*.*", u"/N"}, false},
      {false, {u"C:\\d\\*.*"}, true},
      {false, {u"/R"}, true},
      {false, {u"C:\\d\\*.*", u"/N"}, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(U8(c.args.back()) + (c.in_use ? ", in use" : ", no lock file"));
    FakeFileSystem on = fs;
    if (c.in_use)
      on.busy_logs = {kLog};
    else
      on.lock_failures[kLog] = {Fault::kIsAFolder};
    on.AddFile(kJournal, journal);
    RunStatus status;
    const std::string out = Run(on, c.args, &status);
    EXPECT_EQ(out.ends_with(c.in_use ? busy : no_lock_file), c.refused) << out;
    EXPECT_EQ(status == RunStatus::kFailed, c.refused) << out;
    EXPECT_EQ(Tree(on), original) << out;
    // Never completed without the lock: it may be a live run's.
    EXPECT_EQ(on.Find(kJournal)->bytes, journal) << out;
  }
  // Free again: the journal is completed under the lock, which goes with
  // the run.
  fs.busy_logs.clear();
  fs.AddFile(kJournal, journal);
  fs.RenameNoReplace(u"C:\\d\\a\U0001F600.txt", u"C:\\d\\a.txt");
  std::vector<String> held_while_completed;
  fs.before_write = [&](const std::string& step, const String&) {
    if (step == "replace") held_while_completed = fs.held_locks;
    return false;
  };
  Run(fs, {u"C:\\Work\\*.*"});
  EXPECT_EQ(held_while_completed, std::vector<String>{kLog});
  EXPECT_TRUE(fs.held_locks.empty());
  EXPECT_FALSE(fs.Has(kJournal));
}

// A restore stopped by Esc keeps a record of its progress beside the log; the
// next one continues with the lines left and reports no failure. A restore
// that undid every line leaves a mark on POSIX, so that a third one says so
// and renames nothing; on Windows it fails every line, as it always has.
TEST_F(JournalTest, ARestoreThatIsStoppedIsContinued) {
  for (const PathStyle style : {PathStyle::kWindows, PathStyle::kPosix}) {
    const bool posix = style == PathStyle::kPosix;
    const String d = posix ? u"/d/" : u"C:\\d\\";
    const String log = posix ? u"/Tools/fnclean.log" : kLog;
    const String option = posix ? u"-" : u"/";
    FakeFileSystem on(style);
    on.AddFolder(posix ? u"/Tools" : u"C:\\Tools");
    on.AddFile(posix ? u"/Tools/fnclean.dat" : u"C:\\Tools\\fnclean.dat", "AllowedChars=abc");
    for (const char16_t* name : {u"a", u"b", u"c", u"d", u"e"})
      on.AddFile(d + name + u"\U0001F600.txt", U8(name));
    const std::vector<String> before = on.Names(d.substr(0, d.size() - 1));
    const std::string cleaned = Run(on, {d + u"*.*"});
    ASSERT_NE(on.Find(log), nullptr) << cleaned;
    const std::string log_bytes = on.Find(log)->bytes;
    RunStatus status;
    std::string out = Run(on, {option + u"r"}, &status, 3);
    EXPECT_EQ(status, RunStatus::kStopped) << out;
    EXPECT_NE(out.find("Es wurde durch den Benutzer abgebrochen!\r\nRückumbenannte Dateien: 2\r\n"),
              std::string::npos)
        << out;
    EXPECT_TRUE(on.Has(log + u".undo"));
    out = Run(on, {option + u"r"}, &status);
    EXPECT_EQ(status, RunStatus::kDone) << out;
    EXPECT_NE(out.find("Die Rückumbenennung wird fortgesetzt, 2 von 5 Zeilen waren bereits "
                       "erledigt...\r\n\r\nRückumbenannte Dateien: 3\r\n"),
              std::string::npos)
        << out;
    std::vector<String> after = on.Names(d.substr(0, d.size() - 1));
    std::sort(after.begin(), after.end());
    EXPECT_EQ(after, before);
    EXPECT_EQ(on.Has(log + u".undo"), posix);
    out = Run(on, {option + u"r"}, &status);
    EXPECT_EQ(status, RunStatus::kFailed) << out;
    const size_t failures = std::count(out.begin(), out.end(), '\a');
    EXPECT_EQ(failures, posix ? 1u : 5u) << out;
    EXPECT_EQ(out.find("wurden bereits rückgängig gemacht!") != std::string::npos, posix) << out;
    EXPECT_EQ(on.Find(log)->bytes, log_bytes) << "the log is never written by an undo";
    // A new run's log is undone from the start again.
    on.AddFile(d + u"f\U0001F600.txt");
    Run(on, {d + u"f\U0001F600.txt"});
    EXPECT_FALSE(on.Has(log + u".undo"));
  }
}

// A run repeated on the same names after its undo writes a log of the very
// same lines. Killed at any step, it must never be taken for the run that
// was undone already: the next restore gives every name back.
TEST_F(JournalTest, AKilledRepeatIsNeverTakenForTheUndoneRun) {
  FakeFileSystem on(PathStyle::kPosix);
  on.AddFolder(u"/Tools");
  on.AddFile(u"/Tools/fnclean.dat", "AllowedChars=abc");
  for (const char16_t* name : {u"a", u"b", u"c"}) on.AddFile(String(u"/d/") + name + u"\U0001F600");
  const std::vector<String> names = on.Names(u"/d");
  Run(on, {u"/d/*"});
  Run(on, {u"-r"});
  ASSERT_EQ(on.Names(u"/d"), names);
  ASSERT_TRUE(on.Has(u"/Tools/fnclean.log.undo"));
  std::vector<FakeFileSystem> kills;
  on.before_write = [&](const std::string&, const String&) {
    FakeFileSystem copy = on;
    copy.before_write = nullptr;
    kills.push_back(std::move(copy));
    return false;
  };
  Run(on, {u"/d/*"});
  on.before_write = nullptr;
  kills.push_back(on);
  ASSERT_GT(kills.size(), 5u);
  for (size_t i = 0; i < kills.size(); ++i) {
    const std::string out = Run(kills[i], {u"-r"});
    EXPECT_EQ(kills[i].Names(u"/d"), names) << "killed at step " << i << "\n" << out;
  }
}

// Each log's record of an undo moves along with it into the history, so an
// undone run is known as undone under its new number, and the new log has
// none beside it.
TEST_F(JournalTest, TheHistoryTakesTheRecordOfAnUndoAlong) {
  FakeFileSystem on(PathStyle::kPosix);
  on.AddFolder(u"/Tools");
  on.AddFile(u"/Tools/fnclean.dat", "AllowedChars=abc");
  on.AddFile(u"/d/a\U0001F600");
  Run(on, {u"/d/*"});
  Run(on, {u"-r"});
  ASSERT_TRUE(on.Has(u"/Tools/fnclean.log.undo"));
  on.AddFile(u"/d/b\U0001F600");
  Run(on, {u"/d/b\U0001F600"});
  EXPECT_FALSE(on.Has(u"/Tools/fnclean.log.undo"));
  EXPECT_TRUE(on.Has(u"/Tools/fnclean.log.1.undo"));
  RunStatus status;
  std::string out = Run(on, {u"-r", u"1"}, &status);
  EXPECT_NE(out.find("wurden bereits rückgängig gemacht!"), std::string::npos) << out;
  out = Run(on, {u"-r"}, &status);
  EXPECT_EQ(status, RunStatus::kDone) << out;
  EXPECT_TRUE(on.Has(u"/d/b\U0001F600"));
}

// Every POSIX name can be cleaned and given back: what a log line cannot hold
// as it is (line breaks, TAB, "|", other controls, blanks at the end) is
// escaped in the log, shown as it is in a preview, and restored exactly.
TEST_F(JournalTest, EveryPosixNameIsCleanedAndRestoredExactly) {
  const String names[] = {u"a\tb\U0001F600",       u"c\rd\U0001F600.txt", u"e\nf\U0001F600",
                          u"AC|DC\U0001F600.flac", u"g\U0001F600 ",       u"\x01h\U0001F600\x1F",
                          u"\U0001F600 \t",        u"plain\U0001F600"};
  FakeFileSystem on(PathStyle::kPosix);
  on.AddFolder(u"/Tools");
  on.AddFile(u"/Tools/fnclean.dat", "AllowedChars=abcdefgh.");
  on.AddFolder(u"/d|x\ty");
  for (const String& name : names) on.AddFile(u"/d|x\ty/" + name, U8(name));
  const std::vector<String> before = on.Names(u"/d|x\ty");
  for (const std::vector<String>& options :
       {std::vector<String>{}, std::vector<String>{u"-c"}, std::vector<String>{u"-v", u"-d"}}) {
    std::vector<String> args = {u"/d|x\ty/*"};
    args.insert(args.end(), options.begin(), options.end());
    std::vector<String> preview_args = args;
    preview_args.push_back(u"-n");
    RunStatus status;
    const std::string preview = Run(on, preview_args, &status);
    EXPECT_EQ(status, RunStatus::kDone) << preview;
    const std::string out = Run(on, args, &status);
    EXPECT_EQ(status, RunStatus::kDone) << out;
    EXPECT_NE(out.find("Umbenannte Dateien: " + std::to_string(std::size(names))),
              std::string::npos)
        << out;
    EXPECT_NE(preview.find("Umzubenennende Dateien: " + std::to_string(std::size(names))),
              std::string::npos)
        << preview;
    // Each line of the log names the two paths as they were.
    String text;
    Failure error;
    ASSERT_TRUE(LoadText(on, u"/Tools/fnclean.log", &text, &error));
    for (const String& line : SplitLines(text)) {
      if (line.empty()) continue;
      String old_path, new_path;
      SplitLogPaths(line, PathStyle::kPosix, &old_path, &new_path);
      EXPECT_EQ(std::count(before.begin(), before.end(), old_path.substr(7)), 1) << U8(line);
      EXPECT_TRUE(on.Has(new_path)) << U8(line);
    }
    const std::string undo = Run(on, {u"-r"}, &status);
    EXPECT_EQ(status, RunStatus::kDone) << undo;
    std::vector<String> after = on.Names(u"/d|x\ty");
    EXPECT_EQ(after, before) << out << undo;
  }
}

// A Windows name may end in blanks and dots, which the name loses when it
// is cleaned and a log line would trim: the log keeps them, and the undo gives every name back
// exactly, through the journal (a run) and through the lines kept in memory (a log written after
// the walk).
TEST_F(JournalTest, EveryWindowsNameEndingInBlanksIsRestoredExactly) {
  const String names[] = {u"Notizen ", u"Entwurf \U0001F600.", u"a. . ", u"b  ",
                          u"c.txt ",   u"plain\U0001F600"};
  FakeFileSystem on;
  on.AddFolder(u"C:\\Tools");
  on.AddFile(u"C:\\Tools\\fnclean.dat", "AllowedChars=abc");
  on.AddFolder(u"C:\\e  ");
  for (const String& name : names) on.AddFile(u"C:\\e  \\" + name, U8(name));
  const std::vector<String> before = on.Names(u"C:\\e  ");
  // Without a target the extension stays as it is: "c.txt " keeps its name.
  const struct {
    std::vector<String> options;
    int renamed;
  } kRuns[] = {{{}, 5}, {{u"/Z:windows"}, 6}};
  for (const auto& run : kRuns) {
    std::vector<String> args = {u"C:\\e  \\*.*"};
    args.insert(args.end(), run.options.begin(), run.options.end());
    RunStatus status;
    const std::string out = Run(on, args, &status);
    EXPECT_EQ(status, RunStatus::kDone) << out;
    EXPECT_NE(out.find("Umbenannte Dateien: " + std::to_string(run.renamed)), std::string::npos)
        << out;
    String text;
    Failure error;
    ASSERT_TRUE(LoadText(on, u"C:\\Tools\\fnclean.log", &text, &error));
    for (const String& line : SplitLines(text)) {
      if (line.empty()) continue;
      String old_path, new_path;
      SplitLogPaths(line, PathStyle::kWindows, &old_path, &new_path);
      EXPECT_EQ(std::count(before.begin(), before.end(), old_path.substr(7)), 1) << U8(line);
      EXPECT_TRUE(on.Has(new_path)) << U8(line);
      EXPECT_EQ(new_path.back() == u' ' || new_path.back() == u'.', false) << U8(line);
    }
    const std::string undo = Run(on, {u"/R"}, &status);
    EXPECT_EQ(status, RunStatus::kDone) << undo;
    EXPECT_EQ(on.Names(u"C:\\e  "), before) << out << undo;
  }
}

TEST_F(JournalTest, NothingRenamedLeavesTheLogAndNoJournal) {
  fs.AddFile(kLog, "earlier");
  Run(fs, {u"C:\\Work\\*.*"});
  EXPECT_EQ(fs.Find(kLog)->bytes, "earlier");
  EXPECT_FALSE(fs.Has(kJournal));
  EXPECT_FALSE(fs.Has(String(kLog) + u".1"));
  fs.AddFile(kLog, "");
  Run(fs, {u"C:\\Work\\*.*"});
  EXPECT_FALSE(fs.Has(kLog)) << "a log of 0 bytes goes";
}

TEST_F(JournalTest, AJournalLeftBehindIsCompletedIntoTheLogFirst) {
  const std::string earlier = Utf16Log(u"C:\\old\tC:\\new\r\n");
  fs.AddFile(kLog, earlier);
  fs.RenameNoReplace(u"C:\\d\\a\U0001F600.txt", u"C:\\d\\a.txt");
  fs.RenameNoReplace(u"C:\\d\\b\U0001F600.txt", u"C:\\d\\b.txt");
  const std::string complete =
      Utf16Log(u"C:\\d\\a\U0001F600.txt\tC:\\d\\a.txt\r\nC:\\d\\b\U0001F600.txt\tC:\\d\\b.txt\r\n");
  // The third line was cut short by the kill, then room the system had
  // reserved ahead of the records follows as zero bytes.
  fs.AddFile(kJournal,
             complete + EncodeUtf16(u"C:\\d\\c\U0001F600.t", false) + std::string(4096, '\0'));
  const std::string out = Run(fs, {u"/R"});
  EXPECT_TRUE(out.ends_with(
      "Die Logdatei \"C:\\Tools\\fnclean.log\" wurde aus dem Journal einer abgebrochenen "
      "Umbenennung vervollständigt.\r\n\r\nRücksetzen: Ja\r\nLogdatei: "
      "\"C:\\Tools\\fnclean.log\"\r\n\r\nRückumbenennung läuft...\r\n\r\n"
      "Rückumbenannte Dateien: 2\r\n"))
      << out;
  EXPECT_EQ(fs.Find(kLog)->bytes, complete);
  EXPECT_EQ(fs.Find(String(kLog) + u".1")->bytes, earlier);
  EXPECT_FALSE(fs.Has(kJournal));
  EXPECT_EQ(Tree(fs), original);

  // A journal without a complete line goes silently, as does one killed
  // before its mark was written; the log stays.
  for (const std::string& journal : {std::string("\xFF\xFE"
                                                 "C\0",
                                                 4),
                                     std::string("\xFF\xFE") + std::string(4096, '\0'),
                                     std::string(), std::string(4096, '\0')}) {
    fs.AddFile(kJournal, journal);
    const std::string again = Run(fs, {u"/R"});
    EXPECT_EQ(again.find("Journal"), std::string::npos) << again;
    EXPECT_FALSE(fs.Has(kJournal));
    EXPECT_EQ(fs.Find(kLog)->bytes, complete);
  }
}

TEST_F(JournalTest, ThreeRunsAreUndoneOneAfterTheOther) {
  // Each run cleans one file, named as its mask.
  std::vector<std::vector<std::string>> before_run;
  for (const char16_t* name : {u"a\U0001F600.txt", u"b\U0001F600.txt", u"c\U0001F600.txt"}) {
    before_run.push_back(Tree(fs));
    Run(fs, {u"C:\\d\\" + String(name)});
  }
  ASSERT_EQ(Renamed(fs), 3);
  EXPECT_TRUE(fs.Has(String(kLog) + u".1"));
  EXPECT_TRUE(fs.Has(String(kLog) + u".2"));
  EXPECT_FALSE(fs.Has(String(kLog) + u".3"));
  // Newest first: the log, then history 1 and 2, each undoes its own run.
  const String logs[] = {kLog, String(kLog) + u".1", String(kLog) + u".2"};
  for (size_t i = 0; i < 3; ++i) {
    const std::string out = Run(fs, {u"/R", u"/E:" + logs[i]});
    EXPECT_EQ(Tree(fs), before_run[2 - i]) << out;
  }
  // A restore run never rotates.
  EXPECT_FALSE(fs.Has(String(kLog) + u".3"));
  EXPECT_EQ(Tree(fs), original);
}

TEST_F(JournalTest, HistoryKeepsNineAndNeverOverwritesAFileOfTheUser) {
  fs.AddFile(kLog, Utf16Log(u"x\ty\r\n"));
  for (int n = 1; n <= 9; ++n)
    fs.AddFile(String(kLog) + u"." + IntToStr(n), Utf16Log(u"h" + IntToStr(n) + u"\ty\r\n"));
  fs.AddFile(u"C:\\d2\\a\U0001F600.txt");
  Run(fs, {u"C:\\d2\\*.*"});
  EXPECT_EQ(fs.Find(String(kLog) + u".1")->bytes, Utf16Log(u"x\ty\r\n"));
  EXPECT_EQ(fs.Find(String(kLog) + u".9")->bytes, Utf16Log(u"h8\ty\r\n"));
  // A file of the user's at number 9 leaves the history no room: the run
  // renames nothing and every earlier log stays as it is.
  fs.AddFile(String(kLog) + u".9", "mine");
  fs.AddFile(u"C:\\d2\\b\U0001F600.txt");
  std::vector<std::string> logs;
  for (int n = 0; n <= 9; ++n)
    logs.push_back(fs.Find(n == 0 ? String(kLog) : String(kLog) + u"." + IntToStr(n))->bytes);
  RunStatus status;
  const std::string out = Run(fs, {u"C:\\d2\\*.*"}, &status);
  EXPECT_EQ(status, RunStatus::kFailed);
  EXPECT_TRUE(
      out.ends_with("\aDie Logdatei \"C:\\Tools\\fnclean.log\" konnte nicht erstellt "
                    "werden (\"C:\\Tools\\fnclean.log.9\" ist keine Logdatei und wird nicht "
                    "gelöscht)!\r\n"))
      << out;
  EXPECT_TRUE(fs.Has(u"C:\\d2\\b\U0001F600.txt"));
  for (int n = 0; n <= 9; ++n)
    EXPECT_EQ(fs.Find(n == 0 ? String(kLog) : String(kLog) + u"." + IntToStr(n))->bytes, logs[n]);
}

}  // namespace
}  // namespace fnclean
