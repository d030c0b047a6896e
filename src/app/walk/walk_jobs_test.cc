// Several folders at once (-j): the same names and log lines as a walk of
// one, the order of folder renames, and no rename lost to a kill while
// several lines are pending.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "app_fixture.h"
#include "support/codec.h"
#include "support/string_list.h"

namespace fnclean {
namespace {

constexpr char16_t kLog[] = u"C:\\Tools\\fnclean.log";
constexpr char16_t kJournal[] = u"C:\\Tools\\fnclean.log.journal";

// Every path below `folder`, depth first in listing order, with a file's
// content.
void Tree(const FakeFileSystem& fs, const String& folder, std::vector<std::string>* out) {
  for (const String& name : fs.Names(folder)) {
    const String path = folder + u"\\" + name;
    const FakeFileSystem::Node* node = fs.Find(path);
    out->push_back(U8(path) + (node->is_folder ? "\\" : "=" + node->bytes));
    if (node->is_folder) Tree(fs, path, out);
  }
}

std::vector<std::string> Tree(const FakeFileSystem& fs) {
  std::vector<std::string> out;
  Tree(fs, u"C:\\d", &out);
  std::sort(out.begin(), out.end());
  return out;
}

// Names below `folder` that still hold an emoji: each rename takes one away.
int Uncleaned(const FakeFileSystem& fs, const String& folder = u"C:\\d") {
  int count = 0;
  for (const String& name : fs.Names(folder)) {
    count += name.find(u'\xD83D') != String::npos;
    if (fs.Find(folder + u"\\" + name)->is_folder) count += Uncleaned(fs, folder + u"\\" + name);
  }
  return count;
}

std::vector<String> LogLines(const FakeFileSystem& fs) {
  const FakeFileSystem::Node* log = fs.Find(kLog);
  if (log == nullptr) return {};
  return SplitLines(DecodeUtf16(std::string_view(log->bytes).substr(2), false));
}

// A tree with collisions in several folders: "x😀.txt" meets "x.txt" and
// "x_1.txt", folder "G😀" meets "G", and folders below folders.
void AddTree(FakeFileSystem& fs) {
  fs.AddFolder(u"C:\\Tools");
  fs.AddFile(u"C:\\Tools\\fnclean.dat", "AllowedChars=abc");
  fs.AddFolder(u"C:\\d");
  fs.AddFolder(u"C:\\d\\G");
  for (const String top : {u"F0\U0001F600", u"F1\U0001F600", u"F2", u"G\U0001F600"}) {
    const String f = u"C:\\d\\" + top;
    fs.AddFolder(f);
    fs.AddFile(f + u"\\x.txt", "x");
    fs.AddFile(f + u"\\x\U0001F600.txt", U8(top) + "1");
    fs.AddFile(f + u"\\x_1.txt", "x1");
    fs.AddFile(f + u"\\\U0001F600x.txt", U8(top) + "2");
    fs.AddFile(f + u"\\y\U0001F600.txt", U8(top) + "3");
    fs.AddFolder(f + u"\\S\U0001F600");
    fs.AddFile(f + u"\\S\U0001F600\\z\U0001F600.txt", U8(top) + "4");
    fs.AddFile(f + u"\\S\U0001F600\\z.txt", "z");
  }
}

// The lines of a log, folder by folder (the folder of the earlier path), in
// log order within each.
std::map<String, std::vector<String>> ByFolder(const std::vector<String>& lines) {
  std::map<String, std::vector<String>> folders;
  for (const String& line : lines) {
    const String before = line.substr(0, line.find(u'\t'));
    folders[ExtractFilePath(before, PathStyle::kWindows)].push_back(line);
  }
  return folders;
}

TEST(WalkJobs, SeveralFoldersAtOnceNameAndRecordAsOneAtATime) {
  for (const bool folders : {false, true}) {
    SCOPED_TRACE(folders ? "/D" : "files");
    std::vector<String> args = {u"C:\\d\\*.*", u"/V"};
    if (folders) args.push_back(u"/D");
    FakeFileSystem serial, parallel;
    AddTree(serial);
    AddTree(parallel);
    RunOn(serial, args);
    args.push_back(u"/J:4");
    const std::string out = RunOn(parallel, args);
    EXPECT_NE(out.find("Ordner gleichzeitig: 4\r\n"), std::string::npos) << out;
    EXPECT_EQ(Tree(parallel), Tree(serial));
    const std::vector<String> lines = LogLines(parallel);
    EXPECT_EQ(lines.size(), LogLines(serial).size());
    EXPECT_EQ(ByFolder(lines), ByFolder(LogLines(serial)));
    EXPECT_LT(Uncleaned(parallel), Uncleaned(serial) + 1);
    // A folder is renamed only after every rename below it.
    for (size_t i = 0; i < lines.size(); ++i) {
      const String folder = lines[i].substr(0, lines[i].find(u'\t')) + u"\\";
      for (size_t j = i + 1; j < lines.size(); ++j)
        EXPECT_FALSE(lines[j].starts_with(folder)) << U8(lines[i]) << " before " << U8(lines[j]);
    }
  }
}

// Two workers meet before each rename, so that both have a line pending;
// a kill at any step, also between the steps of the two, leaves what the
// next start completes and an undo gives back whole: no rename unrecorded,
// none recorded that did not happen.
TEST(WalkJobs, AKillWithSeveralLinesPendingLosesNoRename) {
  FakeFileSystem fs;
  fs.AddFolder(u"C:\\Tools");
  fs.AddFile(u"C:\\Tools\\fnclean.dat", "AllowedChars=abc");
  fs.AddFolder(u"C:\\d");
  for (const String top : {u"A\U0001F600", u"B\U0001F600"}) {
    const String f = u"C:\\d\\" + top;
    fs.AddFolder(f);
    // The first target is taken: its line is withdrawn, while the other
    // worker's line may stand behind it.
    fs.AddFile(f + u"\\a.txt", "taken");
    for (const char16_t* name : {u"a\U0001F600.txt", u"b\U0001F600.txt", u"c\U0001F600.txt"})
      fs.AddFile(f + u"\\" + name, U8(top + name));
  }
  const std::vector<std::string> original = Tree(fs);
  const int uncleaned = Uncleaned(fs);

  std::mutex lock;
  std::condition_variable met;
  int arrived = 0, overlaps = 0;
  std::vector<std::pair<FakeFileSystem, std::string>> kills;
  auto snapshot = [&](const std::string& step) {
    FakeFileSystem copy = fs.Snapshot();
    const std::lock_guard hold(lock);
    kills.emplace_back(std::move(copy), step);
  };
  fs.before_rename = [&](const String&, const String&) {
    {
      // Bounded: a worker left alone goes on after a short wait.
      std::unique_lock hold(lock);
      const int turn = ++arrived;
      met.notify_all();
      if (met.wait_for(hold, std::chrono::milliseconds(200),
                       [&] { return arrived >= turn + (turn % 2); }) &&
          turn % 2 == 0)
        ++overlaps;
    }
    snapshot("lines written, no rename");
  };
  fs.after_rename = [&](const String&, const String&) { snapshot("renamed, not confirmed"); };
  fs.before_write = [&](const std::string& step, const String&) {
    snapshot(step);
    return false;
  };
  RunOn(fs, {u"C:\\d\\*.*", u"/V", u"/D", u"/J:2"});
  fs.before_rename = fs.after_rename = nullptr;
  fs.before_write = nullptr;
  ASSERT_EQ(Uncleaned(fs), 0);
  ASSERT_GT(overlaps, 0) << "the workers never had two lines pending at once";
  ASSERT_GT(kills.size(), 20u);
  for (size_t i = 0; i < kills.size(); ++i) {
    FakeFileSystem& state = kills[i].first;
    const std::string at = "killed at step " + std::to_string(i) + " (" + kills[i].second + ")";
    const int done = uncleaned - Uncleaned(state);
    const std::string out = RunOn(state, {u"/R"});
    EXPECT_EQ(Tree(state), original) << at << "\n" << out;
    EXPECT_FALSE(state.Has(kJournal)) << at;
    // Before the first rename there is no log to undo.
    if (done == 0) continue;
    EXPECT_NE(out.find("Rückumbenannte Dateien: " + std::to_string(done) + "\r\n"),
              std::string::npos)
        << at << "\n"
        << out;
    EXPECT_EQ(out.find("konnte nicht"), std::string::npos) << at << "\n" << out;
  }
}

// The journal of a killed run, completed at the next start. One of several
// workers (its first line empty) may leave a line pending in each folder:
// a line stays when a newer one renames in its folder or renames a folder
// that holds it, else only when its rename took place. A journal of one
// worker is in doubt about its last line only, as ever.
TEST(WalkJobs, AKilledJournalOfSeveralWorkersKeepsWhatWasDone) {
  const String kept[] = {
      u"C:\\d\\A\\a\U0001F600.txt\tC:\\d\\A\\a.txt",  // a.txt removed since; b follows
      u"C:\\d\\X\U0001F600\\e\U0001F600.txt\tC:\\d\\X\U0001F600\\e.txt",  // its folder follows
      u"C:\\d\\X\U0001F600\tC:\\d\\X",
  };
  const String not_done[] = {
      u"C:\\d\\A\\b\U0001F600.txt\tC:\\d\\A\\b.txt",
      u"C:\\d\\B\\c\U0001F600.txt\tC:\\d\\B\\c.txt",
  };
  for (const bool several : {true, false}) {
    SCOPED_TRACE(several ? "several workers" : "one worker");
    FakeFileSystem fs;
    fs.AddFolder(u"C:\\Tools");
    fs.AddFile(u"C:\\Tools\\fnclean.dat", "AllowedChars=abc");
    fs.AddFolder(u"C:\\d");
    fs.AddFolder(u"C:\\e");
    fs.AddFile(u"C:\\d\\A\\b\U0001F600.txt");
    fs.AddFile(u"C:\\d\\X\\e.txt");
    fs.AddFile(u"C:\\d\\B\\c\U0001F600.txt");
    String text = several ? u"\r\n" : u"";
    for (const String& line : kept) text += line + u"\r\n";
    text += not_done[0] + u"\r\n";
    if (several) text += u"      \r\n";  // withdrawn while the next was pending
    text += not_done[1] + u"\r\n";
    // The room a mapped journal reserves ahead reads as zero bytes.
    fs.AddFile(kJournal, "\xFF\xFE" + EncodeUtf16(text, false) + std::string(64, '\0'));
    const std::string out = RunOn(fs, {u"C:\\e\\*.*", u"/N"});
    std::vector<String> expected(std::begin(kept), std::end(kept));
    // One worker: the line before the last was confirmed.
    if (!several) expected.push_back(not_done[0]);
    EXPECT_EQ(LogLines(fs), expected) << out;
    EXPECT_FALSE(fs.Has(kJournal));
  }
}

}  // namespace
}  // namespace fnclean
