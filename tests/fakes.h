// In-memory stand-ins for the platform, so the core can be tested without
// touching the disk or a terminal.
#pragma once

#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "system/code_page.h"
#include "system/console.h"
#include "system/file_system.h"
#include "system/process.h"

namespace fnclean {

/// A file system held in a map from full path to entry. Paths are compared
/// exactly (case counts) and folders are spelled without a trailing delimiter.
/// A folder renamed takes everything below it along.
class FakeFileSystem : public FileSystem {
 public:
  explicit FakeFileSystem(PathStyle style = PathStyle::kWindows);

  struct Node {
    bool is_folder = false;
    std::string bytes;
    int32_t attributes = kAttrArchive;
    bool is_special = false;  ///< a FIFO or device: neither a file nor a folder
    /// A placeholder's identity, which marks it as one; 0 for any other entry.
    int64_t id = 0;
  };

  // Setting up.
  void AddFolder(const String& path);
  void AddFile(const String& path, std::string bytes = {}, int32_t attributes = kAttrArchive);
  bool Has(const String& path) const { return nodes_.count(Normal(path)) != 0; }
  const Node* Find(const String& path) const;
  /// Names directly inside `folder`, in listing order.
  std::vector<String> Names(const String& folder) const;

  /// The next `count` renames of `from` fail with `result`; by default with
  /// a failure that may pass.
  void FailRenames(const String& from, int count, RenameResult result = RenameResult::kBusy) {
    rename_failures_[from] = {count, result};
  }
  /// A file with any of these attribute bits refuses to be renamed, as some
  /// systems refuse a read-only file (kBusy: access denied, as a virus
  /// scanner's hold also gives).
  int32_t blocking_attributes = 0;
  /// What a process killed now leaves behind: a copy without the hooks,
  /// taken under the lock, so also while workers use this one.
  FakeFileSystem Snapshot() const;

  /// Called before every rename attempt, without the lock; may change the
  /// tree.
  std::function<void(const String& from, const String& to)> before_rename;
  /// Called after every rename that took place.
  std::function<void(const String& from, const String& to)> after_rename;
  /// Logs whose lock another process holds.
  std::vector<String> busy_logs;
  /// Logs whose lock this process holds now.
  std::vector<String> held_locks;
  /// Logs whose lock file cannot be made, with the failure LockLog gives.
  std::map<String, Failure> lock_failures;
  /// A FIFO or device at `path`.
  void AddSpecial(const String& path);
  /// Called before every write step ("open" of OpenAppend, "append",
  /// "stage", "withdraw", "truncate", "close", "replace", "write" of WriteFileAtomic, "delete",
  /// "rename" with the source path) and before the reads ("read", "read range") with the path; a
  /// true answer makes the step fail. A test may also copy the file system here to see what a
  /// process killed at this step leaves behind.
  std::function<bool(const std::string& step, const String& path)> before_write;
  /// Symbolic links: link path -> the file it leads to.
  std::map<String, String> links;
  /// Folders whose listing fails.
  std::vector<String> unreadable;
  /// Called at the start of every listing with the folder; may change the tree.
  std::function<void(const String& folder)> before_list;
  /// Links (junctions) where a folder stands: link path -> the folder it
  /// leads to. Listings and renames through one reach that folder, except
  /// through a link below the folder of `KeepWithin`, where they fail.
  std::map<String, String> folder_links;
  /// The folder `KeepWithin` was last given.
  String within;
  /// Folders (and what lies below them) that OnNetwork answers true for.
  std::vector<String> network_folders;
  /// What ReportsFoldersNotListed answers.
  bool reports_folders_not_listed = false;
  /// Renames reserve the target name with a placeholder, as a POSIX file
  /// system without RENAME_NOREPLACE and hard links makes them do: an empty
  /// entry made at the target (step "placeholder" of `before_write`, which
  /// may refuse it), noted ("placeholder made" comes between), renamed over
  /// (the step "rename" and the rename hooks), and told as gone
  /// ("placeholder renamed" comes before that).
  bool placeholders = false;
  /// Files opened by OpenAppend take several pending records at once and
  /// overwrite a withdrawn one that others follow, as a mapped journal does
  /// (AppendFile::CanBlank); false: one pending record at a time.
  bool append_blanks = true;
  /// Writes to these paths fail.
  std::vector<String> unwritable;
  int64_t disk_size = 1'000'000'000;
  String current_dir;

  // Counters.
  int rename_calls = 0;
  int exists_calls = 0;
  int list_calls = 0;
  int attribute_writes = 0;
  int attribute_reads = 0;

