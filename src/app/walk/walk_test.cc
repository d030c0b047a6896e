// The order of a walk of one worker: depth first in listing order, a folder
// renamed right after its own tree, and Esc looked for before each file,
// before each subfolder is entered and before each folder is renamed.
#include "app/walk/walk.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app_fixture.h"

namespace fnclean {
namespace {

const String kGrin = u"\U0001F600";

// A tree whose names clean without a clash: every name with an emoji is
// renamed, every other name stays. One folder cannot be listed.
void AddTree(FakeFileSystem& fs) {
  fs.AddFolder(u"C:\\d");
  for (const String& file : {u"a" + kGrin, String(u"b"), u"c" + kGrin + u".txt"})
    fs.AddFile(u"C:\\d\\" + file);
  const String one = u"C:\\d\\one" + kGrin, two = u"C:\\d\\two";
  fs.AddFolder(one);
  fs.AddFile(one + u"\\x" + kGrin);
  fs.AddFolder(one + u"\\deep" + kGrin);
  fs.AddFile(one + u"\\deep" + kGrin + u"\\y" + kGrin);
  fs.AddFile(one + u"\\deep" + kGrin + u"\\z");
  fs.AddFolder(one + u"\\empty");
  fs.AddFile(one + u"\\w" + kGrin);
  fs.AddFolder(two);
  fs.AddFolder(two + u"\\shut" + kGrin);
  fs.AddFile(two + u"\\shut" + kGrin + u"\\s" + kGrin);
  fs.unreadable.push_back(two + u"\\shut" + kGrin);
  fs.AddFile(two + u"\\t" + kGrin);
  fs.AddFile(u"C:\\d\\e" + kGrin);
}

// What a walk of one does, step by step, worked out from the listings
// alone: a poll for Esc (empty) or the path of a rename.
void Expected(FakeFileSystem& fs, const String& folder, bool tree, bool folders,
              std::vector<String>* steps) {
  Listing entries;
  if (!fs.ListFolder(folder, &entries)) return;
  for (const DirEntry& e : entries) {
    if (e.is_folder) continue;
    steps->push_back(String());
    if (e.name.find(kGrin) != String::npos) steps->push_back(folder + String(e.name));
  }
  for (const DirEntry& e : entries) {
    if (!e.is_folder || (!tree && !folders)) continue;
    if (tree) {
      steps->push_back(String());
      Expected(fs, folder + String(e.name) + u"\\", tree, folders, steps);
    }
    if (!folders) continue;
    steps->push_back(String());
    if (e.name.find(kGrin) != String::npos) steps->push_back(folder + String(e.name));
  }
}

TEST(WalkOrderTest, EscStopsAWalkOfOneWhereItsOrderReachesIt) {
  const struct {
    const char* name;
    bool tree, folders;
    int jobs;
  } kCases[] = {
      {"folder", false, false, 1},
      {"folder /D", false, true, 1},
      {"tree", true, false, 1},
      {"tree /D", true, true, 1},
      // One folder has nothing to share among workers.
      {"folder /D /J:4", false, true, 4},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    std::vector<String> steps;
    {
      FakeFileSystem fs;
      AddTree(fs);
      Expected(fs, u"C:\\d\\", c.tree, c.folders, &steps);
    }
    int polls = 0;
    for (const String& step : steps) polls += step.empty();
    ASSERT_GE(polls, 4);
    // Esc at every poll, and never.
    for (int esc = 1; esc <= polls + 1; ++esc) {
      SCOPED_TRACE("Esc at poll " + std::to_string(esc));
      FakeApp f;
      AddTree(f.fs);
      f.app->opt.InFile = u"C:\\d\\*.*";
      f.app->opt.RenameFolders = c.folders;
      f.app->opt.WithSubfolders = c.tree;
      f.app->opt.Jobs = c.jobs;
      f.con.esc_on_poll = esc <= polls ? esc : 0;
      if (c.tree)
        RenameInTree(*f.app, u"C:\\d\\");
      else
        RenameInFolder(*f.app, u"C:\\d\\");
      std::vector<String> done;
      int seen = 0;
      for (const String& step : steps) {
        if (step.empty() && ++seen == esc) break;
        if (!step.empty()) done.push_back(step);
      }
      std::vector<String> logged;
      for (const String& line : *f.app->record->LogLines)
        logged.push_back(line.substr(0, line.find(u'\t')));
      EXPECT_EQ(logged, done);
      EXPECT_EQ(f.app->Aborted, esc <= polls);
      EXPECT_EQ(f.con.polls, esc <= polls ? esc : polls);
    }
  }
}

}  // namespace
}  // namespace fnclean
