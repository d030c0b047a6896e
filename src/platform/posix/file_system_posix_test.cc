/*
 * Runs the POSIX file system and the rename functions beneath it, mostly on real files in a fresh
 * folder under /tmp, and compares what the disk shows before and after. Tables of cases drive most
 * tests. The fixture makes files, folders and links with direct system calls, the code under test
 * acts on them through decoded names, and the result is described as a short text. The choice
 * between the ways to rename is tried without a disk, on scripted answers. What only a dying
 * process can show is done in a forked child that kills itself. Tests that need a mounted tmpfs or
 * FUSE are skipped where the machine has none.
 */
#include "platform/posix/file_system_posix.h"

#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <set>

#include "gtest/gtest.h"
#include "platform/posix/posix_platform.h"
#include "platform/posix/rename_posix.h"
#include "support/codec.h"

namespace fnclean {
namespace {

// gtest builds a new fixture for each test, so folder, file system object and whatever that object
// remembers between calls start afresh. The helpers are public because the lambdas in the case
// tables take a fixture pointer and are not members. A fatal assertion inside a helper returns
// from the helper alone; the test goes on after it.
class PosixFileSystemTest : public testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp writes the chosen name over the X characters, so this must be an array of our own
    // and not a pointer to a literal.
    char pattern[] = "/tmp/fnclean-posix-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    // Resolves links in the path, since getcwd reports a folder without them. Were /tmp itself a
    // link, the tests that compare CurrentDir and ExpandFileName with root_ would see two
    // spellings of one folder.
    char resolved[PATH_MAX];
    ASSERT_NE(realpath(pattern, resolved), nullptr);
    root_ = resolved;
  }
  // remove_all removes a link itself and does not go through it, so links that a test points
  // elsewhere cost nothing but the link.
  void TearDown() override { std::filesystem::remove_all(root_); }

 public:  // for the tables of set-ups
  std::string At(const std::string& name) const { return root_ + "/" + name; }
  // The same path as At gives, decoded for the FileSystem interface. System calls made by a test
  // take At, calls on fs_ take U; both must name the same file.
  String U(const std::string& name) const { return DecodeUtf8Escaped(At(name)); }

