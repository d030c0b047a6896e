// The file system as the program sees it. One implementation per platform
// (posix/, win32/) and fakes in the tests.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "support/paths.h"
#include "support/strings.h"
#include "system/failure.h"
#include "system/listing.h"

namespace fnclean {

/// Attribute bits of the attribute word.
enum : int32_t {
  kAttrReadOnly = 0x01,
  kAttrHidden = 0x02,
  kAttrSystem = 0x04,
  kAttrDirectory = 0x10,
  kAttrArchive = 0x20,
};

/// How a no-replace rename ended.
enum class RenameResult {
  kDone,        ///< renamed
  kTaken,       ///< an entry already answers to the target name
  kSourceGone,  ///< there is no entry by the source name
  /// held for the moment (in use, locked; Windows: access denied, as a virus
  /// scanner's hold gives): may pass by itself, so another attempt can help
  kBusy,
  /// any other reason (access, a read-only medium, no room, a name the
  /// system refuses): no further attempt could change it
  kFailed,
};

/// A file open for writing at its end; closed when destroyed.
class AppendFile {
 public:
  virtual ~AppendFile() = default;

  /// Writes `bytes` at the end of the file, handed to the system at once (in
  /// one call where the system takes it all). False when not all were written.
  virtual bool Append(std::string_view bytes) = 0;

  /// Cuts the file to 0 bytes. False when it could not.
  virtual bool Truncate() = 0;

  /// Writes `bytes` after everything written so far as a pending record:
  /// handed to the system at once like a record, so that whoever reads the
  /// file after this process was killed finds it there, but kept by `Close`
  /// only once `Confirm` has made it a record. Several records may be
  /// pending at once; `ticket` names this one for `Confirm` and `Withdraw`.
  /// False when not all were written (nothing is pending then).
  virtual bool Stage(std::string_view bytes, int64_t* ticket) = 0;

  /// The pending record `ticket` becomes a record.
  virtual void Confirm(int64_t ticket) = 0;

  /// Takes the pending record `ticket` away again. The last bytes written
  /// are cut off; a record with others written behind it is overwritten
  /// with `blank` (as long as the record) where `CanBlank` allows, and
  /// stays as it is where not. False when it could not be taken away (what
  /// is left of it reads as zero bytes, or as that record).
  virtual bool Withdraw(int64_t ticket, std::string_view blank) = 0;

  /// True when a pending record with others behind it can be overwritten
  /// by `Withdraw`; where not, one record at a time is all that may be
  /// pending.
  virtual bool CanBlank() const = 0;

  /// Flushes the file to disk and closes it; false when either failed.
  virtual bool Close() = 0;
};

/// How `FileSystem::OpenAppend` treats a file that is already there.
enum class AppendMode {
  /// created; fails when anything is there already. For records read back
  /// only up to their last complete one: the system may reserve room ahead,
  /// which a killed process leaves behind as zero bytes.
  kNew,
  kEmpty,  ///< created, or cut to 0 bytes when it exists
  kKeep,   ///< created, or opened with its content kept
};

/// A lock held until it is destroyed, and by the system no longer than the
/// process lives, however the process ends.
class FileLock {
 public:
  virtual ~FileLock() = default;
};

/// How `FileSystem::LockLog` ended.
enum class LockResult {
  kLocked,       ///< the lock is held
  kBusy,         ///< another process holds it
  kUnavailable,  ///< the lock file cannot be made or locked; the failure says why
};

/// Told by a no-replace rename that reserves its target name with a
/// placeholder (an empty file or folder made at the target and renamed over;
/// POSIX file systems without RENAME_NOREPLACE and hard links), so that a
/// process killed in between leaves a record of the placeholder. Called by
/// several threads at once where several rename at once.
class PlaceholderNotes {
 public:
  virtual ~PlaceholderNotes() = default;
  /// Before a placeholder is made at `to` for the rename of `from`. False:
  /// it could not be noted, and none is made (the rename fails).
  virtual bool Making(const String& from, const String& to) = 0;
  /// The placeholder at `to` is made; `identity` tells it apart from any
  /// other entry that may take the name later. False: it could not be
  /// noted, and the placeholder goes again (the rename fails).
  virtual bool Made(const String& to, const String& identity) = 0;
  /// The placeholder at `to` is gone: renamed over, removed again, or never
  /// made.
  virtual void Gone(const String& to) = 0;
};

class FileSystem {
 public:
  virtual ~FileSystem() = default;

