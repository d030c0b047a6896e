/*
 * Checks the Windows file system against the system itself: tests build files and folders with
 * direct Win32 calls, act through the object from NewFileSystem, and compare its answers with what
 * the system shows. The fixture gives each test a fresh folder, whose path must be in root_ before
 * a helper can build a path from it; tables whose rows would disturb one another call Reset
 * between them. Absolute path conversion, link detection and failure texts need no folder and run
 * without the fixture. One disabled test is the body of a child process: the last test starts it,
 * lets it kill itself and examines the file it leaves.
 */
#include "platform/win32/file_system_win32.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "platform/win32/append_file_win32.h"
#include "platform/win32/windows_support.h"
#include "win32_test_folder.h"

namespace fnclean::win32 {
namespace {

// U+1F600 GRINNING FACE as its surrogate pair.
constexpr char16_t kGrin[] = u"\xD83D\xDE00";

// A fresh folder under the system's temporary folder, removed with all its
// content when the test ends. Set-up and checks use the system directly, so
// that they do not depend on the code under test.
class Win32FileSystemTest : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = NewTestFolder(u"fnclean-test-");
    ASSERT_FALSE(root_.empty()) << ::GetLastError();
    // Path appends names directly to this delimiter, and TearDown takes it off again because
    // RemoveTree puts its own in front of every child.
    root_ += u'\\';
  }

  void TearDown() override { RemoveTree(root_.substr(0, root_.size() - 1)); }

  // An empty test folder again, for the next case of a table.
  void Reset() {
    // gtest still runs its own SetUp before and TearDown after the test, so the calls stay paired
    // and the last folder is removed too. root_ is assigned anew, so a path built before Reset
    // must not be used after it.
    TearDown();
    SetUp();
  }