  void MakeFile(const std::string& name, const std::string& bytes, mode_t mode = 0644) {
    // O_EXCL makes a file left over from an earlier case an error here, which is why loops over
    // cases remove what they made. The final mode is set last by chmod, which the umask does not
    // touch: with a umask of 022, open alone would turn 0602 into 0600. It also has to follow the
    // write, because writing may clear a setuid bit such as the one in 04755.
    const int fd = open(At(name).c_str(), O_WRONLY | O_CREAT | O_EXCL, 0600);
    ASSERT_GE(fd, 0) << name;
    ASSERT_EQ(write(fd, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    close(fd);
    ASSERT_EQ(chmod(At(name).c_str(), mode), 0);
  }
  void MakeFolder(const std::string& name) { ASSERT_EQ(mkdir(At(name).c_str(), 0755), 0); }
  // The target is stored as it is written. A relative one such as "from" is looked up from the
  // folder the link stands in, wherever the test runs; a link to a path in full needs At around
  // its target.
  void MakeLink(const std::string& name, const std::string& target) {
    ASSERT_EQ(symlink(target.c_str(), At(name).c_str()), 0);
  }

  /// "file:<content>", "folder", "link:<target>" or "missing".
  std::string Describe(const std::string& name) const {
    struct stat st;
    // lstat looks at the link and not through it, so a dangling link is told apart from a missing
    // name. What is neither folder nor link is read as a file: at most 1000 bytes are compared,
    // and one that cannot be read, such as a FIFO, comes out as "file:" like an empty file.
    if (lstat(At(name).c_str(), &st) != 0) return "missing";
    if (S_ISDIR(st.st_mode)) return "folder";
    if (S_ISLNK(st.st_mode)) return "link:" + std::filesystem::read_symlink(At(name)).string();
    std::string bytes;
    Failure error;
    fs_->ReadFile(DecodeUtf8Escaped(At(name)), 1000, &bytes, &error);
    return "file:" + bytes;
  }

  mode_t Mode(const std::string& name) const {
    struct stat st;
    // The mask keeps the nine permission bits and setuid, setgid and sticky, and drops the file
    // type. A missing name gives 0, the same as a file without any bits, so a test that expects 0
    // has to check existence as well.
    return lstat(At(name).c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
  }

  // Names directly in the test's folder, not those further down. Taken before and after a call,
  // the two sets show whether anything was left behind or lost.
  std::set<std::string> Names() const {
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(root_))
      names.insert(entry.path().filename().string());
    return names;
  }

  std::string root_;
  // One object serves a whole test on purpose: folders it holds open and refusals it remembers
  // carry over from call to call, and several tests are about just that.
  std::unique_ptr<FileSystem> fs_ = NewPosixFileSystem();
};

// One way to rename, with full byte paths in and true out when the rename was done. The different
// result types are brought down to this so that one set of expectations can run over them.
struct Renamer {
  const char* label;
  std::function<bool(FileSystem&, const std::string&, const std::string&)> rename;
};

// The first entry goes through the interface with decoded names; the others call the rename
// functions directly and leave the FileSystem argument unused. A rename that behaves only because
// an outer layer checked first would therefore still show up here.
const Renamer kRenamers[] = {
    {"RenameNoReplace",
     [](FileSystem& fs, const std::string& from, const std::string& to) {
       return fs.RenameNoReplace(DecodeUtf8Escaped(from), DecodeUtf8Escaped(to)) ==
              RenameResult::kDone;
     }},
    {"RenameByLink", [](FileSystem&, const std::string& from,
                        const std::string& to) { return RenameByLink(from, to); }},
    {"RenameByPlaceholderAt",
     [](FileSystem&, const std::string& from, const std::string& to) {
       // Both paths are absolute, so the system ignores the folder descriptor beside them. The
       // function answers 0 or an errno value, hence the comparison with 0.
       return RenameByPlaceholderAt(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str()) == 0;
     }},
    {"RenameNoReplaceAt in folder descriptors",
     [](FileSystem&, const std::string& from, const std::string& to) {
       // Splits at the last slash: "/tmp/r/from" gives the folder "/tmp/r" and the name "from".
       // The paths come from At, so there is a slash and the folder part is not empty.
       const auto folder = [](const std::string& path) {
         return open(path.substr(0, path.rfind('/')).c_str(), O_RDONLY | O_DIRECTORY);
       };
       const auto name = [](const std::string& path) { return path.substr(path.rfind('/') + 1); };
       // Two descriptors are opened even when both names lie in one folder, so the function cannot
       // count on equal numbers meaning an equal folder. They are closed before the result is
       // returned, as loops call this many times.
       const int from_dir = folder(from), to_dir = folder(to);
       const int failure =
           RenameNoReplaceAt(from_dir, name(from).c_str(), to_dir, name(to).c_str());
       close(from_dir);
       close(to_dir);
       return failure == 0;
     }},
};

// Runs four renamers against three kinds of taken name. The dangling link matters most: a check
// that follows links finds nothing behind it and would take the name for free, and the link would
// be lost.
TEST_F(PosixFileSystemTest, RenameNeverReplacesATakenName) {
  const struct {
    const char* label;
    std::function<void(PosixFileSystemTest*)> make_target;
  } kTargets[] = {
      {"file", [](PosixFileSystemTest* t) { t->MakeFile("to", "taken"); }},
      {"folder", [](PosixFileSystemTest* t) { t->MakeFolder("to"); }},
      {"dangling link", [](PosixFileSystemTest* t) { t->MakeLink("to", "nowhere"); }},
  };
  for (const Renamer& renamer : kRenamers) {
    for (const auto& target : kTargets) {
      SCOPED_TRACE(std::string(renamer.label) + " onto a " + target.label);
      MakeFile("from", "mine");
      target.make_target(this);
      // Taken before the rename instead of written into the table, so each kind of target is
      // compared with itself: "file:taken", "folder" or "link:nowhere".
      const std::string target_before = Describe("to");

      EXPECT_FALSE(renamer.rename(*fs_, At("from"), At("to")));
      EXPECT_EQ(Describe("from"), "file:mine");
      EXPECT_EQ(Describe("to"), target_before);
      // Both names must be free again, because MakeFile for the next pair refuses a name that
      // exists.
      std::filesystem::remove_all(At("from"));
      std::filesystem::remove_all(At("to"));
    }
  }
}

TEST_F(PosixFileSystemTest, RenameSaysWhyItFailed) {
  MakeFile("from", "mine");
  MakeFile("to", "taken");
  MakeFolder("sub");
  // The cases run in order and build on each other. "from" has to survive the first four, goes to
  // "sub/new" in the fifth and on to "sub/back" in the sixth. A missing source and a missing
  // target folder both make the system answer ENOENT, yet only the first may be reported as
  // kSourceGone; the fourth case holds the two apart.
  const struct {
    const char* from;
    const char* to;
    RenameResult result;
  } cases[] = {
      {"from", "to", RenameResult::kTaken},
      {"from", "sub", RenameResult::kTaken},
      {"gone", "new", RenameResult::kSourceGone},
      {"from", "no such folder/new", RenameResult::kFailed},
      {"from", "sub/new", RenameResult::kDone},  // into another folder
      {"sub/new", "sub/back", RenameResult::kDone},
  };
  for (const auto& c : cases)
    EXPECT_EQ(fs_->RenameNoReplace(U(c.from), U(c.to)), c.result) << c.from << " " << c.to;
  EXPECT_EQ(Describe("sub/back"), "file:mine");
  EXPECT_EQ(Describe("to"), "file:taken");
}

// Only a failure that passes by itself is worth another attempt.
TEST(RenameFailureTest, OnlyWhatPassesByItselfIsBusy) {
  // EEXIST and ENOTEMPTY stand for the same thing, as POSIX allows either when a folder is renamed
  // onto one that is not empty. ENOENT is read as a missing source here, so a caller that lacks
  // the target folder instead has to find that out by other means than this function.
  const struct {
    int error;
    RenameResult result;
  } kErrors[] = {
      {EBUSY, RenameResult::kBusy},        {ETXTBSY, RenameResult::kBusy},
      {EAGAIN, RenameResult::kBusy},       {EINTR, RenameResult::kBusy},
      {EEXIST, RenameResult::kTaken},      {ENOTEMPTY, RenameResult::kTaken},
      {ENOENT, RenameResult::kSourceGone}, {EACCES, RenameResult::kFailed},
      {EPERM, RenameResult::kFailed},      {EROFS, RenameResult::kFailed},
      {ENOTDIR, RenameResult::kFailed},    {ENAMETOOLONG, RenameResult::kFailed},
      {ENOSPC, RenameResult::kFailed},     {EDQUOT, RenameResult::kFailed},
      {EXDEV, RenameResult::kFailed},      {EIO, RenameResult::kFailed},
      {EINVAL, RenameResult::kFailed},     {ELOOP, RenameResult::kFailed},
  };
  for (const auto& c : kErrors) EXPECT_EQ(RenameFailure(c.error), c.result) << c.error;
}

// The words a failure line ends with, from the system's errno value on: the
// code the platform tells and the path it failed on, the text made from it.
TEST(PosixFailureTest, EveryErrnoValueGetsItsWords) {
  // Two different codes have no words: no failure at all and a taken name. Whoever needs to tell
  // them apart must look at the code, not at an empty text. An errno value without a code of its
  // own becomes kOther and shows its number, on Linux 21 for EISDIR, 22 for EINVAL and 5 for EIO,
  // so these rows hold for Linux numbering.
  const struct {
    int error;
    Fault code;
    const char* text;
  } kErrors[] = {
      {0, Fault::kNone, ""},
      {EEXIST, Fault::kExists, ""},
      {ENOTEMPTY, Fault::kExists, ""},
      {EACCES, Fault::kAccessDenied, "Zugriff verweigert"},
      {EPERM, Fault::kAccessDenied, "Zugriff verweigert"},
      {EROFS, Fault::kReadOnly, "Dateisystem schreibgeschützt"},
      {ENOSPC, Fault::kDiskFull, "kein Platz mehr frei"},
      {EDQUOT, Fault::kDiskFull, "kein Platz mehr frei"},
      {ENOENT, Fault::kNotFound, "nicht gefunden"},
      {ENAMETOOLONG, Fault::kNameTooLong, "Name zu lang"},
      {ELOOP, Fault::kSymbolicLink, "symbolischer Link"},
      {ENOTDIR, Fault::kNotAFolder, "kein Ordner"},
      {EISDIR, Fault::kOther, "Fehler 21"},
      {EINVAL, Fault::kOther, "Fehler 22"},
      {EIO, Fault::kOther, "Fehler 5"},
  };
  for (const auto& c : kErrors) {
    const Failure failure = PosixFailure(c.error, u"/a/b");
    EXPECT_EQ(failure.code, c.code) << c.error;
    // The raw errno value is kept next to the code, since several values share one: EACCES and
    // EPERM both become kAccessDenied.
    EXPECT_EQ(failure.system, c.error);
    EXPECT_EQ(U8(failure.path), "/a/b");
    EXPECT_EQ(U8(FailureText(failure)), c.text) << c.error;
  }
}

// Ways that answer as a case says, each call written down.
struct ScriptedWays : RenameWays {
  // What each way answers: 0 when it worked, otherwise an errno value. The answers stay the same
  // from call to call, so a change in the ways tried can come only from what the memory holds.
  int flag = 0, link = 0, drop = 0, placeholder = 0;
  // Whether the source turns out to be a folder, told by the placeholder way. It decides whether a
  // refused hard link says anything about the file system.
  bool folder_source = false;
  // Stands for a sticky folder, where only an owner may remove a name.
  bool owners_only = false;
  // The device the folder is said to be on, under which refusals are remembered. What counts is
  // that the test later sets a different number.
  dev_t device = 7;
  std::string tried;

  int WithFlag() override { return Try("flag", flag); }
  int Link() override { return Try("link", link); }
  int DropSource() override { return Try("drop", drop); }
  // The source's kind is reported whatever the answer is, also when the way fails.
  int ByPlaceholder(bool* folder) override {
    *folder = folder_source;
    return Try("placeholder", placeholder);
  }
  // The facts are always there in this script; a folder that cannot be asked is not among the
  // cases.
  bool Folder(FolderFacts* facts) override {
    *facts = {device, owners_only};
    return true;
  }
  // Puts the names in order with one blank between them, so that a flag, link and drop in turn
  // read "flag link drop" and the order can be compared as one string.
  int Try(const char* way, int answer) {
    tried += tried.empty() ? way : std::string(" ") + way;
    return answer;
  }
};

// The first way that works on a file system renames; a way refused without
// a word about the target gives way to the next and, once another way
// worked, is not tried there again. A taken name, a refused folder or a
// failed removal is the answer at once, and the last way's failure is the
// answer when none works.
TEST(RenameWaysTest, TheFirstWayThatWorksIsTakenAndRemembered) {
  // Take "sshfs: no flag": the flag answers EINVAL, the link and the removal work, so the first
  // rename tries "flag link drop" and gives 0. The flag is now known to be refused on that device,
  // and the next rename starts with "link drop". In the rows where no way succeeded both lists are
  // equal, because a refusal is remembered only after another way has worked.
  const struct {
    const char* label;
    // The link way has two steps: link makes the second name and drop removes the first. When drop
    // fails with EACCES, that is the result at once and the placeholder is not tried, since the
    // new name has already been made.
    int flag, link, drop, placeholder;
    // A hard link to a folder is refused on nearly every file system, so with folder_source set
    // the refusal is not remembered: the second rename tries "link placeholder" and skips only the
    // flag. With owners_only set the link is passed over from the start, as its last step removes
    // a name and a sticky folder may refuse that.
    bool folder_source, owners_only;
    // What the first rename returns: 0 or an errno value. Where all ways fail it is the last
    // one's, as in the row with EINVAL, EIO and EACCES, which gives EACCES.
    int result;
    const char* first;   // the ways the first rename tried
    const char* second;  // the ways the next rename on that device tries
  } kCases[] = {
      {"local disk", 0, 0, 0, 0, false, false, 0, "flag", "flag"},
      {"taken", EEXIST, 0, 0, 0, false, false, EEXIST, "flag", "flag"},
      {"folder not writable", EACCES, 0, 0, 0, false, false, EACCES, "flag", "flag"},
      {"read-only medium", EROFS, 0, 0, 0, false, false, EROFS, "flag", "flag"},
      {"busy", EBUSY, 0, 0, 0, false, false, EBUSY, "flag", "flag"},
      {"no space", ENOSPC, 0, 0, 0, false, false, ENOSPC, "flag", "flag"},
      {"sshfs: no flag", EINVAL, 0, 0, 0, false, false, 0, "flag link drop", "link drop"},
      {"no renameat2", ENOSYS, 0, 0, 0, false, false, 0, "flag link drop", "link drop"},
      {"flag answered EIO", EIO, 0, 0, 0, false, false, 0, "flag link drop", "link drop"},
      {"flag answered EPERM", EPERM, 0, 0, 0, false, false, 0, "flag link drop", "link drop"},
      {"another file system", EXDEV, EXDEV, 0, EXDEV, false, false, EXDEV, "flag link placeholder",
       "flag link placeholder"},
      {"SMB: links refused", EINVAL, EPERM, 0, 0, false, false, 0, "flag link placeholder",
       "placeholder"},
      {"rclone: links answer EIO", EINVAL, EIO, 0, 0, false, false, 0, "flag link placeholder",
       "placeholder"},
      {"links not supported", EOPNOTSUPP, EOPNOTSUPP, 0, 0, false, false, 0,
       "flag link placeholder", "placeholder"},
      {"links unknown", EINVAL, ENOSYS, 0, 0, false, false, 0, "flag link placeholder",
       "placeholder"},
      {"too many links", EINVAL, EMLINK, 0, 0, false, false, 0, "flag link placeholder",
       "placeholder"},
      {"a folder tells nothing of links", EINVAL, EPERM, 0, 0, true, false, 0,
       "flag link placeholder", "link placeholder"},
      {"taken, seen by the link", EINVAL, EEXIST, 0, 0, false, false, EEXIST, "flag link",
       "flag link"},
      {"folder refused by the server", EINVAL, EACCES, 0, 0, false, false, EACCES, "flag link",
       "flag link"},
      {"source gone, seen by the link", EINVAL, ENOENT, 0, 0, false, false, ENOENT, "flag link",
       "flag link"},
      {"source not removed", EINVAL, 0, EACCES, 0, false, false, EACCES, "flag link drop",
       "flag link drop"},
      {"taken, seen by the placeholder", EINVAL, EIO, 0, EEXIST, false, false, EEXIST,
       "flag link placeholder", "flag link placeholder"},
      {"refused by every way: the last one's reason", EINVAL, EIO, 0, EACCES, false, false, EACCES,
       "flag link placeholder", "flag link placeholder"},
      {"read-only share without links", EINVAL, EIO, 0, EROFS, false, false, EROFS,
       "flag link placeholder", "flag link placeholder"},
      {"sticky folder: no hard link", EPERM, 0, 0, EPERM, false, true, EPERM, "flag placeholder",
       "flag placeholder"},
      {"sticky folder, no flag", EINVAL, 0, 0, 0, false, true, 0, "flag placeholder",
       "placeholder"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.label);
    // A new memory for each row; it then lives through three renames, which is what the row is
    // about.
    RenameMemory memory;
    ScriptedWays ways;
    ways.flag = c.flag, ways.link = c.link, ways.drop = c.drop, ways.placeholder = c.placeholder;
    ways.folder_source = c.folder_source, ways.owners_only = c.owners_only;
    EXPECT_EQ(RenameNoReplaceBy(ways, memory), c.result);
    EXPECT_EQ(ways.tried, c.first);
    ways.tried.clear();
    // The result is left aside: the scripted answers are the same as before, and only the choice
    // of ways is of interest.
    RenameNoReplaceBy(ways, memory);
    EXPECT_EQ(ways.tried, c.second);
    // Another device has a memory of its own.
    ways.tried.clear();
    // Nothing is known of this device yet, so the full first list must come again. Were the memory
    // one for all devices, the sshfs row would show "link drop" here.
    ways.device = 8;
    RenameNoReplaceBy(ways, memory);
    EXPECT_EQ(ways.tried, c.first);
  }
}

TEST_F(PosixFileSystemTest, AFolderMadeAnewAfterAListingIsRenamedIn) {
  // Folders are held open between calls; one removed and made again under
  // its name must not leave the renames in the removed one.
  MakeFolder("d");
  MakeFile("d/a", "");
  Listing entries;
  // Makes the file system open the first "d", which it may go on holding after the folder is
  // removed below.
  ASSERT_TRUE(fs_->ListFolder(U("d/"), &entries));
  std::filesystem::remove_all(At("d"));
  MakeFolder("d");
  MakeFile("d/b", "new");
  // Done through the folder held from the listing, this would look for "b" in the removed one,
  // where it never was, and could not give kDone.
  EXPECT_EQ(fs_->RenameNoReplace(U("d/b"), U("d/c")), RenameResult::kDone);
  EXPECT_EQ(Describe("d/c"), "file:new");
}

// Below the folder a walk starts in, no link is ever followed, also where
// the chain of held folders, deeper than it keeps, must be opened anew from
// the top; the start itself may be reached through a link.
TEST_F(PosixFileSystemTest, TheWalkNeverLeavesItsTree) {
  // Two trees with matching names: real/l1/l2/... and out/l2/l3/.... The second starts at l2
  // because a link named l1 will later lead to "out" itself, so that start/l1/l2/f, if the link
  // were followed, would be out/l2/f. The files differ only in content, which shows later which
  // tree was touched.
  std::string deepest = "real", outside = "out";
  MakeFolder("real");
  MakeFolder("out");
  MakeLink("start", At("real"));
  // Seventy levels are more than the chain of held folders keeps, so the upper ones have to be
  // opened again by name, and that is the moment a swapped link could be met.
  for (int level = 1; level <= 70; ++level) {
    const std::string name = "/l" + std::to_string(level);
    deepest += name;
    MakeFolder(deepest);
    MakeFile(deepest + "/f", "inside");
    if (level > 1) {
      outside += name;
      MakeFolder(outside);
      MakeFile(outside + "/f", "outside");
    }
  }
  // Drops the four letters of "real", which gives start/l1/.../l70: the same folder reached
  // through the link.
  const std::string walked = "start" + deepest.substr(4);
  // Sets the boundary before the first listing. From here on, links are refused below "start/",
  // while "start" itself may be one.
  fs_->KeepWithin(U("start/"));
  Listing entries;
  ASSERT_TRUE(fs_->ListFolder(U(walked + "/"), &entries));
  ASSERT_EQ(entries.size(), 1u);
  // The first level below the start gives way to a link out of the tree.
  ASSERT_EQ(rename(At("real/l1").c_str(), At("real/aside").c_str()), 0);
  MakeLink("real/l1", At("out"));
  // The link is the last part of the first path and lies in the middle of the other two, where a
  // check of the last part alone would miss it.
  const struct {
    const char* folder;
    const char* entry;
  } cases[] = {{"start/l1/", "f"}, {"start/l1/l2/", "f"}, {"start/l1/l2/l3/", "f"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.folder);
    EXPECT_FALSE(fs_->ListFolder(U(c.folder), &entries));
    EXPECT_EQ(U8(FailureText(fs_->LastFailure())), "symbolischer Link");
    // With the link followed, l2/f and l3/f would be found and renamed outside the tree. The
    // answer must be kFailed and not kSourceGone, since the file is refused and not missing.
    EXPECT_EQ(fs_->RenameNoReplace(U(std::string(c.folder) + c.entry),
                                   U(std::string(c.folder) + "renamed")),
              RenameResult::kFailed);
  }
  EXPECT_EQ(Describe("out/l2/f"), "file:outside");
  EXPECT_EQ(Describe("out/l2/l3/f"), "file:outside");
  // The start itself, through its link, as before.
  EXPECT_TRUE(fs_->ListFolder(U("start/"), &entries));
  // An empty name lifts the boundary. The listing refused above now succeeds through the same
  // link, which shows that the boundary was the reason for the refusal and not a mistake in how
  // the trees were built.
  fs_->KeepWithin(String());
  EXPECT_TRUE(fs_->ListFolder(U("start/l1/l2/"), &entries));
}

TEST_F(PosixFileSystemTest, RenameMovesToAFreeName) {
  for (const Renamer& renamer : kRenamers) {
    SCOPED_TRACE(renamer.label);
    MakeFile("from", "mine");
    MakeLink("link", "from");

    EXPECT_TRUE(renamer.rename(*fs_, At("from"), At("to")));
    // By now the file the link names has moved away, so the link dangles. A rename that went
    // through the link would find no source.
    EXPECT_TRUE(renamer.rename(*fs_, At("link"), At("moved link")));
    EXPECT_EQ(Describe("from"), "missing");
    EXPECT_EQ(Describe("to"), "file:mine");
    EXPECT_EQ(Describe("link"), "missing");
    EXPECT_EQ(Describe("moved link"), "link:from");  // the link moved, not its target
    std::filesystem::remove_all(At("to"));
    std::filesystem::remove_all(At("moved link"));
  }
}

TEST_F(PosixFileSystemTest, FailedPlaceholderRenameLeavesNoPlaceholder) {
  // A placeholder is made at the new name before the rename itself can fail, so a failure has to
  // take it away again. A folder cannot be moved into itself, for which the system answers EINVAL;
  // its placeholder stands inside the source, at "from/to".
  const struct {
    const char* label;
    std::function<void(PosixFileSystemTest*)> make_source;
    int failure;
    const char* to = "to";
  } kCases[] = {
      {"missing source", [](PosixFileSystemTest*) {}, ENOENT},
      // A folder is reserved by an empty folder, which goes again too.
      {"folder into itself", [](PosixFileSystemTest* t) { t->MakeFolder("from"); }, EINVAL,
       "from/to"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.label);
    c.make_source(this);
    // Taken after the source is made, so that the source counts as present and only a leftover
    // would make the sets differ.
    const std::set<std::string> before = Names();
    EXPECT_EQ(RenameByPlaceholderAt(AT_FDCWD, At("from").c_str(), AT_FDCWD, At(c.to).c_str()),
              c.failure);
    EXPECT_EQ(Names(), before);
    // Names does not look into subfolders, so a placeholder left at "from/to" would show only
    // here.
    EXPECT_EQ(Describe(c.to), "missing");
    std::filesystem::remove_all(At("from"));
  }
}

// What the placeholder way tells its notes, in order, and what it leaves
// when a note cannot be written.
struct NotesSeen : PlaceholderNotes {
  // The calls in order, with last name parts only, such as "making from to", so that the rows need
  // not know the test's folder.
  std::vector<std::string> said;
  String identity;
  bool refuse_making = false, refuse_made = false;
  // Runs inside Made, the one moment at which the placeholder is known to stand on the disk and
  // can be looked at.
  std::function<void()> on_made;
  bool Making(const String& from, const String& to) override {
    // Keeps what follows the last slash. Without a slash rfind gives npos, which plus 1 wraps to 0
    // and keeps the whole name.
    said.push_back("making " + U8(from.substr(from.rfind(u'/') + 1)) + " " +
                   U8(to.substr(to.rfind(u'/') + 1)));
    return !refuse_making;
  }
  bool Made(const String& to, const String& id) override {
    said.push_back("made " + U8(to.substr(to.rfind(u'/') + 1)));
    // Stored before on_made runs, because that hook compares it with the disk. When a folder is
    // renamed there are two placeholders, and this ends up as the identity of the second.
    identity = id;
    if (on_made) on_made();
    return !refuse_made;
  }
  void Gone(const String& to) override {
    said.push_back("gone " + U8(to.substr(to.rfind(u'/') + 1)));
  }
};

TEST_F(PosixFileSystemTest, ThePlaceholderWayNotesEachPlaceholderItMakes) {
  // A note that cannot be written stops the rename with EIO. Refused at "making", nothing was
  // created, so neither "made" nor "gone" follows. Refused at "made", the placeholder already
  // exists and has to be removed, hence the "gone". Each "made" in a row is thus answered by a
  // "gone".
  const struct {
    const char* label;
    bool folder, refuse_making, refuse_made;
    int failure;
    std::vector<std::string> said;
  } kCases[] = {
      {"file", false, false, false, 0, {"making from to", "made to", "gone to"}},
      // The file's placeholder goes again when the rename tells of a folder.
      {"folder",
       true,
       false,
       false,
       0,
       {"making from to", "made to", "gone to", "making from to", "made to", "gone to"}},
      {"making not noted", false, true, false, EIO, {"making from to"}},
      {"made not noted", false, false, true, EIO, {"making from to", "made to", "gone to"}},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.label);
    if (c.folder)
      MakeFolder("from");
    else
      MakeFile("from", "mine");
    NotesSeen notes;
    notes.refuse_making = c.refuse_making;
    notes.refuse_made = c.refuse_made;
    // While the placeholder stands, it is what the identity names: empty,
    // without permission bits.
    notes.on_made = [&] {
      struct stat st;
      ASSERT_EQ(lstat(At("to").c_str(), &st), 0);
      // The identity is built from device and inode number. For a folder this runs twice, once for
      // the placeholder file and once for the placeholder folder.
      EXPECT_EQ(notes.identity, PlaceholderIdentity(st.st_dev, st.st_ino));
      EXPECT_EQ(st.st_mode & 07777, 0u);
    };
    const String from = U("from"), to = U("to");
    const PlaceholderTell tell{&notes, from, to};
    EXPECT_EQ(
        RenameByPlaceholderAt(AT_FDCWD, At("from").c_str(), AT_FDCWD, At("to").c_str(), &tell),
        c.failure);
    EXPECT_EQ(notes.said, c.said);
    // After success the old name is gone, after failure the new name holds no placeholder. The
    // call below then tries the name that does hold something. In the row refused at "making" the
    // identity is still empty, so the mark decides, and "from" has content and permission bits and
    // stays.
    EXPECT_EQ(Describe(c.failure == 0 ? "from" : "to"), "missing");
    // Once renamed over, the name holds no placeholder of that identity.
    EXPECT_FALSE(fs_->RemovePlaceholder(c.failure == 0 ? to : from, notes.identity));
    std::filesystem::remove_all(At("from"));
    std::filesystem::remove_all(At("to"));
  }
}

TEST_F(PosixFileSystemTest, OnlyAPlaceholderThatIsStillOursIsRemoved) {
  // With an identity, the name must hold that very file or folder and it must be empty; permission
  // bits do not matter, as the 0644 row shows. Without one, only the mark is left to go by, empty
  // and without permission bits, so an empty file of mode 0600 is taken for the user's and stays.
  // A link is not removed even when the identity is its own.
  const struct {
    const char* label;
    std::function<void(PosixFileSystemTest*)> make;
    bool by_identity;  // else with no identity: by the placeholder's mark
    bool removed;
  } kCases[] = {
      {"empty file of that identity", [](PosixFileSystemTest* t) { t->MakeFile("p", "", 0644); },
       true, true},
      {"written to since", [](PosixFileSystemTest* t) { t->MakeFile("p", "x", 0); }, true, false},
      {"empty file without bits", [](PosixFileSystemTest* t) { t->MakeFile("p", "", 0); }, false,
       true},
      {"the user's empty file", [](PosixFileSystemTest* t) { t->MakeFile("p", "", 0600); }, false,
       false},
      {"empty folder without bits",
       [](PosixFileSystemTest* t) {
         t->MakeFolder("p");
         chmod(t->At("p").c_str(), 0);
       },
       false, true},
      {"folder that holds a file",
       [](PosixFileSystemTest* t) {
         t->MakeFolder("p");
         t->MakeFile("p/f", "x");
       },
       true, false},
      {"link", [](PosixFileSystemTest* t) { t->MakeLink("p", "nowhere"); }, true, false},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.label);
    c.make(this);
    struct stat st;
    ASSERT_EQ(lstat(At("p").c_str(), &st), 0);
    const String identity = c.by_identity ? PlaceholderIdentity(st.st_dev, st.st_ino) : String();
    // The next inode number names some other file, so this must fail in every row, also in those
    // removed a line later. It has to come first, while "p" still exists.
    EXPECT_FALSE(fs_->RemovePlaceholder(U("p"), PlaceholderIdentity(st.st_dev, st.st_ino + 1)));
    EXPECT_EQ(fs_->RemovePlaceholder(U("p"), identity), c.removed);
    EXPECT_EQ(Describe("p") == "missing", c.removed);
    std::filesystem::remove_all(At("p"));
  }
}

