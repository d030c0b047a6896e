#include "app/undo/restore.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <thread>

#include "app/record/restore_record.h"
#include "app/run/move.h"
#include "app/undo/log_from_end.h"
#include "app_fixture.h"
#include "support/codec.h"

namespace fnclean {
namespace {

constexpr char16_t kLog[] = u"/Tools/fnclean.log";
constexpr char16_t kWinLog[] = u"C:\\Tools\\fnclean.log";

std::string Own(StringView text) { return "\xFF\xFE" + EncodeUtf16(text, false); }

// Every entry below `folder`, folders marked with "/", files with content.
std::vector<std::string> Tree(const FakeFileSystem& fs, const String& folder) {
  std::vector<std::string> tree;
  const char16_t delimiter = fs.Style() == PathStyle::kPosix ? u'/' : u'\\';
  std::function<void(const String&)> walk = [&](const String& at) {
    for (const String& name : fs.Names(at)) {
      const String path = at + delimiter + name;
      const FakeFileSystem::Node* node = fs.Find(path);
      tree.push_back(U8(path) + (node->is_folder ? "/" : "=" + node->bytes));
      if (node->is_folder) walk(path);
    }
  };
  walk(folder);
  std::sort(tree.begin(), tree.end());
  return tree;
}

// A log cut short, edited or mixed up renames back only what its lines name
// in one folder: every other line is passed over with its number and why,
// and the undo fails. The first line undoes a real rename; the second is the
// case, cut short (no line end) where it ends so.
TEST(RestoreTest, ALineThatNamesNoRenameInOneFolderIsPassedOver) {
  const struct {
    const char* name;
    const char16_t* line;
    const char* reason;  // nullptr: the line is undone
  } cases[] = {
      {"cut last line naming a sibling folder", u"/m/sib2/b\U0001F600\t/m/sib",
       "da ihre Pfade in verschiedenen Ordnern liegen"},
      {"cut in the first path", u"/m/sib2/b\xD83D", "da sie nur einen Pfad nennt"},
      {"paths in two folders", u"/m/c\U0001F600\t/m/sib/x\r\n",
       "da ihre Pfade in verschiedenen Ordnern liegen"},
      {"empty last component", u"/m/c\U0001F600\t/m/\r\n", "da ein Pfad ohne Namen endet"},
      {"parent as the name", u"/m/sib2/x\t/m/sib2/..\r\n", "da ein Pfad ohne Namen endet"},
      {"relative paths", u"c\U0001F600\tc\r\n", "da ein Pfad nicht vollständig ist"},
      // A last line without its line end was still being written.
      {"cut last line in one folder", u"/m/sib2/b\U0001F600\t/m/sib2/b",
       "da sie nicht zu Ende geschrieben wurde"},
      {"a complete line in one folder", u"/m/sib2/b\U0001F600\t/m/sib2/b\r\n", nullptr},
      // No POSIX name holds a surrogate but in a pair or as an undecodable
      // byte; the log's escapes after a high surrogate are part of a pair.
      {"a low surrogate no name holds", u"/m/c\xDC2F\t/m/c\r\n",
       "da ein Pfad ein Zeichen enthält, das kein Dateiname hier enthalten kann"},
      {"a high surrogate alone", u"/m/c\xD83D\t/m/c\r\n",
       "da ein Pfad ein Zeichen enthält, das kein Dateiname hier enthalten kann"},
      {"a high surrogate alone at the end", u"/m/sib2/b\U0001F600\t/m/sib2/b\xD83D\r\n",
       "da ein Pfad ein Zeichen enthält, das kein Dateiname hier enthalten kann"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    FakeApp f(PathStyle::kPosix);
    f.app->opt.LogFileName = kLog;
    f.fs.AddFolder(u"/Tools");
    f.fs.AddFile(u"/m/a.txt", "a");
    f.fs.AddFile(u"/m/c", "c");
    f.fs.AddFile(u"/m/sib/x", "x");
    f.fs.AddFile(u"/m/sib2/b", "b");
    f.fs.AddFile(kLog, Own(u"/m/a\U0001F600.txt\t/m/a.txt\r\n" + String(c.line)));
    std::vector<std::string> expected = Tree(f.fs, u"/m");
    expected.front() = "/m/a\xF0\x9F\x98\x80.txt=a";
    if (!c.reason) expected.back() = "/m/sib2/b\xF0\x9F\x98\x80=b";
    std::sort(expected.begin(), expected.end());
    RestoreFromLog(*f.app);
    EXPECT_EQ(Tree(f.fs, u"/m"), expected);
    EXPECT_EQ(f.fs.rename_calls, c.reason ? 1 : 2);
    EXPECT_EQ(f.app->Status, c.reason ? RunStatus::kFailed : RunStatus::kDone);
    EXPECT_EQ(f.con.Text(), c.reason ? "\a\r\nDie Zeile 2 der Logdatei wird übergangen, " +
                                           std::string(c.reason) + "!\r\n"
                                     : "");
  }
}

// A line whose file the system refuses to move for good costs one attempt
// and is told at once with its reason; a busy file is tried again, up to
// the attempts a rename gets.
TEST(RestoreTest, AFailureThatCannotPassCostsOneAttempt) {
  const struct {
    RenameResult failure;
    int attempts;
  } kCases[] = {{RenameResult::kFailed, 1}, {RenameResult::kBusy, kRenameAttempts}};
  constexpr int kFiles = 4;
  for (const auto& c : kCases) {
    FakeApp f(PathStyle::kPosix);
    f.app->opt.LogFileName = kLog;
    f.con.can_ask = false;
    f.fs.last_failure = {Fault::kReadOnly};
    f.fs.AddFolder(u"/Tools");
    String log;
    std::string expected;
    for (int i = 0; i < kFiles; ++i) {
      const String now = u"/m/f" + IntToStr(i);
      f.fs.AddFile(now);
      f.fs.FailRenames(now, 1000, c.failure);
      log += now + u"\U0001F600\t" + now + u"\r\n";
      // Last line first.
      expected = "\a\r\nDie Datei \"/m/f" + std::to_string(i) + "\" konnte nicht in \"f" +
                 std::to_string(i) +
                 "\xF0\x9F\x98\x80\" rückumbenannt werden (Dateisystem schreibgeschützt)!" +
                 expected;
    }
    f.fs.AddFile(kLog, Own(log));
    RestoreFromLog(*f.app);
    EXPECT_EQ(f.fs.rename_calls, kFiles * c.attempts);
    EXPECT_EQ(f.app->Status, RunStatus::kFailed);
    EXPECT_EQ(f.con.Text(), expected);
  }
}

// A file in which no line names a rename is no log: nothing is renamed and
// no record of an undo is left, on either system. Windows shows what it
// always showed, and the line.
TEST(RestoreTest, AFileThatIsNoLogRenamesNothing) {
  const std::string files[] = {
      std::string("\x7F\x45LF\x02\x01\x01\0\0\0\0\0\0\0\0\0\x03\0>\0\x01\0\0\0", 24),
      "Liebe Grüße\r\naus dem Urlaub\r\n",
      Own(u"a\U0001F600\ta\r\nb\U0001F600\tb\r\n"),  // no full paths
      Own(u"\r\n\r\nx\tx\r\n"),
  };
  for (const PathStyle style : {PathStyle::kWindows, PathStyle::kPosix}) {
    const bool posix = style == PathStyle::kPosix;
    const String log = posix ? kLog : kWinLog;
    for (const std::string& bytes : files) {
      SCOPED_TRACE(testing::PrintToString(bytes));
      FakeFileSystem fs(style);
      fs.AddFolder(posix ? u"/Tools" : u"C:\\Tools");
      fs.AddFile(posix ? u"/a" : u"C:\\a", "a");
      fs.AddFile(log, bytes);
      RunStatus status;
      const std::string out = RunOn(fs, {posix ? u"-r" : u"/R"}, &status);
      EXPECT_TRUE(out.ends_with("\r\n\r\nRücksetzen: Ja\r\nLogdatei: \"" + U8(log) +
                                "\"\r\n\r\nRückumbenennung läuft...\a\r\nDie Datei \"" + U8(log) +
                                "\" ist keine Logdatei!\r\n\r\n\r\nRückumbenannte Dateien: 0\r\n"))
          << out;
      EXPECT_EQ(status, RunStatus::kFailed);
      EXPECT_EQ(fs.rename_calls, 0);
      EXPECT_FALSE(fs.Has(log + u".undo"));
    }
  }
}

// Two runs, the second renaming again what the first renamed (its names
// cleaned further, or a folder above them). An undo of the first before the
// second renames nothing and names the run and the command in its way; in
// order, the tree comes back exactly. Windows, which keeps no record of a
// finished undo, finds the second run undone by its names.
TEST(RestoreTest, RunsAreUndoneNewestFirst) {
  const struct {
    const char* name;
    PathStyle style;
    std::vector<const char16_t*> files;
    std::vector<const char16_t*> first, second;  // options; the mask follows
    bool subfolders;
  } cases[] = {
      {"names cleaned twice",
       PathStyle::kPosix,
       {u"ax\U0001F600", u"c\U0001F600", u"bx"},
       {},
       {u"-c"},
       false},
      {"a folder renamed above",
       PathStyle::kPosix,
       {u"sx/a\U0001F600", u"b"},
       {u"-v"},
       {u"-c", u"-d"},
       false},
      {"names cleaned twice, Windows",
       PathStyle::kWindows,
       {u"ax\U0001F600", u"c\U0001F600", u"bx"},
       {},
       {u"/C"},
       false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const bool posix = c.style == PathStyle::kPosix;
    const String d = posix ? u"/d" : u"C:\\d";
    const String tools = posix ? u"/Tools" : u"C:\\Tools";
    const String log = posix ? kLog : kWinLog;
    const char16_t delimiter = posix ? u'/' : u'\\';
    FakeFileSystem fs(c.style);
    fs.AddFolder(tools);
    fs.AddFile(tools + delimiter + u"fnclean.dat", "AllowedChars=abcs");
    for (const char16_t* name : c.files) {
      String path = d + delimiter + name;
      if (!posix) std::replace(path.begin(), path.end(), u'/', u'\\');
      fs.AddFile(path, U8(name));
    }
    const std::vector<std::string> original = Tree(fs, d);
    std::vector<std::vector<std::string>> trees = {original};
    for (const auto* options : {&c.first, &c.second}) {
      std::vector<String> args(options->begin(), options->end());
      args.push_back(d + delimiter + u"*");
      const std::string out = RunOn(fs, args);
      trees.push_back(Tree(fs, d));
      ASSERT_NE(trees.back(), trees[trees.size() - 2]) << out;
    }
    const std::vector<String> undo_first =
        posix ? std::vector<String>{u"-r", u"1"} : std::vector<String>{u"/R", u"/E:" + log + u".1"};
    const std::vector<String> undo_second = {posix ? u"-r" : u"/R"};

    const int renames = fs.rename_calls;
    RunStatus status;
    std::string out = RunOn(fs, undo_first, &status);
    EXPECT_EQ(Tree(fs, d), trees[2]) << out;
    EXPECT_EQ(fs.rename_calls, renames);
    EXPECT_EQ(status, RunStatus::kFailed);
    const std::string command = posix ? "fnclean -r 0" : "fnclean.exe /R";
    EXPECT_TRUE(out.ends_with("Rückumbenennung läuft...\a\r\nDie Logdatei \"" + U8(log) +
                              ".1\" wird nicht rückgängig gemacht, da neuere Läufe ihre Dateien "
                              "umbenannt haben und nicht rückgängig gemacht sind!\r\n"
                              "Zuerst den Lauf 0 rückgängig machen: " +
                              command + "\r\n\r\n\r\nRückumbenannte Dateien: 0\r\n"))
        << out;
    EXPECT_FALSE(fs.Has(log + u".1.undo"));

    out = RunOn(fs, undo_second, &status);
    EXPECT_EQ(Tree(fs, d), trees[1]) << out;
    EXPECT_EQ(status, RunStatus::kDone) << out;
    out = RunOn(fs, undo_first, &status);
    EXPECT_EQ(Tree(fs, d), original) << out;
    EXPECT_EQ(status, RunStatus::kDone) << out;
  }
}

// A newer run stands in the way while a rename of it stands: its record does
// not say it was fully undone and the new name of its line is there.
TEST(RestoreTest, ANewerRunIsInTheWayWhileItsRenameStands) {
  enum class Record { kNone, kFinished, kPartly, kOtherLog };
  const struct {
    const char* name;
    Record record;
    bool renamed_again_there;
    bool refused;
  } cases[] = {
      {"no record, its name there", Record::kNone, true, true},
      {"no record, its name gone", Record::kNone, false, false},
      {"undone in part", Record::kPartly, true, true},
      {"the record of another log", Record::kOtherLog, true, true},
      {"fully undone", Record::kFinished, true, false},
  };
  const String run1 = String(kLog) + u".1", run2 = String(kLog) + u".2";
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    FakeApp f(PathStyle::kPosix);
    f.app->opt.LogFileName = run2;
    f.app->opt.DefaultLogFileName = kLog;
    f.fs.AddFolder(u"/Tools");
    f.fs.AddFile(kLog, Own(u"/e/q\U0001F600\t/e/q\r\n"));
    f.fs.AddFile(run1, Own(u"/d/ax\t/d/a\r\n"));
    f.fs.AddFile(run2, Own(u"/d/ax\U0001F600\t/d/ax\r\n"));
    f.fs.AddFile(u"/d/ax", "x");
    if (c.renamed_again_there) f.fs.AddFile(u"/d/a", "a");
    if (c.record != Record::kNone) {
      LogFromEnd lines(f.fs);
      ASSERT_TRUE(lines.Open(run1));
      RestoreRecord record;
      record.done = c.record == Record::kPartly ? 1 : 0;
      record.finished = c.record == Record::kFinished;
      WriteRestoreRecord(*f.app, run1,
                         lines.Fingerprint() + (c.record == Record::kOtherLog ? 1 : 0), record);
    }
    RestoreFromLog(*f.app);
    EXPECT_EQ(f.fs.Has(u"/d/ax\U0001F600"), !c.refused) << f.con.Text();
    EXPECT_EQ(f.app->Status, c.refused ? RunStatus::kFailed : RunStatus::kDone);
    EXPECT_EQ(f.con.Text().find("Zuerst den Lauf 1 rückgängig machen: fnclean -r 1\r\n") !=
                  std::string::npos,
              c.refused)
        << f.con.Text();
  }
}

// A restore side by side may have done lines beyond the count of its record
// when it stopped (here the first line of /d, then the second, while /e was
// not yet done). The record names them: the next restore passes over them
// and renames only what is left. Without the names it would take the second
// line of /d for one still to do, as p is there, and fail on r.
TEST(RestoreTest, LinesDoneBeyondTheCountAreNamedInTheRecord) {
  const struct {
    const char* name;
    std::string record;  // beyond "Logdatei=", "Erledigt=0"
    bool failed;
  } cases[] = {
      {"named", "Ebenso=2-3\r\n", false},
      {"named one by one", "Ebenso=2,3\r\n", false},
      {"a list that cannot be read", "Ebenso=3-2\r\n", true},
      {"an older record", "", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    FakeApp f(PathStyle::kPosix);
    f.app->opt.LogFileName = kLog;
    f.fs.AddFolder(u"/Tools");
    // p became q, then r became p; and x\U0001F600 became x in /e.
    f.fs.AddFile(kLog, Own(u"/d/p\t/d/q\r\n/d/r\t/d/p\r\n/e/x\U0001F600\t/e/x\r\n"));
    f.fs.AddFile(u"/d/p", "p");
    f.fs.AddFile(u"/d/r", "r");
    f.fs.AddFile(u"/e/x", "x");
    LogFromEnd lines(f.fs);
    ASSERT_TRUE(lines.Open(kLog));
    RestoreRecord record;
    ASSERT_TRUE(WriteRestoreRecord(*f.app, kLog, lines.Fingerprint(), record));
    const String record_path = String(kLog) + u".undo";
    f.fs.AddFile(record_path, f.fs.Find(record_path)->bytes + Own(U16(c.record)).substr(2));
    record = ReadRestoreRecord(*f.app, kLog, lines.Fingerprint());
    EXPECT_TRUE(record.found);
    const std::vector<int64_t> named = {1, 2};
    EXPECT_EQ(record.also_done, c.failed ? std::vector<int64_t>() : named);
    RestoreFromLog(*f.app);
    EXPECT_TRUE(f.fs.Has(u"/e/x\U0001F600")) << f.con.Text();
    EXPECT_TRUE(f.fs.Has(u"/d/p") && f.fs.Has(u"/d/r") && !f.fs.Has(u"/d/q")) << f.con.Text();
    EXPECT_EQ(f.fs.Find(u"/d/p")->bytes, "p");
    EXPECT_EQ(f.app->FileCount, 1);
    EXPECT_EQ(f.app->Status, c.failed ? RunStatus::kFailed : RunStatus::kDone) << f.con.Text();
    EXPECT_EQ(f.con.Text().find("konnte nicht") != std::string::npos, c.failed) << f.con.Text();
  }
}

// A log of folders side by side, with names that stand in each other's way
// in one folder (ab_1 became ab_2, then a(b became ab_1), folders renamed
// after the files in them (-v -d) and a folder renamed before the files in
// it. `Before` is the tree the run found; `Ran` replays the log on it.
constexpr const char16_t* kSideBySideLog[][2] = {
    {u"/d/a/ab_1", u"/d/a/ab_2"},
    {u"/d/e/q\U0001F600", u"/d/e/q"},
    {u"/d/a/a(b\U0001F600", u"/d/a/ab_1"},
    {u"/d/b\U0001F600/x\U0001F600", u"/d/b\U0001F600/x"},
    {u"/d/c\U0001F600", u"/d/c"},
    {u"/d/b\U0001F600/s\U0001F600/y\U0001F600", u"/d/b\U0001F600/s\U0001F600/y"},
    {u"/d/c/z\U0001F600", u"/d/c/z"},
    {u"/d/a/k\U0001F600", u"/d/a/k"},
    {u"/d/b\U0001F600/s\U0001F600", u"/d/b\U0001F600/s"},
    {u"/d/c/t/w\U0001F600", u"/d/c/t/w"},
    {u"/d/e/r\U0001F600", u"/d/e/r"},
    {u"/d/b\U0001F600", u"/d/b"},
    {u"/d/c/t/v\U0001F600", u"/d/c/t/v"},
    {u"/d/e/p\U0001F600", u"/d/e/p_1"},
};

constexpr int kSideBySideLines = static_cast<int>(std::size(kSideBySideLog));

void Before(FakeFileSystem& fs) {
  fs.AddFolder(u"/Tools");
  for (const char16_t* file :
       {u"/d/a/ab_1", u"/d/a/a(b\U0001F600", u"/d/a/k\U0001F600", u"/d/b\U0001F600/x\U0001F600",
        u"/d/b\U0001F600/s\U0001F600/y\U0001F600", u"/d/c\U0001F600/z\U0001F600",
        u"/d/c\U0001F600/t/w\U0001F600", u"/d/c\U0001F600/t/v\U0001F600", u"/d/e/q\U0001F600",
        u"/d/e/r\U0001F600", u"/d/e/p\U0001F600", u"/d/e/p"})
    fs.AddFile(file, U8(file));
}

void Ran(FakeFileSystem& fs) {
  String log;
  for (const auto& line : kSideBySideLog) {
    ASSERT_EQ(fs.RenameNoReplace(line[0], line[1]), RenameResult::kDone) << U8(line[0]);
    log += String(line[0]) + u"\t" + line[1] + u"\r\n";
  }
  fs.AddFile(kLog, Own(log));
}

// An undo of several workers gives the tree back exactly, as one of a single
// worker does, however the workers' renames interleave: every line once,
// counted once, no failure.
TEST(RestoreTest, WorkersSideBySideGiveTheTreeBackExactly) {
  FakeFileSystem original(PathStyle::kPosix);
  Before(original);
  const std::vector<std::string> expected = Tree(original, u"/d");
  for (const int jobs : {1, 2, 4, 8})
    for (int trial = 0; trial < 25; ++trial) {
      SCOPED_TRACE(testing::Message() << jobs << " workers, trial " << trial);
      FakeApp f(PathStyle::kPosix);
      f.app->opt.LogFileName = kLog;
      Before(f.fs);
      Ran(f.fs);
      ASSERT_NE(Tree(f.fs, u"/d"), expected);
      const int renames = f.fs.rename_calls;
      // Now and then a worker gives way in the middle of a rename; the
      // workers count their renames together.
      std::atomic<int> count{0};
      f.fs.before_rename = [&count, trial](const String&, const String&) {
        if (++count % (trial % 3 + 2) == 0) std::this_thread::yield();
      };
      f.app->opt.Jobs = jobs;
      RestoreFromLog(*f.app);
      EXPECT_EQ(Tree(f.fs, u"/d"), expected) << f.con.Text();
      EXPECT_EQ(f.app->FileCount, kSideBySideLines);
      EXPECT_EQ(f.fs.rename_calls - renames, kSideBySideLines);
      EXPECT_EQ(f.app->Status, RunStatus::kDone);
      EXPECT_EQ(f.con.Text(), "");
      if (testing::Test::HasFailure()) return;
    }
}

// Esc stops every worker after the line it has at hand. The record left
// behind lets the next undo, of one worker or of several, rename exactly
// what is left: the two summaries add up to every line, nothing fails, and
// the tree comes back exactly.
TEST(RestoreTest, AStoppedUndoOfSeveralWorkersIsContinuedExactly) {
  FakeFileSystem original(PathStyle::kPosix);
  Before(original);
  const std::vector<std::string> expected = Tree(original, u"/d");
  for (const int jobs : {2, 4})
    for (const int next_jobs : {1, 4})
      for (int esc = 2; esc <= 12; esc += 2) {
        SCOPED_TRACE(testing::Message()
                     << jobs << " then " << next_jobs << " workers, Esc at poll " << esc);
        FakeApp f(PathStyle::kPosix);
        f.app->opt.LogFileName = kLog;
        Before(f.fs);
        Ran(f.fs);
        f.fs.before_rename = [](const String&, const String&) { std::this_thread::yield(); };
        f.con.esc_on_poll = esc;
        f.app->opt.Jobs = jobs;
        RestoreFromLog(*f.app);
        EXPECT_TRUE(f.app->Aborted);
        const int first = f.app->FileCount;
        EXPECT_LT(first, kSideBySideLines);
        LogFromEnd lines(f.fs);
        ASSERT_TRUE(lines.Open(kLog));
        const RestoreRecord record = ReadRestoreRecord(*f.app, kLog, lines.Fingerprint());
        ASSERT_TRUE(record.found);
        EXPECT_FALSE(record.finished);
        EXPECT_EQ(record.done + static_cast<int64_t>(record.also_done.size()), first);

        FakeApp next(PathStyle::kPosix);
        next.app->opt.LogFileName = kLog;
        next.fs = f.fs;
        next.fs.before_rename = nullptr;
        next.app->opt.Jobs = next_jobs;
        RestoreFromLog(*next.app);
        EXPECT_EQ(Tree(next.fs, u"/d"), expected) << next.con.Text();
        EXPECT_EQ(first + next.app->FileCount, kSideBySideLines);
        EXPECT_EQ(next.app->Status, RunStatus::kDone) << next.con.Text();
        EXPECT_NE(next.con.Text().find(" Zeilen waren bereits erledigt..."), std::string::npos);
        EXPECT_EQ(next.con.Text().find("konnte nicht"), std::string::npos) << next.con.Text();
        if (testing::Test::HasFailure()) return;
      }
}

// A log with a line of every kind, last line first in undo order: a folder
// renamed after the file in it, names that stand in each other's way
// (ab_1 became ab_2, then a(b became ab_1), a line whose file is gone, one
// in two folders (refused) and one that asks nothing. Five lines rename a
// file back.
constexpr char16_t kEveryKindLog[] =
    u"/d/m/ab_1\t/d/m/ab_2\r\n"
    u"/d/m/a(b\U0001F600\t/d/m/ab_1\r\n"
    u"/d/m/same\t/d/m/same\r\n"
    u"/d/m/c\U0001F600\t/d/m/sib/c\r\n"
    u"/d/m/gone\U0001F600\t/d/m/gone\r\n"
    u"/d/n\U0001F600/y\U0001F600\t/d/n\U0001F600/y\r\n"
    u"/d/n\U0001F600\t/d/n\r\n"
    u"/d/m/sib/x\U0001F600\t/d/m/sib/x\r\n";
constexpr int kEveryKindLines = 8;
constexpr int kEveryKindRenames = 5;
// The renames back among the first `done` lines in undo order.
int RenamesAmongFirst(int64_t done) {
  constexpr bool kRenames[kEveryKindLines] = {true, true, true, false, false, false, true, true};
  return static_cast<int>(std::count(kRenames, kRenames + done, true));
}

void EveryKindRan(FakeFileSystem& fs) {
  fs.AddFolder(u"/Tools");
  fs.AddFile(u"/d/m/ab_2", "1");
  fs.AddFile(u"/d/m/ab_1", "2");
  fs.AddFile(u"/d/m/same", "s");
  fs.AddFile(u"/d/n/y", "y");
  fs.AddFile(u"/d/m/sib/x", "x");
  fs.AddFile(kLog, Own(kEveryKindLog));
}

// The tree the run found.
void EveryKindBefore(FakeFileSystem& fs) {
  fs.AddFile(u"/d/m/ab_1", "1");
  fs.AddFile(u"/d/m/a(b\U0001F600", "2");
  fs.AddFile(u"/d/m/same", "s");
  fs.AddFile(u"/d/n\U0001F600/y\U0001F600", "y");
  fs.AddFile(u"/d/m/sib/x\U0001F600", "x");
}

// Continues the undo stopped on `stopped` with `jobs` workers: the two undos
// rename every line back once between them, and the tree comes back.
void ContinueEveryKind(const FakeApp& stopped, int jobs) {
  FakeApp next(PathStyle::kPosix);
  next.app->opt.LogFileName = kLog;
  next.con.can_ask = false;
  next.fs = stopped.fs;
  next.fs.before_write = nullptr;
  next.app->opt.Jobs = jobs;
  RestoreFromLog(*next.app);
  EXPECT_EQ(stopped.app->FileCount + next.app->FileCount, kEveryKindRenames) << next.con.Text();
  EXPECT_NE(next.con.Text().find(" Zeilen waren bereits erledigt..."), std::string::npos);
  EXPECT_FALSE(next.app->Aborted);
  FakeFileSystem before(PathStyle::kPosix);
  EveryKindBefore(before);
  EXPECT_EQ(Tree(next.fs, u"/d"), Tree(before, u"/d")) << next.con.Text();
}

// An undo of one worker goes line by line: it looks for a stop once before
// each line, whatever the line asks, and not after the last; a stop leaves
// exactly the lines before it done, and none beyond, and the console shows
// what the whole undo shows up to there. The next undo renames the rest.
TEST(RestoreTest, OneWorkerLooksForAStopBeforeEachLine) {
  FakeApp whole(PathStyle::kPosix);
  whole.app->opt.LogFileName = kLog;
  whole.con.can_ask = false;
  EveryKindRan(whole.fs);
  RestoreFromLog(*whole.app);
  EXPECT_FALSE(whole.app->Aborted);
  EXPECT_EQ(whole.con.polls, kEveryKindLines);
  EXPECT_EQ(whole.app->FileCount, kEveryKindRenames);
  EXPECT_EQ(whole.app->Status, RunStatus::kFailed);
  const std::string all = whole.con.Text();
  EXPECT_EQ(std::count(all.begin(), all.end(), '\a'), 2) << all;
  EXPECT_NE(all.find("Die Zeile 4 der Logdatei wird übergangen"), std::string::npos) << all;
  EXPECT_NE(all.find("\"/d/m/gone\" konnte nicht"), std::string::npos) << all;
  for (int esc = 1; esc <= kEveryKindLines; ++esc)
    for (const int next_jobs : {1, 4}) {
      SCOPED_TRACE(testing::Message() << "Esc at poll " << esc << ", then " << next_jobs);
      FakeApp f(PathStyle::kPosix);
      f.app->opt.LogFileName = kLog;
      f.con.can_ask = false;
      f.con.esc_on_poll = esc;
      EveryKindRan(f.fs);
      RestoreFromLog(*f.app);
      EXPECT_TRUE(f.app->Aborted);
      EXPECT_EQ(f.con.polls, esc);
      EXPECT_EQ(f.app->FileCount, RenamesAmongFirst(esc - 1));
      EXPECT_TRUE(all.starts_with(f.con.Text())) << f.con.Text();
      LogFromEnd lines(f.fs);
      ASSERT_TRUE(lines.Open(kLog));
      const RestoreRecord record = ReadRestoreRecord(*f.app, kLog, lines.Fingerprint());
      ASSERT_TRUE(record.found);
      EXPECT_EQ(record.done, esc - 1);
      EXPECT_EQ(record.also_done, std::vector<int64_t>());
      ContinueEveryKind(f, next_jobs);
      if (testing::Test::HasFailure()) return;
    }
}

// The log cannot be read on in the middle of an undo (here at each read of
// a small piece in turn): the undo tells so at its end and keeps what was
// done in its record, one worker exactly the lines before the one it could
// not read, several the lines they did; the next undo renames the rest.
TEST(RestoreTest, ALogThatCannotBeReadOnKeepsWhatWasDone) {
  int reads = 0;
  {
    FakeApp f(PathStyle::kPosix);
    f.app->opt.LogFileName = kLog;
    f.app->record->LogPieceBytes = 24;
    f.con.can_ask = false;
    EveryKindRan(f.fs);
    f.fs.before_write = [&reads](const std::string& step, const String&) {
      reads += step == "read range";
      return false;
    };
    RestoreFromLog(*f.app);
    ASSERT_EQ(f.app->FileCount, kEveryKindRenames);
  }
  FakeApp whole(PathStyle::kPosix);
  whole.app->opt.LogFileName = kLog;
  whole.con.can_ask = false;
  EveryKindRan(whole.fs);
  RestoreFromLog(*whole.app);
  const std::string all = whole.con.Text();
  const std::string failure =
      "\a\r\nDie Logdatei \"/Tools/fnclean.log\" konnte nicht geladen "
      "werden!\r\n";
  int midway = 0;
  for (const int jobs : {1, 4})
    for (int fail_at = 1; fail_at <= reads; ++fail_at) {
      SCOPED_TRACE(testing::Message() << jobs << " workers, read " << fail_at << " fails");
      FakeApp f(PathStyle::kPosix);
      f.app->opt.LogFileName = kLog;
      f.app->record->LogPieceBytes = 24;
      f.app->opt.Jobs = jobs;
      f.con.can_ask = false;
      EveryKindRan(f.fs);
      int read = 0;
      f.fs.before_write = [&read, fail_at](const std::string& step, const String&) {
        return step == "read range" && ++read == fail_at;
      };
      RestoreFromLog(*f.app);
      const std::string text = f.con.Text();
      ASSERT_TRUE(text.ends_with(failure)) << text;
      EXPECT_EQ(f.app->Status, RunStatus::kFailed);
      LogFromEnd lines(f.fs);
      ASSERT_TRUE(lines.Open(kLog));
      const RestoreRecord record = ReadRestoreRecord(*f.app, kLog, lines.Fingerprint());
      if (!record.found || record.done + static_cast<int64_t>(record.also_done.size()) == 0) {
        // Before the first line was undone: nothing renamed.
        EXPECT_EQ(f.app->FileCount, 0) << text;
        continue;
      }
      ++midway;
      if (jobs == 1) {
        EXPECT_EQ(record.also_done, std::vector<int64_t>());
        EXPECT_EQ(f.app->FileCount, RenamesAmongFirst(record.done));
        EXPECT_TRUE(all.starts_with(text.substr(0, text.size() - failure.size()))) << text;
      }
      ContinueEveryKind(f, jobs);
      if (testing::Test::HasFailure()) return;
    }
  EXPECT_GT(midway, 2);
}

}  // namespace
}  // namespace fnclean