  /// How paths are spelled here.
  virtual PathStyle Style() const = 0;

  /// Renames `from` to `to` and never replaces: fails, changing nothing, when
  /// any entry already answers to `to`. Both paths name entries of existing
  /// folders; a failure says why, as far as the system tells, and whether it
  /// may pass by itself (kBusy) or not (kFailed).
  virtual RenameResult RenameNoReplace(const String& from, const String& to) = 0;

  /// `RenameNoReplace`, telling `notes` (where not null) of each placeholder
  /// it makes on the way.
  virtual RenameResult RenameNoReplaceNoted(const String& from, const String& to,
                                            PlaceholderNotes* notes) {
    (void)notes;
    return RenameNoReplace(from, to);
  }

  /// Removes the entry at `path` when it is still a placeholder that
  /// `RenameNoReplaceNoted` made: an empty file, or an empty folder, of
  /// `identity` (as `PlaceholderNotes::Made` was told); with `identity`
  /// empty, one that bears the mark of a placeholder (POSIX: no permission
  /// bits at all). True when it was removed.
  virtual bool RemovePlaceholder(const String& path, const String& identity) {
    (void)path;
    (void)identity;
    return false;
  }

  /// True when `name` (a bare name) is not too long for a folder entry here:
  /// at most 255 bytes of UTF-8 on POSIX, 255 UTF-16 units on Windows.
  virtual bool NameFits(StringView name) const = 0;

  /// The attribute word of an entry; -1 when it cannot be read. POSIX reports
  /// read-only for a file without write bits, and folders.
  virtual int32_t GetAttributes(const String& path) = 0;

  /// True where attributes (read-only, hidden, system) can stand in the way
  /// of a rename, so a refused rename clears them, tries again and writes
  /// them back after. POSIX permission bits never do, so a rename there
  /// leaves them alone.
  virtual bool AttributesBlockRenames() const { return true; }

  /// Writes the attribute word; failures are ignored. POSIX: permission bits
  /// never stand in the way of a rename, so the mode is left as it is.
  virtual void SetAttributes(const String& path, int32_t attributes) = 0;

  /// True for an existing file; false for a folder or a missing entry.
  virtual bool FileExists(const String& path) = 0;

  /// True for an existing folder, with or without a trailing delimiter.
  /// POSIX: a folder this process may not enter (no search permission)
  /// counts as missing, since nothing in it can be listed or renamed.
  virtual bool DirectoryExists(const String& path) = 0;

  /// Every entry of `folder` but "." and "..", in the order the file system
  /// gives them. False when the folder cannot be read; POSIX:
  /// `LastFailure` then says why.
  virtual bool ListFolder(const String& folder, Listing* entries) = 0;

  /// From now on the folders below `folder` (a walk's start, as the user
  /// named it; empty: no such bound) are entered only as the folders they
  /// are, never through a symbolic link, junction or mount point that took
  /// a folder's place: listing such a folder fails (POSIX:
  /// Fault::kSymbolicLink), and so does a rename in it. `folder` itself is reached as
  /// named, links and all, and paths outside it as before. POSIX: every
  /// folder below `folder` is reached from it one name at a time, held open
  /// and used through that descriptor. Windows: a folder below `folder` is
  /// looked at when it is listed; a swap in the moment between that look
  /// and the listing, and renames, are not guarded.
  virtual void KeepWithin(const String& folder) = 0;

  /// True when `path` lies on a file system where every call is a round trip
  /// to another machine or process: a network share or a FUSE file system
  /// (POSIX), a remote drive or a UNC path (Windows). There, several folders
  /// are worked on at once unless the command line says otherwise.
  virtual bool OnNetwork(const String&) { return false; }

  /// True where the walk tells of a folder it cannot list, with the reason,
  /// and the run counts as failed (POSIX); Windows passes it over without a
  /// word.
  virtual bool ReportsFoldersNotListed() const { return false; }

  /// The absolute form of `path` against the current folder, with "." and
  /// ".." resolved and wildcards left as they are. False when impossible.
  virtual bool ExpandFileName(const String& path, String* absolute) = 0;

  /// The current folder, with a trailing delimiter only for a root.
  virtual String CurrentDir() = 0;