TEST_F(PosixFileSystemTest, AFolderIsRenamedWithItsContentButNeverOntoATakenName) {
  // The empty folder is the telling row: a plain rename puts a folder over an empty one without
  // any error, so only a rename that refuses taken names passes it.
  const struct {
    const char* label;
    std::function<void(PosixFileSystemTest*)> make_target;  // null: the name is free
  } kTargets[] = {
      {"free name", nullptr},
      {"file", [](PosixFileSystemTest* t) { t->MakeFile("to", "taken"); }},
      {"empty folder", [](PosixFileSystemTest* t) { t->MakeFolder("to"); }},
      {"dangling link", [](PosixFileSystemTest* t) { t->MakeLink("to", "nowhere"); }},
  };
  for (const Renamer& renamer : kRenamers) {
    // Hard links are for files only; that way is never taken for a folder.
    if (std::string(renamer.label) == "RenameByLink") continue;
    for (const auto& target : kTargets) {
      SCOPED_TRACE(std::string(renamer.label) + " onto a " + target.label);
      MakeFolder("from");
      MakeFile("from/inner", "mine");
      if (target.make_target) target.make_target(this);
      const std::string target_before = Describe("to");
      // A row without make_target leaves the name free, so the rename is expected to work exactly
      // when that function is null.
      EXPECT_EQ(renamer.rename(*fs_, At("from"), At("to")), !target.make_target);
      if (target.make_target) {
        EXPECT_EQ(Describe("from/inner"), "file:mine");
        EXPECT_EQ(Describe("to"), target_before);
      } else {
        EXPECT_EQ(Describe("from"), "missing");
        EXPECT_EQ(Describe("to/inner"), "file:mine");
      }
      std::filesystem::remove_all(At("from"));
      std::filesystem::remove_all(At("to"));
    }
  }
}

