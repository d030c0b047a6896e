#include "app/undo/undo_schedule.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <set>

namespace fnclean {
namespace {

// A log line in log order: the run's earlier path, its later one, and what
// the undo makes of it.
struct LogLine {
  String before, after;
  UndoSchedule::Kind kind = UndoSchedule::Kind::kRename;
};

// The lines a run renaming `count` files in each of `folders` writes, one
// folder after the other or, `interleaved`, as workers side by side do.
std::vector<LogLine> Files(const std::vector<String>& folders, int count, bool interleaved) {
  std::vector<LogLine> log;
  for (int outer = 0; outer < (interleaved ? count : static_cast<int>(folders.size())); ++outer)
    for (int inner = 0; inner < (interleaved ? static_cast<int>(folders.size()) : count); ++inner) {
      const String& folder = folders[static_cast<size_t>(interleaved ? inner : outer)];
      const String name = u"f" + IntToStr(interleaved ? outer : inner);
      log.push_back({folder + u"/" + name + u"\U0001F600", folder + u"/" + name});
    }
  return log;
}

std::vector<LogLine> Join(std::vector<std::vector<LogLine>> parts) {
  std::vector<LogLine> log;
  for (auto& part : parts) log.insert(log.end(), part.begin(), part.end());
  return log;
}

// How the system compares a path, written out plainly for the check below.
String Plain(StringView path, PathStyle style) {
  String plain(path);
  if (style == PathStyle::kWindows)
    for (char16_t& c : plain) c = c == u'/' ? u'\\' : (c >= u'a' && c <= u'z' ? c - 32 : c);
  return plain;
}

String FolderOf(const String& path, PathStyle style) {
  return path.substr(0, path.find_last_of(style == PathStyle::kWindows ? u'\\' : u'/'));
}

bool Within(const String& path, const String& folder, PathStyle style) {
  const char16_t delimiter = style == PathStyle::kWindows ? u'\\' : u'/';
  return path == folder || (path.starts_with(folder) && path[folder.size()] == delimiter);
}

// Whether two renames must keep their order: one folder, or the folder of
// one lies at or below a path the other renames.
bool MustKeepOrder(const LogLine& a, const LogLine& b, PathStyle style) {
  const String a_folder = FolderOf(Plain(a.after, style), style);
  const String b_folder = FolderOf(Plain(b.after, style), style);
  if (a_folder == b_folder) return true;
  for (const String& path : {Plain(b.before, style), Plain(b.after, style)})
    if (Within(a_folder, path, style)) return true;
  for (const String& path : {Plain(a.before, style), Plain(a.after, style)})
    if (Within(b_folder, path, style)) return true;
  return false;
}

// Drives `log` through a schedule of `window` lines with `jobs` workers
// whose lines end in a random order, the same for the same `trial`. Checks that every line
// is handed out once, that a line that must keep its order behind another
// starts only after that one is done, and that the lines done are always
// exactly those below `DoneWithoutGap` and in `DoneBeyond`. Answers the most
// renames of different folders that ran at once.
int Drive(const std::vector<LogLine>& log, PathStyle style, int jobs, int64_t window,
          unsigned trial) {
  const auto n = static_cast<int64_t>(log.size());
  // Undo order: position p is the log line n-1-p.
  const auto line = [&](int64_t p) -> const LogLine& {
    return log[static_cast<size_t>(n - 1 - p)];
  };
  std::mt19937 random(trial);
  UndoSchedule schedule(style, 0, window);
  std::vector<int> started(log.size(), -1), ended(log.size(), -1);
  std::vector<int64_t> running;
  std::set<int64_t> done;
  int clock = 0, most = 0;
  int64_t fed = 0;
  for (;;) {
    while (schedule.HasRoom() && fed < n) {
      const LogLine& next = line(fed);
      schedule.Add(next.before, next.after, next.kind);
      if (next.kind == UndoSchedule::Kind::kDone) done.insert(fed);
      ++fed;
    }
    int64_t p = 0;
    UndoLine taken;
    if ((running.empty() || (static_cast<int>(running.size()) < jobs && random() % 2 == 0)) &&
        schedule.Take(&p, &taken)) {
      EXPECT_EQ(started[static_cast<size_t>(p)], -1) << "handed out twice: " << p;
      EXPECT_NE(line(p).kind, UndoSchedule::Kind::kDone) << p;
      EXPECT_EQ(taken.before, line(p).before);
      EXPECT_EQ(taken.after, line(p).after);
      started[static_cast<size_t>(p)] = clock++;
      running.push_back(p);
      std::set<String> folders;
      for (const int64_t r : running)
        if (line(r).kind == UndoSchedule::Kind::kRename)
          folders.insert(FolderOf(Plain(line(r).after, style), style));
      most = std::max(most, static_cast<int>(folders.size()));
    } else if (!running.empty()) {
      const size_t pick = random() % running.size();
      p = running[pick];
      running.erase(running.begin() + static_cast<std::ptrdiff_t>(pick));
      ended[static_cast<size_t>(p)] = clock++;
      schedule.Done(p);
      done.insert(p);
    } else {
      break;
    }
    EXPECT_EQ(schedule.Running(), static_cast<int>(running.size()));
    std::set<int64_t> told;
    for (int64_t below = 0; below < schedule.DoneWithoutGap(); ++below) told.insert(below);
    for (const int64_t beyond : schedule.DoneBeyond()) {
      EXPECT_GE(beyond, schedule.DoneWithoutGap());
      told.insert(beyond);
    }
    EXPECT_EQ(told, done);
  }
  EXPECT_EQ(fed, n);
  EXPECT_TRUE(schedule.AllDone()) << "lines left waiting";
  EXPECT_EQ(schedule.DoneWithoutGap(), n);
  for (int64_t a = 0; a < n; ++a) {
    if (line(a).kind == UndoSchedule::Kind::kDone) continue;
    EXPECT_GE(ended[static_cast<size_t>(a)], 0) << "never done: " << a;
    for (int64_t b = a + 1; b < n; ++b) {
      if (line(a).kind != UndoSchedule::Kind::kRename ||
          line(b).kind != UndoSchedule::Kind::kRename || !MustKeepOrder(line(a), line(b), style))
        continue;
      EXPECT_LT(ended[static_cast<size_t>(a)], started[static_cast<size_t>(b)])
          << U8(line(b).before) << " started before " << U8(line(a).before) << " was done";
    }
  }
  return most;
}

// Whatever order the workers finish their lines in, the undo keeps the order
// of every two lines that depend on each other, never leaves a line waiting,
// always knows exactly which lines are done, and renames in different
// folders side by side where nothing binds them.
TEST(UndoScheduleTest, KeepsTheOrderThatMattersAndRunsTheRestSideBySide) {
  using K = UndoSchedule::Kind;
  const std::vector<String> abc = {u"/t/a", u"/t/b", u"/t/c"};
  const struct {
    const char* name;
    PathStyle style;
    std::vector<LogLine> log;
    int64_t window;
    bool side_by_side;  // renames of different folders ran at once
  } cases[] = {
      {"a serial run, folder after folder", PathStyle::kPosix, Files(abc, 6, false),
       UndoSchedule::kWindow, true},
      {"a parallel run, folders interleaved", PathStyle::kPosix, Files(abc, 6, true),
       UndoSchedule::kWindow, true},
      {"a window of three lines", PathStyle::kPosix,
       Files({u"/t/a", u"/t/b", u"/t/c", u"/t/d", u"/t/e"}, 4, true), 3, true},
      {"a window of one line", PathStyle::kPosix, Files(abc, 3, true), 1, false},
      {"one folder whose names stand in each other's way",
       PathStyle::kPosix,
       {{u"/t/a/ab_1", u"/t/a/ab_2"},
        {u"/t/a/a(b\U0001F600", u"/t/a/ab_1"},
        {u"/t/a/ab\U0001F600", u"/t/a/ab"},
        {u"/t/a/x\U0001F600", u"/t/a/ab\U0001F600"}},
       UndoSchedule::kWindow,
       false},
      {"folders renamed after their files (-d -v)", PathStyle::kPosix,
       Join({Files({u"/t/F\U0001F600", u"/t/G\U0001F600/s\U0001F600"}, 3, true),
             {{u"/t/G\U0001F600/s\U0001F600", u"/t/G\U0001F600/s"},
              {u"/t/F\U0001F600", u"/t/F"},
              {u"/t/G\U0001F600", u"/t/G"}},
             Files({u"/t/F", u"/t/G/s", u"/t/H"}, 2, false)}),
       UndoSchedule::kWindow, true},
      {"a folder renamed before the files in it", PathStyle::kPosix,
       Join({{{u"/t/F\U0001F600", u"/t/F"}},
             Files({u"/t/F", u"/t/F/sub", u"/t/F/sub/deep", u"/t/other"}, 3, true),
             {{u"/t/F/sub\U0001F600", u"/t/F/sub"}},
             Files({u"/t/F/sub/deep", u"/t/other"}, 2, true)}),
       UndoSchedule::kWindow, true},
      {"nested folders and a file at the root", PathStyle::kPosix,
       Join({Files({u"/t/a/b/c", u"/t/a/b", u"/t/a", u"/t", u""}, 3, true),
             {{u"/t/a/b\U0001F600", u"/t/a/b"}, {u"/t\U0001F600", u"/t"}},
             Files({u"/t/a/b/c", u"/t", u""}, 2, true)}),
       UndoSchedule::kWindow, true},
      {"lines passed over or done before", PathStyle::kPosix,
       Join({Files(abc, 2, true),
             {{u"x", u"/t/a/y", K::kAlone},
              {u"/t/a/f1", u"/t/a/f1", K::kDone},
              {u"/t/b/q\U0001F600", u"/t/b/q", K::kDone},
              {u"/t/b/f1", u"/t/a/f1", K::kAlone}},
             Files(abc, 2, false)}),
       4, true},
      {"Windows spellings of one folder",
       PathStyle::kWindows,
       {{u"C:\\T\\F\U0001F600", u"C:\\T\\F"},
        {u"c:/t/f/x\U0001F600", u"c:/t/f/x"},
        {u"C:\\T\\f\\Sub\U0001F600", u"C:\\T\\f\\Sub"},
        {u"C:\\t\\F\\SUB\\y\U0001F600", u"C:\\t\\F\\SUB\\y"},
        {u"C:\\T\\g\\z\U0001F600", u"C:\\T\\g\\z"},
        {u"\\\\srv\\share\\a\\z\U0001F600", u"\\\\srv\\share\\a\\z"},
        {u"\\\\SRV\\Share\\a\U0001F600", u"\\\\SRV\\Share\\a"}},
       UndoSchedule::kWindow,
       true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    int most = 0;
    for (const int jobs : {1, 2, 4, 16})
      for (unsigned trial = 1; trial <= 40; ++trial) {
        SCOPED_TRACE(testing::Message() << jobs << " jobs, trial " << trial);
        const int at_once = Drive(c.log, c.style, jobs, c.window, trial);
        if (jobs == 1) {
          ASSERT_EQ(at_once, 1);
        }
        most = std::max(most, at_once);
        if (testing::Test::HasFailure()) return;
      }
    EXPECT_EQ(most > 1, c.side_by_side) << most;
  }
}

}  // namespace
}  // namespace fnclean