  /// Reads at most `limit` bytes from the start of a file. False, with the
  /// reason in `failure`, when the file cannot be opened or read, or is not a
  /// regular file (a FIFO or device is refused at once, never waited on).
  virtual bool ReadFile(const String& path, size_t limit, std::string* bytes, Failure* failure) = 0;

  /// Reads at most `length` bytes of a file from byte `offset` on: fewer at
  /// its end, none from past it. False, with the reason in `failure`, as for
  /// `ReadFile`.
  virtual bool ReadFileRange(const String& path, int64_t offset, size_t length, std::string* bytes,
                             Failure* failure) = 0;

  /// Creates the file or replaces its content with `bytes`, in one step: the
  /// bytes go to a temporary file beside it, are flushed to disk, and that
  /// file is renamed over `path`. On failure, with the reason in `failure`,
  /// `path` is left as it was and no temporary file remains. POSIX: a
  /// failure of the system is `LastFailure` too.
  virtual bool WriteFileAtomic(const String& path, std::string_view bytes, Failure* failure) = 0;

  /// Opens a regular file for appending, creating it when it is missing.
  /// Null, with the reason in `failure`, when it cannot be opened for
  /// writing or is not a regular file (a folder, a FIFO, a device); never
  /// blocks. POSIX: a failure of the system is `LastFailure` too, and so is
  /// one of a write to the file later.
  virtual std::unique_ptr<AppendFile> OpenAppend(const String& path, AppendMode mode,
                                                 Failure* failure) = 0;

  /// Renames the file `from` over the file `to` in one step, replacing it.
  /// False, with both left as they were, on failure.
  virtual bool ReplaceFile(const String& from, const String& to) = 0;

  /// Gives the file `path` the owner and mode of the file `model`, where the
  /// process may; best effort. Only POSIX has anything to copy.
  virtual void TakeOwnerAndMode(const String& path, const String& model) = 0;

  /// True when `path` names a regular file (after links) or nothing at all;
  /// false for a folder, a FIFO, a device or a socket.
  virtual bool IsRegularFileOrMissing(const String& path) = 0;

  /// The file a symbolic link at `path` finally leads to; `path` itself when
  /// it is no link or its target cannot be found.
  virtual String ResolveLink(const String& path) = 0;

  /// Takes the exclusive lock that one run holds on the log `log` (a file
  /// that need not exist yet), without waiting, on a file beside it,
  /// "<log>.lock", removed again when the lock ends. The lock file is opened
  /// as the entry at that name only, never through a symbolic link (Windows:
  /// a reparse point), and must be a regular file. kUnavailable, with the
  /// reason in `failure` (kAccessDenied, kIsAFolder, kIsALink, kNotRegular,
  /// kCannotLock, ...), when it cannot be made or locked for any other
  /// reason than another holder.
  virtual LockResult LockLog(const String& log, std::unique_ptr<FileLock>* lock,
                             Failure* failure) = 0;

  /// Deletes a file; false when it could not.
  virtual bool DeleteFile(const String& path) = 0;

  /// Size in bytes of the entry; -1 when there is none.
  virtual int64_t FileSize(const String& path) = 0;

  /// Total bytes of the drive (file system) that holds `path`; -1 when it
  /// does not answer. An empty path asks for the current drive. POSIX: a
  /// path that does not exist or lies in a folder that may not be entered is
  /// answered for the nearest folder above it that can be reached.
  virtual int64_t DiskSize(const String& path) = 0;

  /// When the file was last written, as local time "16.12.2026 13:58";
  /// empty when unknown. Windows: always empty (no use for it there).
  virtual String ModifiedText(const String&) { return String(); }

  /// Why the calling thread's last failed rename, file creation, folder
  /// test or listing failed (`FailureText` makes the words a user reads);
  /// kNone where the system gives no reason worth showing, kExists where an
  /// entry was in the way. Windows: always kNone.
  virtual Failure LastFailure() { return Failure(); }

  /// Text in the system's ANSI code page. POSIX: UTF-8 when the bytes are
  /// valid UTF-8, Windows-1252 otherwise; encoding writes UTF-8.
  virtual String DecodeAnsi(std::string_view bytes) = 0;
  virtual std::string EncodeAnsi(StringView text) = 0;
};

}  // namespace fnclean