TEST_F(PosixFileSystemTest, PermissionBitsSurviveRenameAndAttributeWrites) {
  // The listed modes with the owner's write bit count as writable, even 0200, which cannot be
  // read; those without it count as read-only. 04755 is there for the setuid bit, which an
  // incomplete copy of the mode would lose.
  const struct {
    mode_t mode;
    bool read_only;
  } kCases[] = {{0444, true},  {0400, true},  {0555, true},  {0644, false},
                {0200, false}, {0602, false}, {04755, false}};
  for (const Renamer& renamer : kRenamers) {
    for (const auto& c : kCases) {
      // The mode is shown in decimal in the trace: 0444 appears as 292.
      SCOPED_TRACE(std::string(renamer.label) + " mode " + std::to_string(c.mode));
      MakeFile("from", "x", c.mode);
      // The cleaning run's sequence: read, clear, rename, write back.
      const int32_t attributes = fs_->GetAttributes(U("from"));
      EXPECT_EQ(attributes, c.read_only ? kAttrReadOnly : 0);
      fs_->SetAttributes(U("from"), 0);
      // Clearing read-only leaves even 0444 as it was. Renaming needs write permission on the
      // folder, not on the file, so the bits need not be touched.
      EXPECT_EQ(Mode("from"), c.mode);
      ASSERT_TRUE(renamer.rename(*fs_, At("from"), At("to")));
      // Writing read-only back must not change the bits either: a file that came with 0400 leaves
      // with 0400, whichever way renamed it.
      fs_->SetAttributes(U("to"), attributes);
      EXPECT_EQ(Mode("to"), c.mode);
      std::filesystem::remove(At("to"));
    }
  }
}

// The names of a folder are decoded one after the other into the blocks of
// one listing: each must come out whole, whatever the length and bytes of
// the names before it, and lead back to its file.
TEST_F(PosixFileSystemTest, NamesThatAreNotUtf8RoundTrip) {
  // A byte that is not part of valid UTF-8 becomes U+DC00 plus its value, so 0xFF is listed as
  // DCFF. In "\xc3(" the first byte asks for a continuation byte and "(" is none, so only 0xC3 is
  // escaped and "(" stays. The encoded surrogate ED A0 80 is not valid UTF-8 and is escaped byte
  // by byte into three units. The names of 255 bytes are the longest that common Linux file
  // systems take.
  const struct {
    std::string name;
    String listed;
  } kCases[] = {
      {"bad\xff\xc3(.txt", u"bad\xDCFF\xDCC3(.txt"},  // a stray byte and a broken sequence
      {"x", u"x"},
      {"caf\xc3\xa9", u"caf\u00E9"},
      {"\xf0\x9f\x98\x80.jpg", u"\xD83D\xDE00.jpg"},
      {"\xed\xa0\x80", u"\xDCED\xDCA0\xDC80"},  // an encoded surrogate
      {std::string(255, 'a'), String(255, u'a')},
      {std::string(254, 'b') + "\xe9", String(254, u'b') + u"\xDCE9"},
      {"0123456789abcde", u"0123456789abcde"},
  };
  // Enough names to fill several blocks of the listing.
  for (int i = 0; i < 300; ++i) MakeFile("n" + std::to_string(i) + std::string(i % 37, 'z'), "");
  // Each file holds its own name as content, so after a rename it can still be told which file it
  // was.
  for (const auto& c : kCases) MakeFile(c.name, c.name);

  const String folder = DecodeUtf8Escaped(root_) + u"/";
  Listing entries;
  ASSERT_TRUE(fs_->ListFolder(folder, &entries));
  // 300 filler files and eight cases make 308 entries; "." and ".." must not be among them.
  ASSERT_EQ(entries.size(), 300 + std::size(kCases));
  std::set<String> listed;
  for (const DirEntry& e : entries) listed.emplace(e.name);
  for (int i = 0; i < 300; ++i)
    EXPECT_EQ(listed.count(DecodeUtf8Escaped("n" + std::to_string(i) + std::string(i % 37, 'z'))),
              1u)
        << i;
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    ASSERT_EQ(listed.count(c.listed), 1u);
    EXPECT_TRUE(fs_->FileExists(folder + c.listed));
    // The listed name has to encode back to the exact bytes on the disk, or the file would not be
    // found. The way back from clean.txt then checks the same for a name that is created.
    ASSERT_EQ(fs_->RenameNoReplace(folder + c.listed, folder + u"clean.txt"), RenameResult::kDone);
    EXPECT_EQ(Describe("clean.txt"), "file:" + c.name);
    ASSERT_EQ(fs_->RenameNoReplace(folder + u"clean.txt", folder + c.listed), RenameResult::kDone);
    EXPECT_EQ(Describe(c.name), "file:" + c.name);
  }
}