  // FileSystem
  PathStyle Style() const override { return style_; }
  RenameResult RenameNoReplace(const String& from, const String& to) override;
  RenameResult RenameNoReplaceNoted(const String& from, const String& to,
                                    PlaceholderNotes* notes) override;
  bool RemovePlaceholder(const String& path, const String& identity) override;
  bool NameFits(StringView name) const override;
  int32_t GetAttributes(const String& path) override;
  void SetAttributes(const String& path, int32_t attributes) override;
  bool FileExists(const String& path) override;
  bool DirectoryExists(const String& path) override;
  bool ListFolder(const String& folder, Listing* entries) override;
  void KeepWithin(const String& folder) override { within = Normal(folder); }
  bool ReportsFoldersNotListed() const override { return reports_folders_not_listed; }
  bool OnNetwork(const String& path) override;
  bool ExpandFileName(const String& path, String* absolute) override;
  String CurrentDir() override { return current_dir; }
  /// Fails where `before_write` answers true for the step "read".
  bool ReadFile(const String& path, size_t limit, std::string* bytes, Failure* failure) override;
  /// Fails where `before_write` answers true for the step "read range".
  bool ReadFileRange(const String& path, int64_t offset, size_t length, std::string* bytes,
                     Failure* failure) override;
  bool WriteFileAtomic(const String& path, std::string_view bytes, Failure* failure) override;
  std::unique_ptr<AppendFile> OpenAppend(const String& path, AppendMode mode,
                                         Failure* failure) override;
  bool ReplaceFile(const String& from, const String& to) override;
  void TakeOwnerAndMode(const String&, const String&) override {}
  bool IsRegularFileOrMissing(const String& path) override;
  String ResolveLink(const String& path) override;
  LockResult LockLog(const String& log, std::unique_ptr<FileLock>* lock, Failure* failure) override;
  bool DeleteFile(const String& path) override;
  Failure LastFailure() override { return last_failure; }
  /// What LastFailure answers.
  Failure last_failure;
  int64_t FileSize(const String& path) override;
  int64_t DiskSize(const String& path) override;
  String DecodeAnsi(std::string_view bytes) override;
  std::string EncodeAnsi(StringView text) override;

 private:
  friend class FakeAppendFile;
  bool Fails(const std::string& step, const String& path);
  /// `path` (normal) with a folder link along it replaced by its target;
  /// false for a path through a link below `within`.
  bool Reach(const String& path, String* real) const;
  String Normal(const String& path) const;
  String Parent(const String& path) const;
  /// Moves the entry `f` (normal, reached) and what lies below it to `t`.
  void MoveNodes(const String& f, const String& t);
  int64_t last_id_ = 0;

  // Held by every call, so that the workers of a walk may share the fake;
  // recursive, as the hooks above may call back into it. A copy of the fake
  // (what a killed process leaves) has a lock of its own.
  struct Lock : std::recursive_mutex {
    Lock() = default;
    Lock(const Lock&) {}
    Lock& operator=(const Lock&) { return *this; }
  };
  mutable Lock mutex_;
  PathStyle style_;
  std::map<String, Node> nodes_;
  std::vector<String> order_;  // creation order, the listing order
  std::map<String, std::pair<int, RenameResult>> rename_failures_;
};

/// A console that records what is written and plays back typed keys.
class FakeConsole : public Console {
 public:
  /// Everything written, with every beep as U+0007 at its place.
  String out;
  /// Keys that ReadKey returns, in order; Esc once they run out, and from
  /// then on `InputEnded`.
  std::deque<char16_t> keys;
  bool input_ended = false;
  /// EscPressed answers true on its n-th call (1-based); 0 never.
  int esc_on_poll = 0;
  int polls = 0;
  int key_reads = 0;
  bool no_screen = true;
  int window_height = 0;
  int col = 1, row = 1;
  bool interrupted = false;
  bool catching = false;
  /// A person answers at a terminal; false: keys come from a script.
  bool can_ask = true;
  /// Standard output is that terminal; false: it is redirected and what is
  /// written at the terminal goes to `terminal` instead of `out`.
  bool output_is_terminal = true;
  String terminal;
  bool at_terminal = false;
  /// What was written to standard error (ToErrors), beeps included.
  String errors;
  bool at_errors = false;
  /// Standard error is another file than standard output (ErrorsApart).
  bool errors_apart = false;

