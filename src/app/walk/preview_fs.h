// The file system as a cleaning run would leave it, worked out in memory.
#pragma once

#include <map>
#include <unordered_set>
#include <vector>

#include "system/file_system.h"

namespace fnclean {

/// A file system on top of the real one that renames only in memory: reads
/// answer from the real file system, corrected by the renames done here, and
/// writes change nothing. So a walk over it decides every name exactly as it
/// would over the real one, names freed or taken earlier in the run included,
/// and leaves the disk untouched. Names compare as the file system compares
/// them: case-insensitive on Windows, exactly on POSIX.
class PreviewFileSystem : public FileSystem {
 public:
  explicit PreviewFileSystem(FileSystem& real) : real_(real), style_(real.Style()) {}

  /// No-replace like the real one: fails when nothing answers to `from` or
  /// when any entry answers to `to` (on Windows, `to` may differ from `from`
  /// in case alone). A folder renamed here answers by its new name; what lies
  /// inside it answers by its real path only (a walk is done with a folder
  /// before it renames it).
  RenameResult RenameNoReplace(const String& from, const String& to) override;

  /// Entries renamed here answer with the attributes, size and content of
  /// the file they stand for; entries renamed away are missing.
  int32_t GetAttributes(const String& path) override;
  bool FileExists(const String& path) override;
  bool DirectoryExists(const String& path) override;
  /// The real listing less the names renamed away, then the names renamed
  /// into the folder here.
  bool ListFolder(const String& folder, Listing* entries) override;
  bool ReadFile(const String& path, size_t limit, std::string* bytes, Failure* failure) override;
  bool ReadFileRange(const String& path, int64_t offset, size_t length, std::string* bytes,
                     Failure* failure) override;
  int64_t FileSize(const String& path) override;

  /// Writes do nothing and report success.
  void SetAttributes(const String&, int32_t) override {}
  bool WriteFileAtomic(const String&, std::string_view, Failure* failure) override {
    *failure = Failure();
    return true;
  }
  bool DeleteFile(const String&) override { return true; }
  // A preview changes nothing, so it needs no lock.
  LockResult LockLog(const String&, std::unique_ptr<FileLock>*, Failure* failure) override {
    *failure = Failure();
    return LockResult::kUnavailable;
  }
  std::unique_ptr<AppendFile> OpenAppend(const String&, AppendMode, Failure* failure) override {
    *failure = Failure();
    return nullptr;
  }
  bool ReplaceFile(const String&, const String&) override { return true; }
  void TakeOwnerAndMode(const String&, const String&) override {}

  // The rest as the real file system answers.
  PathStyle Style() const override { return style_; }
  bool NameFits(StringView name) const override { return real_.NameFits(name); }
  bool AttributesBlockRenames() const override { return real_.AttributesBlockRenames(); }
  bool ExpandFileName(const String& path, String* absolute) override {
    return real_.ExpandFileName(path, absolute);
  }
  String CurrentDir() override { return real_.CurrentDir(); }
  bool IsRegularFileOrMissing(const String& path) override {
    return real_.IsRegularFileOrMissing(path);
  }
  String ResolveLink(const String& path) override { return real_.ResolveLink(path); }
  void KeepWithin(const String& folder) override { real_.KeepWithin(folder); }
  bool ReportsFoldersNotListed() const override { return real_.ReportsFoldersNotListed(); }
  /// Why the last listing failed, as the real file system said; kNone once
  /// a rename here (which has no system reason) came after it.
  Failure LastFailure() override { return list_failure_; }
  int64_t DiskSize(const String& path) override { return real_.DiskSize(path); }
  String DecodeAnsi(std::string_view bytes) override { return real_.DecodeAnsi(bytes); }
  std::string EncodeAnsi(StringView text) override { return real_.EncodeAnsi(text); }

 private:
  // A name given to a file here.
  struct Moved {
    String name;             // as spelled by the rename
    String real;             // the real path of the entry
    bool is_folder = false;  // the entry is a folder
  };
  enum class State { kReal, kMoved, kGone };

  // The folder part (with its delimiter) and the name, in compared form.
  void Split(StringView path, String* folder_key, String* name_key) const;
  String Key(StringView text) const;
  // What `path` is here; for a moved entry, `moved` points to it.
  State Look(const String& path, const Moved** moved) const;

  FileSystem& real_;
  PathStyle style_;
  Failure list_failure_;
  // Real paths (compared form) whose file was renamed away.
  std::unordered_set<String> gone_;
  // Folder (compared form) -> name (compared form) -> the file given that name.
  std::map<String, std::map<String, Moved>> moved_;
};

}  // namespace fnclean