TEST_F(PosixFileSystemTest, ListFolderAndExistenceTellFoldersFromFiles) {
  MakeFile("file", "x");
  MakeFolder("folder");
  MakeLink("link to file", "file");
  MakeLink("link to folder", "folder");
  MakeLink("dangling link", "nowhere");
  // A link takes the kind of what it leads to, so a link to a folder is both folder and link. A
  // dangling one counts as a file that exists: its name is taken, though nothing is behind it.
  const struct {
    const char* name;
    bool is_folder;
    bool is_link;
    bool file_exists;
    bool directory_exists;
  } kCases[] = {
      {"file", false, false, true, false},         {"folder", true, false, false, true},
      {"link to file", false, true, true, false},  {"link to folder", true, true, false, true},
      {"dangling link", false, true, true, false},
  };

  Listing entries;
  // ListFolder must empty the listing first. If this entry survived, the count below would be six
  // instead of five.
  entries.Add(u"stale");
  ASSERT_TRUE(fs_->ListFolder(DecodeUtf8Escaped(root_) + u"/", &entries));
  std::map<String, DirEntry> by_name;
  for (const DirEntry& entry : entries) by_name[String(entry.name)] = entry;
  EXPECT_EQ(by_name.size(), std::size(kCases));
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    const String name = DecodeUtf8Escaped(c.name);
    ASSERT_EQ(by_name.count(name), 1u);
    EXPECT_EQ(by_name[name].is_folder, c.is_folder);
    EXPECT_EQ(by_name[name].is_link, c.is_link);
    EXPECT_EQ(fs_->FileExists(U(c.name)), c.file_exists);
    EXPECT_EQ(fs_->DirectoryExists(U(c.name)), c.directory_exists);
    // A slash at the end changes nothing: "folder/" is still a folder and "file/" is still none.
    EXPECT_EQ(fs_->DirectoryExists(U(c.name) + u"/"), c.directory_exists);
  }
  EXPECT_FALSE(fs_->FileExists(U("missing")));
  EXPECT_FALSE(fs_->ListFolder(U("missing"), &entries));
  // A failed listing leaves no entries of the earlier, successful one that a caller could mistake
  // for its result.
  EXPECT_TRUE(entries.empty());
}

TEST_F(PosixFileSystemTest, ExpandFileNameResolvesDotsWithoutTouchingTheDisk) {
  MakeFolder("work");
  const std::string work = At("work");
  // The current folder belongs to the whole process, so it is noted here and restored at the end
  // for the tests that follow.
  char previous[PATH_MAX];
  ASSERT_NE(getcwd(previous, sizeof previous), nullptr);
  ASSERT_EQ(chdir(work.c_str()), 0);

  // The work is done on the text alone, as "a" and "sub" do not exist. For "./a/../b/" the dot
  // goes, ".." takes "a" away, and the slash at the end stays: work + "/b/". Double slashes become
  // one, ".." at the root stays at the root, and the characters of a pattern pass through
  // unchanged.
  const struct {
    const char* input;
    std::string expected;
  } kCases[] = {
      {"a/b", work + "/a/b"},
      {"./a/../b/", work + "/b/"},
      {"*.txt", work + "/*.txt"},
      {"sub/?x[ab]*.*", work + "/sub/?x[ab]*.*"},
      {"../x", root_ + "/x"},
      {"a/.", work + "/a"},
      {".", work},
      {"/x/./y/../z", "/x/z"},
      {"//a//b//", "/a/b/"},
      {"/../..", "/"},
      {"/", "/"},
      {"a\xff", work + "/a\xff"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.input);
    String absolute = u"stale";
    EXPECT_TRUE(fs_->ExpandFileName(DecodeUtf8Escaped(c.input), &absolute));
    EXPECT_EQ(EncodeUtf8Escaped(absolute), c.expected);
  }
  String absolute = u"stale";
  // An empty name is a failure and not the current folder, and the old value of the output is
  // cleared.
  EXPECT_FALSE(fs_->ExpandFileName(u"", &absolute));
  EXPECT_TRUE(absolute.empty());

  EXPECT_EQ(EncodeUtf8Escaped(fs_->CurrentDir()), work);
  ASSERT_EQ(chdir("/"), 0);
  // The root is the one folder whose name ends in a slash; "work" above comes back without one.
  EXPECT_EQ(fs_->CurrentDir(), u"/");
  ASSERT_EQ(chdir(previous), 0);
}

TEST_F(PosixFileSystemTest, WriteFileAtomicReplacesContentAndKeepsTheMode) {
  MakeFile("log", "old content", 0640);
  // Starts with a failure in it, so the check below proves that success resets it.
  Failure error{Fault::kOther};
  ASSERT_TRUE(fs_->WriteFileAtomic(U("log"), "new", &error));
  EXPECT_EQ(error.code, Fault::kNone);
  EXPECT_EQ(Describe("log"), "file:new");
  EXPECT_EQ(Mode("log"), 0640u);

  // With this umask a new file gets 0666 without the bits of 027, which is 0640. The mask applies
  // to the whole process and is put back right after the write.
  const mode_t mask = umask(027);
  ASSERT_TRUE(fs_->WriteFileAtomic(U("fresh"), "", &error));
  umask(mask);
  EXPECT_EQ(Describe("fresh"), "file:");
  EXPECT_EQ(Mode("fresh"), 0640u);
  // Just the two targets remain, so whatever the writes used on the way is gone.
  EXPECT_EQ(Names(), (std::set<std::string>{"log", "fresh"}));
}

TEST_F(PosixFileSystemTest, WriteFileAtomicFailureLeavesNoTrace) {
  MakeFolder("folder");
  MakeFile("folder/keep", "k");
  // The first target has no folder to be written in; the second is itself a folder, which a file
  // cannot replace. The first can fail at the start, the second as late as the final step, when
  // the new content may already lie in a file beside it.
  const char* kTargets[] = {"missing/log", "folder"};
  for (const char* target : kTargets) {
    SCOPED_TRACE(target);
    const std::set<std::string> before = Names();
    Failure error;
    EXPECT_FALSE(fs_->WriteFileAtomic(U(target), "new", &error));
    EXPECT_NE(error.code, Fault::kNone);
    EXPECT_EQ(Names(), before);
    EXPECT_EQ(Describe("folder"), "folder");
    EXPECT_EQ(Describe("folder/keep"), "file:k");
  }
}

TEST_F(PosixFileSystemTest, ReadFileStopsAtTheLimit) {
  MakeFile("data", "abcdef");
  // Reaching the limit is no error: with a limit of 3 the call succeeds with "abc", and nothing
  // tells the caller that more follows. One that must have the whole file has to allow for that.
  const struct {
    size_t limit;
    std::string expected;
  } kCases[] = {{0, ""}, {3, "abc"}, {6, "abcdef"}, {100, "abcdef"}};
  for (const auto& c : kCases) {
    std::string bytes = "stale";
    Failure error{Fault::kOther};
    EXPECT_TRUE(fs_->ReadFile(U("data"), c.limit, &bytes, &error));
    EXPECT_EQ(bytes, c.expected);
    EXPECT_EQ(error.code, Fault::kNone);
  }
  std::string bytes = "stale";
  Failure error;
  EXPECT_FALSE(fs_->ReadFile(U("missing"), 10, &bytes, &error));
  EXPECT_TRUE(bytes.empty());
  EXPECT_NE(error.code, Fault::kNone);
}

TEST_F(PosixFileSystemTest, ReadFileRangeGivesTheBytesThereAre) {
  MakeFile("data", "abcdef");
  // A range that runs past the end gives what is there, and one that starts at or beyond it gives
  // nothing, both as success. Offset 2 with SIZE_MAX has to give "cdef", so the end must not be
  // computed by an addition that overflows. A negative offset is a failure; the "x" in that row is
  // not compared with the bytes.
  const struct {
    int64_t offset;
    size_t length;
    std::string expected;
  } kCases[] = {{0, 0, ""},    {0, 2, "ab"}, {2, 2, "cd"},         {4, 100, "ef"},
                {5, 1, "f"},   {6, 4, ""},   {1000, 4, ""},        {0, SIZE_MAX, "abcdef"},
                {3, 3, "def"}, {-1, 2, "x"}, {2, SIZE_MAX, "cdef"}};
  for (const auto& c : kCases) {
    std::string bytes = "stale";
    Failure error{Fault::kOther};
    const bool ok = fs_->ReadFileRange(U("data"), c.offset, c.length, &bytes, &error);
    EXPECT_EQ(ok, c.offset >= 0) << c.offset;
    EXPECT_EQ(bytes, ok ? c.expected : "") << c.offset << " " << c.length;
    EXPECT_EQ(error.code == Fault::kNone, ok) << c.offset;
  }
  // /dev/zero can be opened and read without end, but it is no regular file and must be refused
  // like a missing one, with the output emptied.
  for (const char* name : {"missing", "/dev/zero"}) {
    std::string bytes = "stale";
    Failure error;
    EXPECT_FALSE(fs_->ReadFileRange(name[0] == '/' ? DecodeUtf8Escaped(name) : U(name), 0, 10,
                                    &bytes, &error))
        << name;
    EXPECT_TRUE(bytes.empty()) << name;
    EXPECT_NE(error.code, Fault::kNone) << name;
  }
}