  void Write(StringView text) override;
  bool NoScreen() const override { return no_screen; }
  int WindowHeight() const override { return window_height; }
  int CursorCol() override { return no_screen ? 0 : col; }
  int CursorRow() override { return no_screen ? 0 : row; }
  void SetCursor(int c, int r) override {
    col = c;
    row = r;
  }
  bool InputPending() override { return !keys.empty(); }
  char16_t ReadKey() override;
  bool InputEnded() override { return input_ended; }
  bool EscPressed() override;
  void Beep() override {
    (at_terminal && !output_is_terminal ? terminal
     : at_errors && !at_terminal        ? errors
                                        : out) += u'\a';
  }
  /// Called at every change of `catching`, with the new state.
  std::function<void(bool on)> on_catch;
  void CatchInterrupts(bool on) override {
    catching = on;
    if (on_catch) on_catch(on);
  }
  bool InterruptRequested() override { return interrupted; }
  void ToTerminal(bool on) override { at_terminal = on; }
  void ToErrors(bool on) override { at_errors = on; }
  bool CanAsk() override { return can_ask; }
  bool OutputIsTerminal() override { return output_is_terminal; }
  bool ErrorsApart() override { return errors_apart; }
  /// Standard output whatever ToErrors says: `out`.
  void WriteOutput(StringView text) override { out += text; }
  /// The clock: `now_ms`, which then moves on by `ms_per_read`.
  int64_t now_ms = 0;
  int64_t ms_per_read = 0;
  int clock_reads = 0;
  int64_t Milliseconds() override {
    ++clock_reads;
    const int64_t now = now_ms;
    now_ms += ms_per_read;
    return now;
  }

  /// `out` as UTF-8, for readable test failures.
  std::string Text() const;
};

/// A code page given by its table: single bytes, and pairs that start with
/// a lead byte. A byte outside the table is left out, and so is a lead byte
/// whose pair is not in the table (the byte after it is read afresh); a lead
/// byte at the end is an incomplete sequence.
class FakeCodePage : public CodePage {
 public:
  std::map<unsigned char, char16_t> singles;
  std::map<std::pair<unsigned char, unsigned char>, char16_t> pairs;

  size_t Decode(std::string_view bytes, String* out) const override {
    size_t i = 0;
    while (i < bytes.size()) {
      const auto lead = static_cast<unsigned char>(bytes[i]);
      if (IsLead(lead)) {
        if (i + 1 == bytes.size()) return i;
        const auto pair = pairs.find({lead, static_cast<unsigned char>(bytes[i + 1])});
        if (pair == pairs.end()) {
          ++i;
          continue;
        }
        out->push_back(pair->second);
        i += 2;
        continue;
      }
      const auto single = singles.find(lead);
      if (single != singles.end()) out->push_back(single->second);
      ++i;
    }
    return i;
  }

 private:
  bool IsLead(unsigned char byte) const {
    const auto at = pairs.lower_bound({byte, 0});
    return at != pairs.end() && at->first.first == byte;
  }
};

/// ASCII, and Latin-1 above 0x9F (0xA0..0xFF as U+00A0..U+00FF); 0x80..0x9F
/// are not in it.
inline FakeCodePage FakeLatin1() {
  FakeCodePage page;
  for (int b = 0x01; b <= 0xFF; ++b)
    if (b < 0x80 || b > 0x9F)
      page.singles[static_cast<unsigned char>(b)] = static_cast<char16_t>(b);
  return page;
}

/// A process with a fixed program path and arguments.
class FakeProcess : public Process {
 public:
  /// The code pages this machine knows, by their names in upper case.
  std::map<String, FakeCodePage> code_pages;
  std::vector<String> code_pages_opened;

  std::unique_ptr<CodePage> OpenCodePage(StringView name) override {
    String upper(name);
    for (char16_t& c : upper)
      if (c >= u'a' && c <= u'z') c = static_cast<char16_t>(c - u'a' + u'A');
    code_pages_opened.push_back(upper);
    const auto at = code_pages.find(upper);
    if (at == code_pages.end()) return nullptr;
    return std::make_unique<FakeCodePage>(at->second);
  }

  String program_path = u"C:\\Tools\\fnclean.exe";
  std::vector<String> arguments;
  char16_t option_char = u'/';
  FormatSettings settings;
  bool program_folder_writable = true;
  String shipped_folder;
  String settings_folder = u"C:\\Users\\U\\AppData\\Local\\fnclean\\";
  String history_folder = u"C:\\Users\\U\\AppData\\Local\\fnclean\\";

  /// The user's language: the translation of each German text it has one of.
  std::map<String, String> translations;

  String ProgramPath() override { return program_path; }
  String Translate(StringView german) override {
    const auto at = translations.find(String(german));
    return at == translations.end() ? String(german) : at->second;
  }
  bool ProgramFolderWritable() override { return program_folder_writable; }
  String ShippedFolder() override { return shipped_folder; }
  String UserFolder(UserFiles kind) override {
    return kind == UserFiles::kSettings ? settings_folder : history_folder;
  }
  std::vector<String> Arguments() override { return arguments; }
  char16_t OptionChar() const override { return option_char; }
  FormatSettings LocaleFormatSettings() override { return settings; }
  void QuietCriticalErrors() override {}
  void RestoreErrorMode() override {}
  int ExitStatus(RunStatus status) const override { return static_cast<int>(status); }
};

}  // namespace fnclean