  // Removes a tree of any depth: every call goes through the extended form.
  static void RemoveTree(const String& path) {
    // Behind this prefix the system resolves nothing, so the path must be absolute, with single
    // backslashes. In return, names ending in a blank or called CON can be deleted.
    const String full = u"\\\\?\\" + path;
    // Read before the next call overwrites them: DeleteFileW refuses a read-only file, so the
    // attributes have to be cleared, yet the old value is still needed to tell a file from a
    // folder.
    DWORD attributes = ::GetFileAttributesW(Wide(full));
    if (attributes == INVALID_FILE_ATTRIBUTES) return;
    ::SetFileAttributesW(Wide(full), FILE_ATTRIBUTE_NORMAL);
    if ((attributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
      ::DeleteFileW(Wide(full));
      return;
    }
    // Children go first, since RemoveDirectoryW removes only an empty folder.
    WIN32_FIND_DATAW data;
    HANDLE find = ::FindFirstFileW(Wide(full + u"\\*"), &data);
    if (find != INVALID_HANDLE_VALUE) {
      do {
        String name = FromWide(data.cFileName);
        // The search also reports the folder itself and its parent, which are not children to
        // remove.
        if (name != u"." && name != u"..") RemoveTree(path + u"\\" + name);
      } while (::FindNextFileW(find, &data));
      ::FindClose(find);
    }
    ::RemoveDirectoryW(Wide(full));
  }

  // Gives the plain form. Where a helper hands it straight to the system, the usual path rules
  // apply, so a test that needs a trailing blank or a device name on disk must add the extended
  // prefix itself.
  String Path(StringView name) const { return root_ + String(name); }

  // Replaces a file that is already there. A failed ASSERT returns from this helper only: the test
  // is marked as failed but runs on.
  void MakeFile(StringView name, const std::string& bytes) {
    ScopedHandle file(::CreateFileW(Wide(Path(name)), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                    FILE_ATTRIBUTE_NORMAL, nullptr));
    ASSERT_TRUE(file.Valid()) << U8(name) << ": " << ::GetLastError();
    DWORD written = 0;
    ASSERT_TRUE(
        ::WriteFile(file.Get(), bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr));
    // A write can succeed and still be short, so the count is checked as well.
    ASSERT_EQ(written, bytes.size());
  }

  // Makes one level and fails if the name exists, so parents have to be made first, as with "d"
  // and then "d\sub".
  void MakeFolder(StringView name) {
    ASSERT_TRUE(::CreateDirectoryW(Wide(Path(name)), nullptr)) << U8(name);
  }

  // The content of a file; "<missing>" when it cannot be opened.
  std::string Content(StringView name) const {
    // Shares reading only, so the open fails while anyone holds the file for writing, and the
    // result is then "<missing>" too. Close a file under test before calling this, or read it
    // through fs_->ReadFile.
    ScopedHandle file(::CreateFileW(Wide(Path(name)), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                    OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file.Valid()) return "<missing>";
    std::string bytes;
    char buffer[4096];
    DWORD got = 0;
    // At the end of the file ReadFile succeeds with zero bytes, which ends the loop. Appending by
    // count keeps zero bytes in the content, which the append tests look for.
    while (::ReadFile(file.Get(), buffer, sizeof buffer, &got, nullptr) && got > 0) {
      bytes.append(buffer, got);
    }
    return bytes;
  }

  bool Exists(StringView name) const {
    // True for files and folders alike.
    return ::GetFileAttributesW(Wide(Path(name))) != INVALID_FILE_ATTRIBUTES;
  }

  // The names in the test folder, sorted.
  std::vector<String> Names() const {
    std::vector<String> names;
    WIN32_FIND_DATAW data;
    HANDLE find = ::FindFirstFileW(Wide(root_ + u"*"), &data);
    if (find == INVALID_HANDLE_VALUE) return names;
    do {
      String name = FromWide(data.cFileName);
      if (name != u"." && name != u"..") names.push_back(name);
    } while (::FindNextFileW(find, &data));
    ::FindClose(find);
    // A search promises no order, so both sides of a comparison are sorted.
    std::sort(names.begin(), names.end());
    return names;
  }

  // gtest builds a new fixture for each test, so no state of this object passes from one test to
  // the next. Reset changes the folder but keeps the object.
  std::unique_ptr<FileSystem> fs_ = NewFileSystem();
  // Ends in a backslash; the relative path test also counts on it starting with a drive letter and
  // a colon.
  String root_;
};

// Letter case does not make a name free: with new.txt present, a request for NEW.TXT must give
// kTaken, and both files must keep their content.
TEST_F(Win32FileSystemTest, RenameNeverReplaces) {
  struct Case {
    const char* name;
    bool target_is_file;
    bool target_is_folder;
    const char16_t* target;  // the name asked for
    bool renamed;
  };
  const Case cases[] = {
      {"free name", false, false, u"new.txt", true},
      {"taken by a file", true, false, u"new.txt", false},
      {"taken by a folder", false, true, u"new.txt", false},
      {"taken by a file in another letter case", true, false, u"NEW.TXT", false},
      {"taken by a folder in another letter case", false, true, u"New.Txt", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // An earlier row leaves new.txt behind, which would make the name taken for the next one.
    Reset();
    MakeFile(u"old.txt", "old");
    if (c.target_is_file) MakeFile(u"new.txt", "taken");
    if (c.target_is_folder) MakeFolder(u"new.txt");

    EXPECT_EQ(fs_->RenameNoReplace(Path(u"old.txt"), Path(c.target)),
              c.renamed ? RenameResult::kDone : RenameResult::kTaken);

    if (c.renamed) {
      EXPECT_FALSE(Exists(u"old.txt"));
      // The content shows that the old file itself has moved, not that an empty one was created
      // under the new name.
      EXPECT_EQ(Content(c.target), "old");
    } else {
      EXPECT_EQ(Content(u"old.txt"), "old");
      if (c.target_is_file) {
        EXPECT_EQ(Content(u"new.txt"), "taken");
      }
      if (c.target_is_folder) {
        EXPECT_TRUE(fs_->DirectoryExists(Path(u"new.txt")));
      }
    }
  }
}

TEST(ExtendedLengthPathTest, EveryAbsolutePathGetsThePrefixWithItsNamesAsWritten) {
  // Each name stays within what a folder entry can hold, but "C:\", 200 characters, a backslash
  // and 100 more make 304, beyond MAX_PATH.
  const String a200(200, u'a'), b100(100, u'b');
  // The prefix does not depend on length: 247 and 248 characters get it as "C:\" does. A ".."
  // never climbs above the root, so "C:\a\..\..\b" becomes "\\?\C:\b", and for a share the root
  // includes the share name, so "\\server\share\..\x" keeps "share". A server without a share has
  // no such root and comes back unchanged.
  const struct {
    String given, expected;
  } kCases[] = {
      {u"C:\\short\\name.txt", u"\\\\?\\C:\\short\\name.txt"},
      {u"C:\\" + String(244, u'x'), u"\\\\?\\C:\\" + String(244, u'x')},  // 247
      {u"C:\\" + String(245, u'x'), u"\\\\?\\C:\\" + String(245, u'x')},
      // Blanks and dots at the end and device names are names like others.
      {u"C:\\x\\Notizen ", u"\\\\?\\C:\\x\\Notizen "},
      {u"C:\\x\\Entwurf.", u"\\\\?\\C:\\x\\Entwurf."},
      {u"C:\\x\\a. . \\b .", u"\\\\?\\C:\\x\\a. . \\b ."},
      {u"C:\\x\\CON", u"\\\\?\\C:\\x\\CON"},
      {u"c:\\x\\nul.txt", u"\\\\?\\c:\\x\\nul.txt"},
      {u"C:\\x\\aux.tar.gz", u"\\\\?\\C:\\x\\aux.tar.gz"},
      {u"C:\\x\\...", u"\\\\?\\C:\\x\\..."},
      // "." and ".." resolved, "/" and runs of delimiters as one "\".
      {u"C:\\" + a200 + u"\\" + b100 + u"\\.\\..\\c.txt", u"\\\\?\\C:\\" + a200 + u"\\c.txt"},
      {u"C:/" + a200 + u"/" + b100, u"\\\\?\\C:\\" + a200 + u"\\" + b100},
      {u"C:\\a\\\\b//c\\", u"\\\\?\\C:\\a\\b\\c\\"},
      {u"C:\\a\\..\\..\\b", u"\\\\?\\C:\\b"},
      {u"C:\\a\\..", u"\\\\?\\C:\\"},
      {u"C:\\", u"\\\\?\\C:\\"},
      {u"C:\\a\\.", u"\\\\?\\C:\\a"},
      // Shares: the root is the server and the share.
      {u"\\\\server\\share\\" + a200 + u"\\" + b100,
       u"\\\\?\\UNC\\server\\share\\" + a200 + u"\\" + b100},
      {u"\\\\server\\share\\Notizen ", u"\\\\?\\UNC\\server\\share\\Notizen "},
      {u"//server/share", u"\\\\?\\UNC\\server\\share\\"},
      {u"\\\\server\\share\\..\\x", u"\\\\?\\UNC\\server\\share\\x"},
      {u"\\\\server", u"\\\\server"},
      // Device forms go as they are.
      {u"\\\\?\\C:\\" + a200 + u"\\..\\" + b100, u"\\\\?\\C:\\" + a200 + u"\\..\\" + b100},
      {u"\\\\.\\CON", u"\\\\.\\CON"},
      {u"//?/C:/x", u"//?/C:/x"},
  };
  for (const auto& c : kCases) {
    EXPECT_EQ(U8(ExtendedLengthPath(c.given)), U8(c.expected)) << U8(c.given);
    // SystemPath must hold the same text, since it is the form in which paths go to the system.
    EXPECT_EQ(U8(SystemPath(c.given).Text()), U8(c.expected)) << U8(c.given);
  }
}

// Relative paths take the current folder, "X:name" that drive's current
// folder and "\name" the current root; the names stay as written.
TEST_F(Win32FileSystemTest, RelativePathsGetTheCurrentFolderInFront) {
  // With no buffer the call returns the size needed, including the terminating zero, so the string
  // made from it has room for the whole path.
  const DWORD size = ::GetCurrentDirectoryW(0, nullptr);
  std::wstring before(size, L'\0');
  ASSERT_NE(::GetCurrentDirectoryW(size, before.data()), 0u);
  // The current folder belongs to the whole process. It is set back at the end because Windows
  // does not remove a folder that is a process's current one, and TearDown has to remove this one.
  // The checks in between are EXPECTs, so a wrong row cannot skip that step.
  ASSERT_TRUE(::SetCurrentDirectoryW(Wide(root_)));
  const String drive = root_.substr(0, 2);
  // With root_ as "C:\T\", "C:nul.txt" becomes "\\?\C:\T\nul.txt", since the drive's current
  // folder goes in front, while "\x\y " takes only the drive and becomes "\\?\C:\x\y ".
  const struct {
    String given, expected;
  } kCases[] = {
      {u"Notizen ", u"\\\\?\\" + root_ + u"Notizen "},
      {u"sub\\..\\CON", u"\\\\?\\" + root_ + u"CON"},
      {u".\\a/b.", u"\\\\?\\" + root_ + u"a\\b."},
      {drive + u"nul.txt", u"\\\\?\\" + root_ + u"nul.txt"},
      {u"\\x\\y ", u"\\\\?\\" + drive + u"\\x\\y "},
  };
  for (const auto& c : kCases) EXPECT_EQ(U8(ExtendedLengthPath(c.given)), U8(c.expected));
  ::SetCurrentDirectoryW(before.c_str());
}

// Names that the plain form would change are listed, renamed and read as
// they are: a trailing blank or dot, a device name.
TEST_F(Win32FileSystemTest, NamesThePlainFormChangesAreReached) {
  const String kNames[] = {u"Notizen ", u"Entwurf.",   u"a. .", u"CON",
                           u"nul.txt",  u"Aux.tar.gz", u"com1"};
  for (const String& name : kNames) {
    SCOPED_TRACE(U8(name));
    Reset();
    {
      // The prefix is written out here because the plain form would create "Notizen" for "Notizen
      // " and open a device for CON. The handle shares nothing, so the block must close it before
      // the rename below.
      ScopedHandle file(::CreateFileW(Wide(u"\\\\?\\" + Path(name)), GENERIC_WRITE, 0, nullptr,
                                      CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr));
      ASSERT_TRUE(file.Valid()) << ::GetLastError();
      ASSERT_TRUE(WriteAll(file.Get(), "x"));
    }
    Listing listing;
    ASSERT_TRUE(fs_->ListFolder(root_, &listing));
    // Exactly one entry shows that the file was made under its own name and that no second,
    // shortened one exists.
    ASSERT_EQ(listing.size(), 1u);
    EXPECT_EQ(U8(String(listing[0].name)), U8(name));
    EXPECT_TRUE(fs_->FileExists(Path(name)));
    EXPECT_EQ(fs_->FileSize(Path(name)), 1);
    fs_->SetAttributes(Path(name), FILE_ATTRIBUTE_HIDDEN);
    EXPECT_EQ(fs_->GetAttributes(Path(name)) & FILE_ATTRIBUTE_HIDDEN, FILE_ATTRIBUTE_HIDDEN);
    fs_->SetAttributes(Path(name), 0);
    // Renamed to an ordinary name and back, so that the awkward name is tried both as a source and
    // as a target.
    EXPECT_EQ(fs_->RenameNoReplace(Path(name), Path(u"clean")), RenameResult::kDone);
    EXPECT_EQ(Names(), std::vector<String>{u"clean"});
    EXPECT_EQ(fs_->RenameNoReplace(Path(u"clean"), Path(name)), RenameResult::kDone);
    EXPECT_FALSE(fs_->FileExists(Path(u"clean")));
    EXPECT_TRUE(fs_->FileExists(Path(name)));
  }
}

// A tree far deeper than MAX_PATH: every call the walk, the log and the undo
// make works on plain paths of any length.
TEST_F(Win32FileSystemTest, SharesAreOnTheNetworkLocalFoldersAreNot) {
  // No row needs a server that answers. "\\?\" in front of a drive path must not pass for a share
  // although it starts with two backslashes, while "\\?\UNC\" must. A local path counts as local
  // even where nothing exists yet.
  const struct {
    String path;
    bool on_network;
  } kCases[] = {
      {u"\\\\server\\share\\Musik", true},
      {u"\\\\server\\share\\", true},
      {u"\\\\?\\UNC\\server\\share\\Musik\\*.mp3", true},
      {u"//server/share/Musik", true},
      {root_, false},
      {root_ + u"not\\there\\yet", false},
      {u"\\\\?\\" + root_, false},
  };
  for (const auto& c : kCases) EXPECT_EQ(fs_->OnNetwork(c.path), c.on_network) << U8(c.path);
}

// The steps build on one another: the file written first is read, listed, hidden and renamed, then
// replaced by the journal and deleted. Each path is given without the prefix, which the file
// system has to add itself.
TEST_F(Win32FileSystemTest, DeepPathsWorkInPlainForm) {
  String dir = root_;
  // CreateDirectoryW makes one level at a time, so the path grows by 61 characters a round. From a
  // root_ of 40 characters, six rounds reach 406, while each single name stays short enough to be
  // legal.
  while (dir.size() < 400) {
    dir += String(60, u'd') + u'\\';
    ASSERT_TRUE(::CreateDirectoryW(Wide(u"\\\\?\\" + dir), nullptr)) << U8(dir);
  }
  const String file = dir + u"a" + kGrin + u".txt";
  Failure error;
  ASSERT_TRUE(fs_->WriteFileAtomic(file, "bytes", &error)) << U8(FailureText(error));
  EXPECT_TRUE(fs_->DirectoryExists(dir));
  EXPECT_TRUE(fs_->FileExists(file));
  EXPECT_EQ(fs_->FileSize(file), 5);
  std::string bytes;
  // Offset 1 and length 3 of "bytes" give "yte".
  EXPECT_TRUE(fs_->ReadFileRange(file, 1, 3, &bytes, &error)) << U8(FailureText(error));
  EXPECT_EQ(bytes, "yte");
  Listing entries;
  ASSERT_TRUE(fs_->ListFolder(dir, &entries));
  // A single entry also shows that WriteFileAtomic left no temporary file next to its target.
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(entries[0].name, u"a" + String(kGrin) + u".txt");
  EXPECT_EQ(entries[0].attributes & kAttrDirectory, 0);

  fs_->SetAttributes(file, kAttrHidden);
  EXPECT_EQ(fs_->GetAttributes(file) & kAttrHidden, kAttrHidden);
  EXPECT_EQ(fs_->RenameNoReplace(file, dir + u"a.txt"), RenameResult::kDone);
  // The attribute belongs to the file and moves with it to the new name.
  EXPECT_EQ(fs_->GetAttributes(dir + u"a.txt") & kAttrHidden, kAttrHidden);
  fs_->SetAttributes(dir + u"a.txt", 0);

  std::unique_ptr<AppendFile> journal = fs_->OpenAppend(dir + u"j", AppendMode::kNew, &error);
  ASSERT_TRUE(journal) << U8(FailureText(error));
  EXPECT_TRUE(journal->Append("line"));
  EXPECT_TRUE(journal->Close());
  // The first path is moved over the second: a.txt held "bytes" and must now hold "line". This is
  // the counterpart of RenameNoReplace, which would answer kTaken here.
  EXPECT_TRUE(fs_->ReplaceFile(dir + u"j", dir + u"a.txt"));
  ASSERT_TRUE(fs_->ReadFile(dir + u"a.txt", 100, &bytes, &error)) << U8(FailureText(error));
  EXPECT_EQ(bytes, "line");
  // A path that is no link comes back as it was given, without the extended prefix.
  EXPECT_EQ(fs_->ResolveLink(dir + u"a.txt"), dir + u"a.txt");
  EXPECT_TRUE(fs_->DeleteFile(dir + u"a.txt"));
  EXPECT_FALSE(fs_->FileExists(dir + u"a.txt"));
}

// What counts is the name surrogate bit of the tag, 0x20000000: 0xA000001D has it and is a link,
// 0x9000001A lacks it and is entered. The tag means something only with the reparse attribute set,
// so a plain folder with a symbolic link's tag is no link.
TEST(IsLinkEntryTest, OnlyLinksJunctionsAndMountPointsAreLinks) {
  constexpr DWORD kFolder = FILE_ATTRIBUTE_DIRECTORY;
  constexpr DWORD kReparse = FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT;
  const struct {
    DWORD attributes, tag;
    bool link;
  } cases[] = {
      {kReparse, IO_REPARSE_TAG_SYMLINK, true},
      {kReparse, IO_REPARSE_TAG_MOUNT_POINT, true},  // junctions and mount points
      {kReparse, 0xA000001D, true},                  // a WSL symbolic link, a name surrogate
      {kReparse, 0x9000001A, false},                 // a cloud-file placeholder
      {kReparse, 0x9000701A, false},                 // the same with a sub-type
      {kReparse, 0x80000017, false},                 // WOF-compressed (IO_REPARSE_TAG_WOF)
      {kReparse, 0x8000001B, false},                 // an app-execution alias
      {kFolder, IO_REPARSE_TAG_SYMLINK, false},      // no reparse point: the tag is no tag
      {kFolder, 0, false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(IsLinkEntry(c.attributes, c.tag), c.link) << std::hex << c.tag;
}

// A source that is gone has a result of its own, so that a caller can tell it from a refused
// rename.
TEST_F(Win32FileSystemTest, RenameOfMissingSourceFails) {
  EXPECT_EQ(fs_->RenameNoReplace(Path(u"missing.txt"), Path(u"new.txt")),
            RenameResult::kSourceGone);
  EXPECT_FALSE(Exists(u"new.txt"));
}

// Only a failure that may pass by itself is worth another attempt: a file
// held open by another process, a lock, access denied (a virus scanner's
// hold, a read-only attribute); a path, a name or a medium the system
// refuses is not.
TEST_F(Win32FileSystemTest, RenameTellsWhetherAFailureMayPass) {
  // ERROR_PATH_NOT_FOUND is not kSourceGone, because the folder of the target may be the one
  // missing, as in the rename into "no folder" further down.
  const struct {
    DWORD error;
    RenameResult result;
  } kCodes[] = {
      {ERROR_SHARING_VIOLATION, RenameResult::kBusy},
      {ERROR_LOCK_VIOLATION, RenameResult::kBusy},
      {ERROR_ACCESS_DENIED, RenameResult::kBusy},
      {ERROR_ALREADY_EXISTS, RenameResult::kTaken},
      {ERROR_FILE_EXISTS, RenameResult::kTaken},
      {ERROR_FILE_NOT_FOUND, RenameResult::kSourceGone},
      {ERROR_PATH_NOT_FOUND, RenameResult::kFailed},
      {ERROR_INVALID_NAME, RenameResult::kFailed},
      {ERROR_BAD_PATHNAME, RenameResult::kFailed},
      {ERROR_FILENAME_EXCED_RANGE, RenameResult::kFailed},
      {ERROR_WRITE_PROTECT, RenameResult::kFailed},
      {ERROR_NOT_SAME_DEVICE, RenameResult::kFailed},
      {ERROR_DISK_FULL, RenameResult::kFailed},
  };
  for (const auto& c : kCodes) EXPECT_EQ(RenameFailureOf(c.error), c.result) << c.error;

  // One file goes through three renames. The two that fail must leave it under its old name, or
  // the last could not succeed.
  MakeFile(u"held.txt", "x");
  {
    // Opened without FILE_SHARE_DELETE, as an editor or a scanner holds it.
    ScopedHandle held(::CreateFileW(Wide(Path(u"held.txt")), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                    OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    ASSERT_TRUE(held.Valid());
    // A rename needs delete access, which the open handle does not share. Once the block closes
    // the handle, the same rename works, which is what kBusy promises.
    EXPECT_EQ(fs_->RenameNoReplace(Path(u"held.txt"), Path(u"moved.txt")), RenameResult::kBusy);
  }
  EXPECT_EQ(fs_->RenameNoReplace(Path(u"held.txt"), Path(u"no folder\\moved.txt")),
            RenameResult::kFailed);
  EXPECT_EQ(fs_->RenameNoReplace(Path(u"held.txt"), Path(u"moved.txt")), RenameResult::kDone);
}

// The words a failure line ends with, from the system's error code on: the
// code the platform tells and the path it failed on, the text made from it.
TEST(Win32FailureTest, EveryErrorCodeGetsItsWords) {
  // A code without words of its own falls back to its number: ERROR_SHARING_VIOLATION is 32, hence
  // "Fehler 32". The failure therefore has to carry the raw system code next to the Fault.
  const struct {
    DWORD error;
    Fault code;
    const char* text;
  } kCodes[] = {
      {ERROR_ACCESS_DENIED, Fault::kAccessDenied, "Zugriff verweigert"},
      {ERROR_WRITE_PROTECT, Fault::kReadOnly, "Dateisystem schreibgeschützt"},
      {ERROR_DISK_FULL, Fault::kDiskFull, "kein Platz mehr frei"},
      {ERROR_FILE_NOT_FOUND, Fault::kNotFound, "nicht gefunden"},
      {ERROR_PATH_NOT_FOUND, Fault::kNotFound, "nicht gefunden"},
      {ERROR_FILENAME_EXCED_RANGE, Fault::kNameTooLong, "Name zu lang"},
      {ERROR_INVALID_NAME, Fault::kBadName, "ungültiger Name"},
      {ERROR_SHARING_VIOLATION, Fault::kOther, "Fehler 32"},
  };
  for (const auto& c : kCodes) {
    const Failure failure = FailureOf(c.error, u"C:\\a");
    EXPECT_EQ(failure.code, c.code) << c.error;
    EXPECT_EQ(failure.system, static_cast<int64_t>(c.error));
    EXPECT_EQ(U8(failure.path), "C:\\a");
    EXPECT_EQ(U8(FailureText(failure)), c.text) << c.error;
  }
}

TEST_F(Win32FileSystemTest, RenameKeepsAttributes) {
  const int32_t kept = kAttrHidden | kAttrReadOnly;
  // The escape for the second half of the pair ends at the dot. A hex digit after it would be read
  // as part of the escape, so names such as the one with "b.txt" behind the pair are joined from
  // kGrin instead.
  MakeFile(u"a\xD83D\xDE00.txt", "x");
  fs_->SetAttributes(Path(u"a\xD83D\xDE00.txt"), kept);
  // Without this check, attributes that were never set would look as if the rename had lost them.
  ASSERT_EQ(fs_->GetAttributes(Path(u"a\xD83D\xDE00.txt")) & kept, kept);

  ASSERT_EQ(fs_->RenameNoReplace(Path(u"a\xD83D\xDE00.txt"), Path(u"a.txt")), RenameResult::kDone);

  int32_t attributes = fs_->GetAttributes(Path(u"a.txt"));
  EXPECT_EQ(attributes & kept, kept) << attributes;
  EXPECT_EQ(attributes & kAttrDirectory, 0);
}

TEST_F(Win32FileSystemTest, AttributesWrittenAndRead) {
  MakeFile(u"f.txt", "");
  struct Case {
    const char* name;
    int32_t written;
    int32_t checked;  // bits that must read back as written
  };
  // The rows run on one file, in order, which shows that SetAttributes replaces the set and does
  // not add to it: after "hidden", the read-only row must read back with the hidden bit clear.
  const Case cases[] = {
      {"hidden", kAttrHidden, kAttrHidden | kAttrReadOnly | kAttrSystem},
      {"read-only", kAttrReadOnly, kAttrHidden | kAttrReadOnly | kAttrSystem},
      {"hidden and read-only", kAttrHidden | kAttrReadOnly, kAttrHidden | kAttrReadOnly},
      {"none", 0, kAttrHidden | kAttrReadOnly | kAttrSystem},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs_->SetAttributes(Path(u"f.txt"), c.written);
    // Only the listed bits are compared, since the system reports others of its own: a file with
    // no attributes set reads back as FILE_ATTRIBUTE_NORMAL, not as 0.
    EXPECT_EQ(fs_->GetAttributes(Path(u"f.txt")) & c.checked, c.written & c.checked);
  }
  fs_->SetAttributes(Path(u"f.txt"), 0);
  // The failure value has all bits set, so it must be tested for before any masking: -1 &
  // kAttrHidden would make a missing file look hidden.
  EXPECT_EQ(fs_->GetAttributes(Path(u"missing.txt")), -1);
  EXPECT_NE(fs_->GetAttributes(Path(u"f.txt")), -1);
}

TEST_F(Win32FileSystemTest, ExistenceOfFilesAndFolders) {
  MakeFile(u"file.txt", "");
  MakeFolder(u"folder");
  struct Case {
    const char16_t* name;
    bool file;
    bool folder;
  };
  // The two questions exclude each other: a folder is never reported as a file. A trailing
  // backslash still finds the folder, and a missing parent gives a plain no.
  const Case cases[] = {
      {u"file.txt", true, false}, {u"FILE.TXT", true, false}, {u"folder", false, true},
      {u"folder\\", false, true}, {u"missing", false, false}, {u"missing\\x", false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(U8(c.name));
    EXPECT_EQ(fs_->FileExists(Path(c.name)), c.file);
    EXPECT_EQ(fs_->DirectoryExists(Path(c.name)), c.folder);
  }
}

TEST_F(Win32FileSystemTest, ListFolderKeepsUnicodeNames) {
  const String files[] = {
      u"plain.txt",
      u"\u00E4\u00DF.txt",              // U+00E4, U+00DF
      String(u"a") + kGrin + u"b.txt",  // a surrogate pair inside the stem
      String(kGrin) + kGrin,            // nothing but pairs, no extension
      u"trailing blank .txt",
  };
  for (const String& name : files) MakeFile(name, "");
  MakeFolder(String(u"sub") + kGrin);

  Listing entries;
  // A leftover entry, marked as a folder so that it would show up in both lists below if
  // ListFolder added to the listing instead of starting it afresh.
  entries.Add(u"stale").is_folder = true;
  ASSERT_TRUE(fs_->ListFolder(root_, &entries));

  std::vector<String> listed, folders;
  for (const DirEntry& e : entries) {
    listed.emplace_back(e.name);
    if (e.is_folder) folders.emplace_back(e.name);
    EXPECT_FALSE(e.is_link) << U8(e.name);
  }
  std::sort(listed.begin(), listed.end());
  EXPECT_EQ(listed, Names());
  // The added one is the folder. This guards against both listings losing the same name.
  EXPECT_EQ(listed.size(), std::size(files) + 1);
  EXPECT_EQ(folders, std::vector<String>{String(u"sub") + kGrin});

  // The same without the trailing delimiter.
  ASSERT_TRUE(fs_->ListFolder(root_.substr(0, root_.size() - 1), &entries));
  EXPECT_EQ(entries.size(), listed.size());
}

TEST_F(Win32FileSystemTest, ListFolderEmptyAndMissing) {
  MakeFolder(u"empty");
  Listing entries;
  entries.Add(u"stale");
  // An empty folder and a missing one both leave an empty listing, so only the return value tells
  // them apart.
  EXPECT_TRUE(fs_->ListFolder(Path(u"empty"), &entries));
  EXPECT_TRUE(entries.empty());
  EXPECT_FALSE(fs_->ListFolder(Path(u"missing"), &entries));
  EXPECT_TRUE(entries.empty());
}

TEST_F(Win32FileSystemTest, WriteFileAtomicCreatesAndReplaces) {
  Failure error;
  ASSERT_TRUE(fs_->WriteFileAtomic(Path(u"log.txt"), "first", &error)) << U8(FailureText(error));
  EXPECT_EQ(Content(u"log.txt"), "first");
  // 3 << 20 is 3,145,728 bytes. Going from 5 bytes to this and then to none shows that a
  // replacement neither falls short nor keeps a tail of the older, longer content.
  const std::string large(3 << 20, 'x');
  ASSERT_TRUE(fs_->WriteFileAtomic(Path(u"log.txt"), large, &error)) << U8(FailureText(error));
  EXPECT_EQ(Content(u"log.txt"), large);
  ASSERT_TRUE(fs_->WriteFileAtomic(Path(u"log.txt"), "", &error)) << U8(FailureText(error));
  EXPECT_EQ(Content(u"log.txt"), "");
  // The temporary file has to be gone after success as well.
  EXPECT_EQ(Names(), std::vector<String>{u"log.txt"});
}

TEST_F(Win32FileSystemTest, FailedWriteFileAtomicLeavesTheOldFile) {
  struct Case {
    const char* name;
    const char16_t* target;
    bool read_only_target;
    bool folder_target;
  };
  // Three ways to fail: the target refuses replacement, it is not a file, or there is no folder to
  // write in. In each the call must return false with a reason and leave the folder's names as
  // they were.
  const Case cases[] = {
      {"read-only target", u"log.txt", true, false},
      {"target is a folder", u"log.txt", false, true},
      {"folder of the target missing", u"missing\\log.txt", false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Reset();
    if (c.folder_target) {
      MakeFolder(c.target);
    } else if (c.read_only_target) {
      MakeFile(c.target, "old");
      ASSERT_TRUE(::SetFileAttributesW(Wide(Path(c.target)), FILE_ATTRIBUTE_READONLY));
    }
    // Taken after the row's own set-up, so the target counts as expected and only what the call
    // adds shows up.
    std::vector<String> before = Names();

    Failure error;
    EXPECT_FALSE(fs_->WriteFileAtomic(Path(c.target), "new", &error));
    EXPECT_NE(error.code, Fault::kNone);

    EXPECT_EQ(Names(), before) << "a temporary file was left behind";
    if (c.read_only_target) {
      EXPECT_EQ(Content(c.target), "old");
    }
    if (c.folder_target) {
      EXPECT_TRUE(fs_->DirectoryExists(Path(c.target)));
    }
  }
}

TEST_F(Win32FileSystemTest, ReadFileUpToTheLimit) {
  // The length is given because a string built from the literal alone would end at the zero byte.
  MakeFile(u"data.bin", std::string("ab\0cd", 5));
  struct Case {
    size_t limit;
    std::string expected;
  };
  // A file longer than the limit is cut, not refused: limit 4 gives "ab\0c" and true, just as
  // limit 100 gives all five bytes and true. The return value alone does not tell a cut read from
  // a whole one.
  const Case cases[] = {
      {0, ""},
      {2, "ab"},
      {4, std::string("ab\0c", 4)},
      {5, std::string("ab\0cd", 5)},
      {100, std::string("ab\0cd", 5)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.limit);
    std::string bytes = "stale";
    // Starts as a failure, so the check below proves that success resets it.
    Failure error{Fault::kOther};
    EXPECT_TRUE(fs_->ReadFile(Path(u"data.bin"), c.limit, &bytes, &error));
    EXPECT_EQ(bytes, c.expected);
    EXPECT_EQ(error.code, Fault::kNone);
  }
}

TEST_F(Win32FileSystemTest, ReadFileRangeGivesTheBytesThereAre) {
  MakeFile(u"data.bin", std::string("ab\0cd", 5));
  struct Case {
    int64_t offset;
    size_t length;
    std::string expected;
  };
  // Offset 3 with length 100 gives the two bytes left; offset 5 is the end and gives none, still
  // with success. 1 << 40 catches an offset cut to 32 bits, which would become 0 and return
  // "ab\0c". A negative offset fails, and the "x" in that row is never compared.
  const Case cases[] = {
      {0, 0, ""},  {0, 2, "ab"}, {1, 3, std::string("b\0c", 3)}, {3, 100, "cd"},
      {4, 1, "d"}, {5, 4, ""},   {int64_t{1} << 40, 4, ""},      {-1, 2, "x"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.offset << " " << c.length);
    std::string bytes = "stale";
    Failure error{Fault::kOther};
    const bool ok = fs_->ReadFileRange(Path(u"data.bin"), c.offset, c.length, &bytes, &error);
    EXPECT_EQ(ok, c.offset >= 0);
    EXPECT_EQ(bytes, ok ? c.expected : "");
    EXPECT_EQ(error.code == Fault::kNone, ok);
  }
  MakeFolder(u"folder");
  // A failed read must also empty the buffer, so that a caller cannot take old bytes for the
  // file's.
  for (const char16_t* name : {u"missing.txt", u"folder"}) {
    SCOPED_TRACE(U8(name));
    std::string bytes = "stale";
    Failure error;
    EXPECT_FALSE(fs_->ReadFileRange(Path(name), 0, 10, &bytes, &error));
    EXPECT_EQ(bytes, "");
    EXPECT_NE(error.code, Fault::kNone);
  }
}

TEST_F(Win32FileSystemTest, ReadFileFailures) {
  MakeFolder(u"folder");
  for (const char16_t* name : {u"missing.txt", u"folder"}) {
    SCOPED_TRACE(U8(name));
    std::string bytes = "stale";
    Failure error;
    EXPECT_FALSE(fs_->ReadFile(Path(name), 10, &bytes, &error));
    EXPECT_EQ(bytes, "");
    EXPECT_NE(error.code, Fault::kNone);
  }
}

TEST_F(Win32FileSystemTest, ReadFileWhileAnotherWriterHasItOpen) {
  MakeFile(u"busy.txt", "busy");
  // Windows checks sharing both ways: this handle admits readers, but the reader must also admit a
  // writer, or its open fails. Content does not, and would give "<missing>" here.
  ScopedHandle writer(::CreateFileW(Wide(Path(u"busy.txt")), GENERIC_WRITE,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                                    FILE_ATTRIBUTE_NORMAL, nullptr));
  ASSERT_TRUE(writer.Valid());
  std::string bytes;
  Failure error;
  EXPECT_TRUE(fs_->ReadFile(Path(u"busy.txt"), 100, &bytes, &error)) << U8(FailureText(error));
  EXPECT_EQ(bytes, "busy");
}

// One holder of a log's lock at a time; the lock file goes with the lock.
// Where none can be made, there is no lock: the log is never locked instead.
TEST_F(Win32FileSystemTest, LogLock) {
  std::unique_ptr<FileLock> first, second;
  Failure reason;
  // The log itself need not exist: the lock is a separate file, named after it with ".lock" added.
  EXPECT_EQ(fs_->LockLog(Path(u"x.log"), &first, &reason), LockResult::kLocked);
  EXPECT_TRUE(Exists(u"x.log.lock"));
  // kBusy means that someone else holds the lock, while kUnavailable further down means that none
  // can be made. Neither hands out a lock object.
  EXPECT_EQ(fs_->LockLog(Path(u"x.log"), &second, &reason), LockResult::kBusy);
  EXPECT_EQ(second, nullptr);
  first.reset();
  EXPECT_FALSE(Exists(u"x.log.lock"));
  EXPECT_EQ(fs_->LockLog(Path(u"x.log"), &second, &reason), LockResult::kLocked);
  second.reset();
  MakeFile(u"y.log", "log");
  // A folder in the place of the lock file blocks it, although the log y.log itself is there and
  // could be opened.
  MakeFolder(u"y.log.lock");
  const struct {
    const char16_t* log;
    const char* reason;
  } cases[] = {{u"missing\\x.log", "nicht gefunden"}, {u"y.log", "ist ein Ordner"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(U8(c.log));
    EXPECT_EQ(fs_->LockLog(Path(c.log), &first, &reason), LockResult::kUnavailable);
    EXPECT_EQ(first, nullptr);
    EXPECT_EQ(U8(FailureText(reason)), c.reason);
  }
}

// A walk's folders below its start are entered as they are; the start's own
// listing and folders outside it as before.
TEST_F(Win32FileSystemTest, KeepWithinListsTheFoldersOfTheTree) {
  MakeFolder(u"d");
  MakeFolder(u"d\\sub");
  MakeFile(u"d\\sub\\a.txt", "a");
  // The start is given without a trailing delimiter, while the folders listed below it have one;
  // both spellings must be taken for the same tree.
  fs_->KeepWithin(Path(u"d"));
  Listing entries;
  EXPECT_TRUE(fs_->ListFolder(Path(u"d\\"), &entries));
  EXPECT_EQ(entries.size(), 1u);
  EXPECT_TRUE(fs_->ListFolder(Path(u"d\\sub\\"), &entries));
  EXPECT_EQ(entries.size(), 1u);
  // A folder that is missing inside the kept tree is still an error, not an empty listing.
  EXPECT_FALSE(fs_->ListFolder(Path(u"d\\gone\\"), &entries));
  fs_->KeepWithin(String());
}

// A pending record is in the file at once, kept once confirmed, and gone
// once withdrawn or never confirmed.
TEST_F(Win32FileSystemTest, PendingRecords) {
  // A new file (a journal) is mapped with room reserved ahead, which reads
  // as zero bytes after the records; a kept one is written.
  for (const AppendMode mode : {AppendMode::kNew, AppendMode::kKeep}) {
    const String name = mode == AppendMode::kNew ? u"mapped" : u"written";
    SCOPED_TRACE(U8(name));
    Failure error;
    auto file = fs_->OpenAppend(Path(name), mode, &error);
    ASSERT_NE(file, nullptr) << U8(FailureText(error));
    // Read as a recovering run reads it, while the writer still has it open:
    // the records, then nothing but zero bytes.
    auto read = [&](size_t records) {
      // Any byte other than zero behind the expected records makes this return everything, so the
      // comparison fails and prints what was there. A shorter file gives what it has.
      std::string bytes;
      if (!fs_->ReadFile(Path(name), SIZE_MAX, &bytes, &error)) return std::string("<unreadable>");
      if (bytes.find_first_not_of('\0', records) != std::string::npos) return bytes;
      return bytes.substr(0, records);
    };
    const bool mapped = mode == AppendMode::kNew;
    int64_t b = 0, x = 0, c = 0, e = 0;
    // Stage hands back a value that names the record for Confirm or Withdraw. "a\n" and "bbbb\n"
    // make 2 + 5 = 7 bytes, the count given to read.
    ASSERT_TRUE(file->Append("a\n") && file->Stage("bbbb\n", &b));
    EXPECT_EQ(read(7), "a\nbbbb\n");
    ASSERT_TRUE(file->Stage("x\n", &x)) << "several pending records";
    EXPECT_EQ(file->CanBlank(), mapped);
    // With another behind it, a record is overwritten where the file can,
    // and stays where not; the last one is cut off.
    EXPECT_EQ(file->Withdraw(b, "    \n"), mapped);
    ASSERT_TRUE(file->Withdraw(x, {}));
    const std::string kept = mapped ? "a\n    \n" : "a\nbbbb\n";
    // Reading 7 bytes also proves that "x\n" has gone, since whatever follows must be zero.
    EXPECT_EQ(read(7), kept);
    ASSERT_TRUE(file->Stage("c\n", &c));
    file->Confirm(c);
    // "e\n" is neither confirmed nor withdrawn, so Close has to drop it, while the confirmed "c\n"
    // stays.
    ASSERT_TRUE(file->Append("d\n") && file->Stage("e\n", &e));
    ASSERT_TRUE(file->Close());
    // An exact comparison: after Close the room reserved ahead must be cut off as well.
    EXPECT_EQ(Content(name), kept + "c\nd\n");
  }
}

TEST_F(Win32FileSystemTest, DeleteFile) {
  MakeFile(u"gone.txt", "");
  EXPECT_TRUE(fs_->DeleteFile(Path(u"gone.txt")));
  EXPECT_FALSE(Exists(u"gone.txt"));
  EXPECT_FALSE(fs_->DeleteFile(Path(u"gone.txt")));
}

TEST_F(Win32FileSystemTest, FileSize) {
  MakeFile(u"five.txt", "12345");
  MakeFile(u"empty.txt", "");
  struct Case {
    const char16_t* name;
    int64_t size;
  };
  // A missing file gives -1, which keeps it apart from an empty one with 0. A pattern is accepted
  // too: f*.txt fits only five.txt, hence 5.
  const Case cases[] = {
      {u"five.txt", 5},
      {u"empty.txt", 0},
      {u"missing.txt", -1},
      {u"f*.txt", 5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(U8(c.name));
    EXPECT_EQ(fs_->FileSize(Path(c.name)), c.size);
  }
}

TEST_F(Win32FileSystemTest, ExpandFileNameAndCurrentDir) {
  String current = fs_->CurrentDir();
  ASSERT_FALSE(current.empty());

  ASSERT_TRUE(::SetCurrentDirectoryW(Wide(root_)));
  String here = fs_->CurrentDir();
  // CurrentDir gives no trailing backslash here, but at the root of a drive it keeps the one in
  // "X:\", as checked at the end. A caller that appends a name has to handle both.
  EXPECT_EQ(here + u'\\', root_);

  struct Case {
    const char16_t* path;
    String expected;
  };
  // Resolved as text alone: neither a nor b exists, and wildcards pass through unchanged.
  const Case cases[] = {
      {u"x.txt", root_ + u"x.txt"},
      {u"a\\..\\b\\*.txt", root_ + u"b\\*.txt"},
      {u".\\?x*", root_ + u"?x*"},
      {u"C:\\dir\\..\\f.txt", u"C:\\f.txt"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(U8(c.path));
    String absolute = u"stale";
    EXPECT_TRUE(fs_->ExpandFileName(c.path, &absolute));
    EXPECT_EQ(U8(absolute), U8(c.expected));
  }

  String root = here.substr(0, 3);  // "X:\"
  ASSERT_TRUE(::SetCurrentDirectoryW(Wide(root)));
  EXPECT_EQ(fs_->CurrentDir(), root);
  // Has to happen before TearDown, which cannot remove the test folder while it is the current
  // one.
  ASSERT_TRUE(::SetCurrentDirectoryW(Wide(current)));
}

// The first drive letter from M: on that the system does not know.
String MissingDrive() {
  // Bit 0 stands for A:, so M: is bit 12. The result is a letter with a colon and no backslash, or
  // an empty string when M: to Y: are all in use, which the caller asserts against.
  DWORD drives = ::GetLogicalDrives();
  for (char16_t letter = u'M'; letter <= u'Y'; ++letter) {
    if ((drives & (1u << (letter - u'A'))) == 0) return String(1, letter) + u":";
  }
  return String();
}

TEST_F(Win32FileSystemTest, DiskSize) {
  String missing = MissingDrive();
  ASSERT_FALSE(missing.empty());
  // Not the default mode, so a DiskSize that set the mode to zero afterwards, instead of restoring
  // what it found, would be caught.
  const UINT kOtherMode = SEM_NOOPENFILEERRORBOX;
  UINT original = ::SetErrorMode(kOtherMode);

  struct Case {
    String path;
    bool answers;
  };
  // The path only has to lead to a drive: below root_ neither the folder nor the pattern exists,
  // and the size is still given. A drive that does not exist gives -1 in every spelling.
  const Case cases[] = {
      {missing + u"\\", false},
      {missing + u"\\dir\\*.txt", false},
      {missing, false},
      {root_, true},
      {root_ + u"missing\\*.txt", true},
      {u"", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(U8(c.path));
    int64_t size = fs_->DiskSize(c.path);
    if (c.answers) {
      EXPECT_GT(size, 0);
    } else {
      EXPECT_EQ(size, -1);
    }
    // SetErrorMode returns the mode that was in effect, so this one call both checks the mode and
    // sets it again for the next row.
    EXPECT_EQ(::SetErrorMode(kOtherMode), kOtherMode) << "error mode not restored";
  }
  ::SetErrorMode(original);
}

TEST_F(Win32FileSystemTest, AnsiCodePage) {
  if (::GetACP() != 1252) GTEST_SKIP() << "the table is for Windows-1252";
  struct Case {
    const char* name;
    std::string bytes;
    String text;
  };
  // Each row is checked in both directions. The byte 0x80 is the euro sign in Windows-1252 but a
  // control character in Latin-1, so the row tells the two apart.
  const Case cases[] = {
      {"ASCII", "a/b.txt", u"a/b.txt"},
      {"U+00E4 U+00DF", "\xE4\xDF", u"\u00E4\u00DF"},
      {"U+20AC EURO SIGN", "\x80", u"\u20AC"},
      {"empty", "", u""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(fs_->DecodeAnsi(c.bytes), c.text);
    EXPECT_EQ(fs_->EncodeAnsi(c.text), c.bytes);
  }
  // Outside the code page: Windows writes one "?" for the pair, Wine one for
  // each unit.
  std::string outside = fs_->EncodeAnsi(kGrin);
  // Needed because the search below also finds nothing wrong in an empty string.
  EXPECT_FALSE(outside.empty());
  EXPECT_EQ(outside.find_first_not_of('?'), std::string::npos) << outside;
}

// Records of varied length that together cross the room reserved ahead
// several times.
std::vector<std::string> JournalRecords(size_t count) {
  // The same count always gives the same records, so the parent can work out what its child wrote.
  // Record 0 is 100 times "a" and a newline, 101 bytes; record 1 has 100 + 7919 % 3000 = 2019
  // times "b", 2020 bytes with its newline. None contains a zero byte, so zeros in the file can
  // only be reserved room.
  std::vector<std::string> records;
  for (size_t i = 0; i < count; ++i)
    records.push_back(std::string(100 + (i * 7919) % 3000, static_cast<char>('a' + i % 26)) + "\n");
  return records;
}

// Run in a child process of this test program: appends the first N records
// to a new file, N and the path given by the environment, then ends the
// process without a chance to clean up, as a killed process would. Disabled,
// so that an ordinary run neither runs nor reports it.
TEST(Win32AppendChild, DISABLED_AppendsThenIsKilled) {
  wchar_t path[1024], count[32];
  // Keeps the test harmless when someone runs all disabled tests by hand: without both variables
  // it skips and does not end the process.
  if (!::GetEnvironmentVariableW(L"FNCLEAN_KILLED_FILE", path, 1024) ||
      !::GetEnvironmentVariableW(L"FNCLEAN_KILLED_AT", count, 32))
    GTEST_SKIP() << "runs only as the child of the test below";
  const std::vector<std::string> records = JournalRecords(2000);
  Failure error;
  // The file system object is gone at the end of this statement, so the append file has to work
  // without it.
  auto file = NewFileSystem()->OpenAppend(FromWide(path), AppendMode::kNew, &error);
  const size_t killed_at = static_cast<size_t>(std::stoul(U8(FromWide(count))));
  // If the open fails, nothing is appended and the process still ends with 9; the parent then
  // notices by the content, which is "<missing>".
  for (size_t i = 0; file && i < killed_at; ++i)
    if (!file->Append(records[i])) break;
  ::TerminateProcess(::GetCurrentProcess(), 9);
}

TEST_F(Win32FileSystemTest, NewAppendFileHoldsExactlyItsRecordsHoweverItEnds) {
  const std::vector<std::string> records = JournalRecords(2000);  // about 3 MB
  std::string all;
  for (const std::string& r : records) all += r;
  Failure error;
  {
    SCOPED_TRACE("closed");
    auto file = fs_->OpenAppend(Path(u"closed"), AppendMode::kNew, &error);
    ASSERT_NE(file, nullptr) << U8(FailureText(error));
    for (const std::string& r : records) ASSERT_TRUE(file->Append(r));
    ASSERT_TRUE(file->Close());
    EXPECT_EQ(Content(u"closed"), all);
  }
  {
    SCOPED_TRACE("given up without closing");
    auto file = fs_->OpenAppend(Path(u"dropped"), AppendMode::kNew, &error);
    ASSERT_NE(file, nullptr) << U8(FailureText(error));
    for (const std::string& r : records) ASSERT_TRUE(file->Append(r));
    // Without Close, the destructor has to cut off the reserved room.
    file.reset();
    EXPECT_EQ(Content(u"dropped"), all);
  }
  {
    SCOPED_TRACE("cut and written again");
    auto file = fs_->OpenAppend(Path(u"cut"), AppendMode::kNew, &error);
    ASSERT_NE(file, nullptr) << U8(FailureText(error));
    for (const std::string& r : records) ASSERT_TRUE(file->Append(r));
    // Truncate empties the file, and the next record must start at its beginning, not where the 3
    // MB ended.
    ASSERT_TRUE(file->Truncate() && file->Append("again\n") && file->Close());
    EXPECT_EQ(Content(u"cut"), "again\n");
  }
  // A process killed at any record: every record appended before the kill is
  // in the file, followed by nothing but zero bytes.
  wchar_t self[1024];
  ASSERT_GT(::GetModuleFileNameW(nullptr, self, 1024), 0u);
  // From a kill before the first record to one after the last, with 700 in between, by when the
  // file has grown well past its start.
  for (const size_t killed_at : {size_t{0}, size_t{1}, size_t{700}, records.size()}) {
    SCOPED_TRACE(killed_at);
    const String name = u"killed" + U16(std::to_string(killed_at));
    ::SetEnvironmentVariableW(L"FNCLEAN_KILLED_FILE", Wide(Path(name)));
    ::SetEnvironmentVariableW(L"FNCLEAN_KILLED_AT", Wide(U16(std::to_string(killed_at))));
    // Quoted because the path may hold blanks. The child gets its orders through the environment,
    // which it inherits.
    std::wstring line = L"\"" + std::wstring(self) +
                        L"\" --gtest_also_run_disabled_tests"
                        L" --gtest_filter=Win32AppendChild.DISABLED_AppendsThenIsKilled";
    // The child's report of its one test would only clutter this one's.
    SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    ScopedHandle nul(::CreateFileW(L"NUL", GENERIC_WRITE, FILE_SHARE_WRITE, &inherit, OPEN_EXISTING,
                                   0, nullptr));
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    // Takes effect only with an inheritable handle and with handle inheritance turned on in
    // CreateProcessW, so all three settings belong together.
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdOutput = startup.hStdError = nul.Get();
    PROCESS_INFORMATION child{};
    // CreateProcessW may write into the command line, so it gets the string's own buffer. The
    // result is kept and asserted only after the variables are removed, so that a failed start
    // does not leave them set.
    const BOOL started = ::CreateProcessW(nullptr, line.data(), nullptr, nullptr, TRUE, 0, nullptr,
                                          nullptr, &startup, &child);
    ::SetEnvironmentVariableW(L"FNCLEAN_KILLED_FILE", nullptr);
    ::SetEnvironmentVariableW(L"FNCLEAN_KILLED_AT", nullptr);
    ASSERT_TRUE(started) << ::GetLastError();
    // Both handles belong to the caller and are closed at the end of each round.
    ScopedHandle process(child.hProcess), thread(child.hThread);
    ASSERT_EQ(::WaitForSingleObject(process.Get(), 120000), WAIT_OBJECT_0);
    DWORD code = 0;
    ::GetExitCodeProcess(process.Get(), &code);
    // A child that skipped or failed its test would end with gtest's 0 or 1, so 9 shows that it
    // reached its own kill.
    ASSERT_EQ(code, 9u) << "the child did not get as far as its end";
    std::string expected;
    for (size_t i = 0; i < killed_at; ++i) expected += records[i];
    const std::string bytes = Content(name);
    // Checked before the cut below, so that a file too short for its records is reported as such.
    ASSERT_GE(bytes.size(), expected.size());
    EXPECT_EQ(bytes.substr(0, expected.size()), expected);
    // Nobody was left to cut off the reserved room, so zeros may follow, but nothing else, such as
    // part of a further record.
    EXPECT_EQ(bytes.find_first_not_of('\0', expected.size()), std::string::npos);
  }
}

}  // namespace
}  // namespace fnclean::win32