TEST_F(PosixFileSystemTest, OddFilesAreRefusedWithoutWaiting) {
  // Nothing writes to the FIFO: a blocking open would wait for ever.
  ASSERT_EQ(mkfifo(At("fifo").c_str(), 0644), 0);
  MakeFolder("folder");
  MakeFile("file", "x");
  const struct {
    std::string name;
    // A missing name counts as acceptable, since a file can still be made there.
    bool regular_or_missing;
  } kCases[] = {{"fifo", false}, {"folder", false}, {"file", true}, {"missing", true}};
  for (const auto& c : kCases) {
    EXPECT_EQ(fs_->IsRegularFileOrMissing(U(c.name)), c.regular_or_missing) << c.name;
    if (c.regular_or_missing) continue;
    std::string bytes;
    Failure error;
    EXPECT_FALSE(fs_->ReadFile(U(c.name), 10, &bytes, &error)) << c.name;
    EXPECT_NE(error.code, Fault::kNone) << c.name;
    for (AppendMode mode : {AppendMode::kNew, AppendMode::kEmpty, AppendMode::kKeep})
      EXPECT_EQ(fs_->OpenAppend(U(c.name), mode, &error), nullptr) << c.name;
  }
  std::string bytes;
  Failure error;
  // Ten bytes could be read from it at once; the refusal must come from the kind of file and not
  // from a failed read.
  EXPECT_FALSE(fs_->ReadFile(DecodeUtf8Escaped("/dev/zero"), 10, &bytes, &error));
}

TEST_F(PosixFileSystemTest, AppendFileModesAndReplace) {
  Failure error;
  MakeFile("log", "old", 0640);
  // kNew insists on a free name and leaves the existing log alone, as its content "old" in the
  // next steps shows.
  EXPECT_EQ(fs_->OpenAppend(U("log"), AppendMode::kNew, &error), nullptr) << "exists";
  auto kept = fs_->OpenAppend(U("log"), AppendMode::kKeep, &error);
  ASSERT_NE(kept, nullptr) << U8(FailureText(error));
  EXPECT_TRUE(kept->Append("+a"));
  EXPECT_TRUE(kept->Close());
  EXPECT_EQ(Describe("log"), "file:old+a");
  auto journal = fs_->OpenAppend(U("journal"), AppendMode::kNew, &error);
  ASSERT_NE(journal, nullptr) << U8(FailureText(error));
  EXPECT_TRUE(journal->Append("j1") && journal->Append("j2"));
  // Truncate empties the file and leaves it open, so "j3" starts at the beginning and is all that
  // remains of the three records.
  EXPECT_TRUE(journal->Truncate() && journal->Append("j3"));
  EXPECT_TRUE(journal->Close());
  // The first name receives, the second gives: the journal takes the log's 0640 before it takes
  // the log's place.
  fs_->TakeOwnerAndMode(U("journal"), U("log"));
  EXPECT_EQ(Mode("journal"), 0640u);
  MakeLink("link", At("log"));
  EXPECT_EQ(fs_->ResolveLink(U("link")), U("log"));
  EXPECT_EQ(fs_->ResolveLink(U("journal")), U("journal"));
  // The target is resolved first. Replacing "link" itself would put a file where the link was and
  // leave the log untouched; this way the link stays and the log behind it changes.
  EXPECT_TRUE(fs_->ReplaceFile(U("journal"), fs_->ResolveLink(U("link"))));
  EXPECT_EQ(Describe("log"), "file:j3");
  EXPECT_EQ(Describe("link"), "link:" + At("log"));
  EXPECT_EQ(Describe("journal"), "missing");
  EXPECT_FALSE(fs_->ReplaceFile(U("journal"), U("log")));
  EXPECT_EQ(Describe("log"), "file:j3");
}

// Records of varied length that together cross the room reserved ahead
// several times.
std::vector<std::string> JournalRecords(size_t count) {
  std::vector<std::string> records;
  // Lengths run from 101 to 3100 bytes with the newline. Record 0 has 101 bytes of which the last
  // is the newline; record 1 has 7919 % 3000 = 1919 more, so 2020. No record contains a zero byte,
  // which lets the tests recognise the unused room after the records.
  for (size_t i = 0; i < count; ++i)
    records.push_back(std::string(100 + (i * 7919) % 3000, static_cast<char>('a' + i % 26)) + "\n");
  return records;
}

std::string ReadAll(const std::string& path) {
  std::string bytes;
  Failure error;
  // Reads through a file system of its own, so nothing that the test's object keeps can colour the
  // result. A failed read comes back as an empty string.
  NewPosixFileSystem()->ReadFile(DecodeUtf8Escaped(path), SIZE_MAX, &bytes, &error);
  return bytes;
}

TEST_F(PosixFileSystemTest, NewAppendFileHoldsExactlyItsRecordsHoweverItEnds) {
  const std::vector<std::string> records = JournalRecords(2000);  // about 3 MB
  std::string all;
  for (const std::string& r : records) all += r;
  Failure error;
  {
    SCOPED_TRACE("closed");
    auto file = fs_->OpenAppend(U("closed"), AppendMode::kNew, &error);
    ASSERT_NE(file, nullptr) << U8(FailureText(error));
    for (const std::string& r : records) ASSERT_TRUE(file->Append(r));
    ASSERT_TRUE(file->Close());
    EXPECT_EQ(ReadAll(At("closed")), all);
  }
  {
    SCOPED_TRACE("given up without closing");
    auto file = fs_->OpenAppend(U("dropped"), AppendMode::kNew, &error);
    ASSERT_NE(file, nullptr) << U8(FailureText(error));
    for (const std::string& r : records) ASSERT_TRUE(file->Append(r));
    // Without Close, the destructor has to cut off the room reserved ahead, or zero bytes would
    // follow the records.
    file.reset();
    EXPECT_EQ(ReadAll(At("dropped")), all);
  }
  {
    SCOPED_TRACE("cut and written again");
    auto file = fs_->OpenAppend(U("cut"), AppendMode::kNew, &error);
    ASSERT_NE(file, nullptr) << U8(FailureText(error));
    for (const std::string& r : records) ASSERT_TRUE(file->Append(r));
    ASSERT_TRUE(file->Truncate() && file->Append("again\n") && file->Close());
    EXPECT_EQ(ReadAll(At("cut")), "again\n");
  }
  // A process killed at any record: every record appended before the kill is
  // in the file, followed by nothing but zero bytes.
  for (const size_t killed_at : {size_t{0}, size_t{1}, size_t{700}, records.size()}) {
    SCOPED_TRACE(killed_at);
    const std::string name = "killed" + std::to_string(killed_at);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    // The child must leave by SIGKILL or _exit. Returning from here would run the rest of the
    // tests a second time and let the child's TearDown remove the parent's folder. A failed append
    // exits with 1, which the parent tells from the expected signal.
    if (child == 0) {
      auto file = NewPosixFileSystem()->OpenAppend(U(name), AppendMode::kNew, &error);
      for (size_t i = 0; file && i < killed_at; ++i)
        if (!file->Append(records[i])) _exit(1);
      // No destructor runs after this, so the file keeps its reserved room just as a crash would
      // leave it.
      raise(SIGKILL);
      _exit(1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);
    std::string expected;
    for (size_t i = 0; i < killed_at; ++i) expected += records[i];
    const std::string bytes = ReadAll(At(name));
    ASSERT_GE(bytes.size(), expected.size());
    EXPECT_EQ(bytes.substr(0, expected.size()), expected);
    // The search starts right after the records and accepts both a file that ends there and one
    // padded with zero bytes.
    EXPECT_EQ(bytes.find_first_not_of('\0', expected.size()), std::string::npos);
  }
}

// A pending record reaches the file at once, as a killed process leaves it;
// it is kept once confirmed and gone once withdrawn or never confirmed.
TEST_F(PosixFileSystemTest, PendingRecordsInMappedAndWrittenFiles) {
  // A new file can blank a record in its middle, one opened with kKeep cannot. The name "written"
  // does not exist yet, so kKeep also has to create a missing file.
  for (const AppendMode mode : {AppendMode::kNew, AppendMode::kKeep}) {
    const std::string name = mode == AppendMode::kNew ? "mapped" : "written";
    SCOPED_TRACE(name);
    Failure error;
    auto file = fs_->OpenAppend(U(name), mode, &error);
    ASSERT_NE(file, nullptr) << U8(FailureText(error));
    const bool mapped = mode == AppendMode::kNew;
    // Stage gives each pending record a ticket, by which it is later confirmed or withdrawn.
    int64_t b = 0, x = 0, c = 0, e = 0;
    ASSERT_TRUE(file->Append("a\n") && file->Stage("bbbb\n", &b));
    // "a\n" and "bbbb\n" make 7 bytes. Only these are compared, because the mapped file may be
    // followed by zero bytes while it is open.
    EXPECT_EQ(ReadAll(At(name)).substr(0, 7), "a\nbbbb\n");
    ASSERT_TRUE(file->Stage("x\n", &x)) << "several pending records";
    EXPECT_EQ(file->CanBlank(), mapped);
    // With another behind it, a record is overwritten where the file can,
    // and stays where not; the last one is cut off.
    EXPECT_EQ(file->Withdraw(b, "    \n"), mapped);
    // The empty replacement means no overwriting: as the last record, "x\n" can be cut off in both
    // kinds of file.
    ASSERT_TRUE(file->Withdraw(x, {}));
    const std::string kept = mapped ? "a\n    \n" : "a\nbbbb\n";
    const std::string withdrawn = ReadAll(At(name));
    EXPECT_EQ(withdrawn.substr(0, 7), kept);
    EXPECT_EQ(withdrawn.find_first_not_of('\0', 7), std::string::npos);
    ASSERT_TRUE(file->Stage("c\n", &c));
    file->Confirm(c);
    // "e\n" is neither confirmed nor withdrawn, so Close must drop it, while the confirmed "c\n"
    // and the appended "d\n" before it stay.
    ASSERT_TRUE(file->Append("d\n") && file->Stage("e\n", &e));
    ASSERT_TRUE(file->Close());
    EXPECT_EQ(ReadAll(At(name)), kept + "c\nd\n");
  }
  // Killed with a record pending: it is in the file.
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    Failure error;
    auto file = NewPosixFileSystem()->OpenAppend(U("killed"), AppendMode::kNew, &error);
    int64_t ticket = 0;
    if (!file || !file->Append("a\n") || !file->Stage("b\n", &ticket)) _exit(1);
    raise(SIGKILL);
    _exit(1);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);
  EXPECT_EQ(ReadAll(At("killed")).substr(0, 4), "a\nb\n");
}

// One holder of a log's lock at a time; the lock file goes with the lock.
TEST_F(PosixFileSystemTest, LogLock) {
  // The lock lives as long as its FileLock object: resetting the pointer is how it is given back.
  std::unique_ptr<FileLock> first, second;
  Failure reason;
  EXPECT_EQ(fs_->LockLog(U("x.log"), &first, &reason), LockResult::kLocked);
  EXPECT_EQ(Describe("x.log.lock"), "file:");
  // The second attempt comes from the same process and even the same object, so the lock has to
  // hold within one process as well; a lock that only keeps other processes out would let this
  // through.
  EXPECT_EQ(fs_->LockLog(U("x.log"), &second, &reason), LockResult::kBusy);
  EXPECT_EQ(second, nullptr);
  first.reset();
  EXPECT_EQ(Describe("x.log.lock"), "missing");
  EXPECT_EQ(fs_->LockLog(U("x.log"), &second, &reason), LockResult::kLocked);
  second.reset();
  // A process that dies lets go of the lock, however it dies.
  first.reset();
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    std::unique_ptr<FileLock> held;
    Failure why;
    if (NewPosixFileSystem()->LockLog(DecodeUtf8Escaped(At("x.log")), &held, &why) !=
        LockResult::kLocked)
      _exit(1);
    raise(SIGKILL);
    _exit(1);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFSIGNALED(status));
  // The system releases the lock of a dead process, but nobody is left to remove the file. A lock
  // file on the disk is therefore no proof of a holder, and the next line must succeed in spite of
  // it.
  EXPECT_EQ(Describe("x.log.lock"), "file:") << "left behind";
  EXPECT_EQ(fs_->LockLog(U("x.log"), &first, &reason), LockResult::kLocked);
}

// A lock file that cannot be made is no lock: never the log locked instead,
// never a link followed, and the place is left as it was.
TEST_F(PosixFileSystemTest, LogLockRefusedWhereNoLockFileCanBeMade) {
  // 251 letters and ".log" make 255 bytes, the usual limit for a name, so the log itself can
  // exist. With ".lock" added it would be 260, so its lock file cannot.
  const std::string longest = std::string(251, 'y') + ".log";
  const struct {
    const char* label;
    std::string log;
    std::function<void(PosixFileSystemTest*)> set_up;
    std::u16string reason;
  } cases[] = {
      {"folder", "x.log", [](PosixFileSystemTest* t) { t->MakeFolder("x.log.lock"); },
       u"ist ein Ordner"},
      {"link to a file", "x.log",
       [](PosixFileSystemTest* t) {
         t->MakeFile("target", "mine");
         t->MakeLink("x.log.lock", t->At("target"));
       },
       u"ist ein symbolischer Link"},
      {"link to nothing", "x.log",
       [](PosixFileSystemTest* t) { t->MakeLink("x.log.lock", t->At("planted")); },
       u"ist ein symbolischer Link"},
      {"FIFO", "x.log",
       [](PosixFileSystemTest* t) { ASSERT_EQ(mkfifo(t->At("x.log.lock").c_str(), 0644), 0); },
       u"ist keine gewöhnliche Datei"},
      {"name too long, log there", longest,
       [&](PosixFileSystemTest* t) { t->MakeFile(longest, "log"); }, u"Name zu lang"},
      {"missing folder", "missing/x.log", [](PosixFileSystemTest*) {}, u"nicht gefunden"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    // Each case begins with an empty folder at the same path, since most of them use the same lock
    // name.
    std::filesystem::remove_all(root_);
    std::filesystem::create_directory(root_);
    c.set_up(this);
    const std::set<std::string> before = Names();
    const std::string lock_before = Describe(c.log + ".lock");
    std::unique_ptr<FileLock> lock;
    Failure reason;
    EXPECT_EQ(fs_->LockLog(U(c.log), &lock, &reason), LockResult::kUnavailable);
    EXPECT_EQ(lock, nullptr);
    EXPECT_EQ(U8(FailureText(reason)), U8(c.reason));
    EXPECT_EQ(Names(), before);
    EXPECT_EQ(Describe(c.log + ".lock"), lock_before);
    // Opening the lock file for creation through the dangling link would have made this file.
    EXPECT_EQ(Describe("planted"), "missing");
  }
  // A folder this process may not write to (root may write anywhere).
  if (geteuid() != 0) {
    MakeFolder("ro");
    ASSERT_EQ(chmod(At("ro").c_str(), 0555), 0);
    std::unique_ptr<FileLock> lock;
    Failure reason;
    EXPECT_EQ(fs_->LockLog(U("ro/x.log"), &lock, &reason), LockResult::kUnavailable);
    EXPECT_EQ(U8(FailureText(reason)), "Zugriff verweigert");
    chmod(At("ro").c_str(), 0755);
  }
}

size_t ThreadsOfThisProcess() {
  size_t n = 0;
  // Linux lists one entry per thread of the process in this folder.
  for ([[maybe_unused]] const auto& task : std::filesystem::directory_iterator("/proc/self/task"))
    ++n;
  return n;
}

// The threads once `expected` are left: a joined thread may still be listed
// for a moment while the system takes it away. Gives up after two seconds.
size_t ThreadsAfterJoin(size_t expected) {
  size_t n = ThreadsOfThisProcess();
  for (int i = 0; i < 400 && n != expected; ++i) {
    usleep(5 * 1000);
    n = ThreadsOfThisProcess();
  }
  // After the wait runs out the last count is returned as it is, so the caller's comparison fails
  // and shows the number.
  return n;
}

// Atomic because the handler may run on another thread than the one that reads the value.
std::atomic<pthread_t> g_signalled_thread;
void NoteSignalledThread(int) { g_signalled_thread = pthread_self(); }

// A long new file is flushed to the disk by a helper thread that starts only
// when there is a megabyte to flush, ends with the file, and never takes a
// signal meant for the program.
TEST_F(PosixFileSystemTest, NewAppendFileFlushesOnAHelperThreadThatLeavesSignalsAlone) {
  const std::vector<std::string> records = JournalRecords(2000);  // about 3 MB
  // The count is compared with this start value and not with 1, as the test program may have
  // threads of its own.
  const size_t threads = ThreadsOfThisProcess();
  Failure error;
  std::string all;
  for (const bool close : {true, false}) {
    SCOPED_TRACE(close ? "closed" : "given up without closing");
    const std::string name = close ? "closed" : "dropped";
    auto file = fs_->OpenAppend(U(name), AppendMode::kNew, &error);
    ASSERT_NE(file, nullptr) << U8(FailureText(error));
    all.clear();
    size_t i = 0;
    // Stops at the first record that reaches 512 KiB. A record adds at most 3100 bytes, so the
    // total stays well below the megabyte at which the helper starts.
    for (; all.size() < (size_t{1} << 19); ++i) {
      ASSERT_TRUE(file->Append(records[i]));
      all += records[i];
    }
    EXPECT_EQ(ThreadsOfThisProcess(), threads) << "a thread for half a megabyte";
    for (; i < records.size(); ++i) {
      ASSERT_TRUE(file->Append(records[i]));
      all += records[i];
    }
    EXPECT_EQ(ThreadsOfThisProcess(), threads + 1) << "no helper for three megabytes";
    if (close) {
      // Held back by this thread, the signal must wait for it, not go to
      // the helper.
      struct sigaction action = {}, old = {};
      // The steps depend on their order. The handler comes first, then the signal is blocked here,
      // sent to the process as a whole, and given time to reach another thread that does not block
      // it. A helper that had left it unblocked would run the handler and be recorded.
      action.sa_handler = NoteSignalledThread;
      sigemptyset(&action.sa_mask);
      ASSERT_EQ(sigaction(SIGUSR1, &action, &old), 0);
      sigset_t usr1;
      sigemptyset(&usr1);
      sigaddset(&usr1, SIGUSR1);
      g_signalled_thread = pthread_t{};
      pthread_sigmask(SIG_BLOCK, &usr1, nullptr);
      kill(getpid(), SIGUSR1);
      usleep(50 * 1000);  // time for a helper to take it, if it would
      // A pending signal is delivered before this call returns, so the handler has run by the next
      // line. Restoring the old action first would let the default one for SIGUSR1 end the
      // process.
      pthread_sigmask(SIG_UNBLOCK, &usr1, nullptr);
      sigaction(SIGUSR1, &old, nullptr);
      EXPECT_TRUE(pthread_equal(g_signalled_thread.load(), pthread_self()));
      EXPECT_TRUE(file->Close());
    } else {
      // The destructor has to end the helper too, not only Close.
      file.reset();
    }
    EXPECT_EQ(ThreadsAfterJoin(threads), threads);
    EXPECT_EQ(ReadAll(At(name)), all);
  }
}

// A file system that fills up while records are appended: the append that
// does not fit fails (never a fault that kills the process), and what was
// appended before stays, with nothing after it.
TEST_F(PosixFileSystemTest, NewAppendFileOnAFullDiskKeepsWhatWasAppended) {
  MakeFolder("small");
  // Room for the first chunk reserved ahead, not for the second.
  if (mount("fnclean-test", At("small").c_str(), "tmpfs", 0, "size=1536k") != 0)
    GTEST_SKIP() << "cannot mount a tmpfs here: " << std::strerror(errno);
  // Declared before the file, so it is destroyed after it, and before TearDown walks the folder.
  // MNT_DETACH takes the mount away even while a folder on it is still held open.
  struct Unmount {
    std::string path;
    ~Unmount() { umount2(path.c_str(), MNT_DETACH); }
  } unmount{At("small")};
  // Over six megabytes in all, four times what the tmpfs holds, so an append is bound to fail.
  const std::vector<std::string> records = JournalRecords(4000);
  Failure error;
  auto file = fs_->OpenAppend(U("small/journal"), AppendMode::kNew, &error);
  ASSERT_NE(file, nullptr) << U8(FailureText(error));
  std::string appended;
  // Stays at the number of records if no append fails, which the check after the loop reports.
  size_t failed_at = records.size();
  for (size_t i = 0; i < records.size(); ++i) {
    if (!file->Append(records[i])) {
      failed_at = i;
      break;
    }
    appended += records[i];
  }
  EXPECT_LT(failed_at, records.size()) << "the disk never filled";
  EXPECT_GT(appended.size(), size_t{1} << 20) << "the room reserved ahead was never used";
  file->Close();
  // A record that failed may have left a part of itself; never less.
  const std::string bytes = ReadAll(At("small/journal"));
  ASSERT_GE(bytes.size(), appended.size());
  EXPECT_EQ(bytes.substr(0, appended.size()), appended);
  // The reserved room that was not used must be cut off on a full disk as well.
  EXPECT_EQ(bytes.find('\0'), std::string::npos);
}

TEST_F(PosixFileSystemTest, SizesOfFilesAndDrives) {
  MakeFile("data", "abcdef");
  EXPECT_EQ(fs_->FileSize(U("data")), 6);
  EXPECT_EQ(fs_->FileSize(U("missing")), -1);
  EXPECT_TRUE(fs_->DeleteFile(U("data")));
  EXPECT_FALSE(fs_->DeleteFile(U("data")));

  const int64_t drive = fs_->DiskSize(DecodeUtf8Escaped(root_));
  EXPECT_GT(drive, 0);
  // For a path that does not exist yet, the size is that of the drive it would be on, so a log's
  // drive can be asked about before the log is made.
  EXPECT_EQ(fs_->DiskSize(U("not/there/yet.log")), drive);
  EXPECT_GT(fs_->DiskSize(u""), 0);
}

// The count of one kind of call in the counts the latency file system
// writes ({"create": 3, "getattr": 12, ...}); 0 when it made none.
int CallsOf(const std::string& counts, const std::string& call) {
  // The opening quote is part of the search, so "link" does not match inside "unlink" or
  // "symlink". The number starts after the name, two quotes, a colon and a blank: for "create"
  // that is 6 + 4 = 10 characters on, and atoi stops at the comma behind it.
  const size_t at = counts.find("\"" + call + "\": ");
  return at == std::string::npos ? 0 : std::atoi(counts.c_str() + at + call.size() + 4);
}

// A share without RENAME_NOREPLACE and without hard links, as SMB is, made
// by bench/latency_fs.py: every rename goes the placeholder way, folders and
// links included, a taken name stays untouched, nothing is left behind, and
// once the share has refused, it is not asked again.
TEST_F(PosixFileSystemTest, RenamesOnAShareWithoutNoReplaceOrHardLinks) {
  const std::string script = FNCLEAN_TEST_DATA "../../bench/latency_fs.py";
  if (access("/dev/fuse", R_OK | W_OK) != 0) GTEST_SKIP() << "no FUSE (/dev/fuse)";
  if (std::system("/usr/bin/python3 -c 'import fuse' 2>/dev/null") != 0)
    GTEST_SKIP() << "no python3-fuse for /usr/bin/python3";
  MakeFolder("backing");
  MakeFolder("share");
  const std::string command = "/usr/bin/python3 '" + script + "' '" + At("backing") + "' '" +
                              At("share") + "' --no-links --delay-ms 0 --counts '" +
                              At("counts.json") + "'";
  // The command must come back with the share already mounted, as the next lines use it at once.
  ASSERT_EQ(std::system(command.c_str()), 0) << command;
  // Runs on every way out of the test, before TearDown, which must not find the share still
  // mounted. The file system object is replaced first because a plain unmount is refused while
  // folders on the share are open. The old counts file is removed so that its return signals the
  // last write; the wait for it ends after ten seconds at most.
  struct Unmount {
    std::string path, counts;
    std::unique_ptr<FileSystem>* fs;
    ~Unmount() {
      *fs = NewPosixFileSystem();  // lets go of the folders it holds there
      // The file system writes its counts once more as it goes, after the
      // unmount has returned; the test's folder is removed only after that.
      unlink(counts.c_str());
      if (umount2(path.c_str(), 0) != 0)
        std::system(("fusermount -u '" + path + "' 2>/dev/null").c_str());
      for (int wait = 0; wait < 1000 && access(counts.c_str(), F_OK) != 0; ++wait) usleep(10000);
    }
  } unmount{At("share"), At("counts.json"), &fs_};
  const auto counts = [this] {
    access(At("share/.latency-counts").c_str(), F_OK);  // writes the counts
    std::string bytes;
    Failure error;
    fs_->ReadFile(U("counts.json"), 1 << 16, &bytes, &error);
    return bytes;
  };

  EXPECT_TRUE(fs_->OnNetwork(U("share/")));
  // A path that does not exist yet is judged by the place where it would be.
  EXPECT_TRUE(fs_->OnNetwork(U("share/not/there/yet")));
  EXPECT_FALSE(fs_->OnNetwork(U("backing")));

  MakeFile("share/a", "a");
  MakeFile("share/c", "c");
  MakeFolder("share/dir");
  MakeFile("share/dir/inner", "inner");
  MakeLink("share/link", "a");
  // The cases run in order: "b" is taken because the first one moved "a" there, and "moved dir"
  // exists because of the third. "link" still says "a" afterwards, although that name is gone by
  // then.
  const struct {
    const char* from;
    const char* to;
    RenameResult result;
  } kCases[] = {
      {"a", "b", RenameResult::kDone},
      {"c", "b", RenameResult::kTaken},
      {"dir", "moved dir", RenameResult::kDone},  // tried as a file first
      {"moved dir", "c", RenameResult::kTaken},
      {"link", "moved link", RenameResult::kDone},
      {"gone", "new", RenameResult::kSourceGone},
  };
  for (const auto& c : kCases) {
    EXPECT_EQ(
        fs_->RenameNoReplace(U(std::string("share/") + c.from), U(std::string("share/") + c.to)),
        c.result)
        << c.from << " -> " << c.to;
  }
  EXPECT_EQ(Describe("share/b"), "file:a");
  EXPECT_EQ(Describe("share/c"), "file:c");
  EXPECT_EQ(Describe("share/moved dir/inner"), "file:inner");
  EXPECT_EQ(Describe("share/moved link"), "link:a");
  std::set<std::string> names;
  // Looks into the folder behind the share, so that a leftover would be seen without going through
  // the share's own listing.
  for (const auto& entry : std::filesystem::directory_iterator(At("backing"))) {
    const std::string name = entry.path().filename().string();
    // The file system's own: a replaced file whose release is still on its way.
    if (name.rfind(".fuse_hidden", 0) != 0) names.insert(name);
  }
  EXPECT_EQ(names, (std::set<std::string>{"b", "c", "moved dir", "moved link"}));

  // Refused once, never asked again: no hard link, no folder placeholder.
  const std::string before = counts();
  for (const char* name : {"b", "c"})
    EXPECT_EQ(fs_->RenameNoReplace(U(std::string("share/") + name),
                                   U(std::string("share/") + name + "2")),
              RenameResult::kDone);
  const std::string after = counts();
  // Both renames after the first round must do without trying a hard link. With one create and one
  // rename for each file, the two files account for the differences of 2 below, and an unchanged
  // mkdir count shows that no folder placeholder was made for them.
  EXPECT_EQ(CallsOf(after, "link"), CallsOf(before, "link"));
  EXPECT_EQ(CallsOf(after, "mkdir"), CallsOf(before, "mkdir"));
  EXPECT_EQ(CallsOf(after, "rename") - CallsOf(before, "rename"), 2);
  EXPECT_EQ(CallsOf(after, "create") - CallsOf(before, "create"), 2);
}

TEST_F(PosixFileSystemTest, AnsiTextIsUtf8OrWindows1252) {
  // Text that is valid UTF-8 throughout is read as such; otherwise all of it is read as
  // Windows-1252, not just the bad byte. In the last row 0x80 cannot begin a UTF-8 sequence, so
  // the valid E2 82 AC after it also becomes three characters and not one euro sign. The literals
  // are split before "e" because a hex escape would take that letter in as another digit.
  const struct {
    const char* bytes;
    String text;
  } kCases[] = {
      {"Gr\xc3\xb6\xc3\x9f"
       "e",
       u"Gr\u00f6\u00dfe"},  // UTF-8
      {"Gr\xf6\xdf"
       "e",
       u"Gr\u00f6\u00dfe"},                                 // Windows-1252
      {"\x80 \xe2\x82\xac", u"\u20ac \u00e2\u201a\u00ac"},  // one bad byte: all 1252
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.bytes);
    EXPECT_EQ(fs_->DecodeAnsi(c.bytes), c.text);
  }
}

}  // namespace
}  // namespace fnclean
