// The no-replace rename on POSIX, for every file system: an atomic
// renameat2(RENAME_NOREPLACE) where the file system knows the flag, a hard
// link and an unlink where it has hard links (files only), and otherwise a
// placeholder (an empty file, or an empty folder for a folder) that reserves
// the target name before a plain rename moves over it.
//
// A way that a file system refuses without a word about the target (it does
// not know the flag, has no hard links, or answers them with an I/O error)
// gives way to the next one for that file. On a network share or a FUSE file
// system every call is a round trip, so what a file system refuses is
// remembered per device and not tried again, and identities are taken from
// what the kernel already holds where it can answer without asking the file
// system once more.
#pragma once

#include <sys/types.h>

#include <atomic>
#include <cstdint>
#include <mutex>
#include <utility>
#include <vector>

#include "support/strings.h"
#include "system/file_system.h"

namespace fnclean {

/// Renames by making a hard link at `to` and removing `from`; like every
/// rename here it never replaces an existing `to`. For file systems that
/// refuse an atomic no-replace rename. False, with nothing changed, on
/// failure.
bool RenameByLink(const std::string& from, const std::string& to);

/// Where a placeholder is told of (`FileSystem::RenameNoReplaceNoted`): the
/// notes and both paths as the core spells them.
struct PlaceholderTell {
  PlaceholderNotes* notes;
  const String& from;
  const String& to;
};

/// Renames `from` in the folder `from_dir` to `to` in `to_dir` (each folder a
/// descriptor, or AT_FDCWD for a path) and never replaces an existing `to`.
/// Works on every file system: `RenameNoReplaceBy` the system's calls, with
/// what the file systems of this process refused so far. 0 on success, else
/// the errno value of the failure (EEXIST: the name is taken).
int RenameNoReplaceAt(int from_dir, const char* from, int to_dir, const char* to,
                      const PlaceholderTell* tell = nullptr);

/// The identity of an entry as `PlaceholderNotes::Made` is told it and
/// `FileSystem::RemovePlaceholder` compares it: "device:inode".
String PlaceholderIdentity(uint64_t device, uint64_t inode);

/// The ways of one no-replace rename, each tried on its own; every call
/// answers 0 or the errno value of its failure.
class RenameWays {
 public:
  virtual ~RenameWays() = default;
  /// renameat2 with RENAME_NOREPLACE.
  virtual int WithFlag() = 0;
  /// A hard link to the source at the target.
  virtual int Link() = 0;
  /// After `Link`: the source removed; where that fails, the link again.
  virtual int DropSource() = 0;
  /// `RenameByPlaceholderAt`; `folder` tells whether the source was a folder.
  virtual int ByPlaceholder(bool* folder) = 0;

  struct FolderFacts {
    dev_t device;      ///< the file system that holds the target's folder
    bool owners_only;  ///< the source's folder lets only an entry's owner move it
  };
  /// What the kernel knows of the folders; false when it cannot tell.
  virtual bool Folder(FolderFacts* facts) = 0;
};

/// What file systems were found to refuse, per device, for every thread.
class RenameMemory {
 public:
  enum : unsigned {
    kNoRenameFlag = 1,  ///< renameat2 with RENAME_NOREPLACE
    kNoHardLinks = 2,
  };
  /// True once any file system refused anything: until then no device needs
  /// to be looked at, so a local disk pays nothing for the table.
  bool Any() const;
  /// The refusals noted for `device`.
  unsigned Of(dev_t device);
  void Note(dev_t device, unsigned refused);

 private:
  std::atomic<bool> any_{false};
  std::mutex mutex_;
  std::vector<std::pair<dev_t, unsigned>> table_;
};

/// A no-replace rename by the first of `ways` that works here: renameat2
/// with RENAME_NOREPLACE, a hard link and the source removed, or a
/// placeholder. A way refused without a word about the target (EINVAL,
/// EPERM, EOPNOTSUPP, ENOSYS, EIO, EXDEV, EMLINK; never EEXIST) gives way
/// to the next one, and once a later way succeeded, that refusal is noted
/// in `memory` for the device and the way is not tried there again (a
/// device number that passes to another file system later costs time, never
/// a name). Any other failure is the answer, and so is the last way's. Hard
/// links are never made in a folder that lets only an entry's owner move
/// it (sticky). 0 on success, else the errno value of the failure.
int RenameNoReplaceBy(RenameWays& ways, RenameMemory& memory);

/// The steps of `RenameNoReplaceAt`, each on its own; same arguments and
/// results. `RenameByLinkAt`: a hard link at `to`, then `from` removed.
/// `RenameByPlaceholderAt`: for file systems without hard links; `to` is
/// created empty and exclusively, which reserves the name, and `from` is
/// renamed over that placeholder, which is removed again when the rename
/// fails. The source is not looked at first: it is taken for a file, and
/// when the rename tells it is a folder, the name is reserved by an empty
/// folder instead. A placeholder that is no longer the empty file
/// created here is left alone (EEXIST); a folder is never renamed over a
/// folder that holds anything. Only a replacement of the placeholder in the
/// moment between that check and the rename itself goes unnoticed. With
/// `tell`, each placeholder is told to its notes before it is made, once it
/// is made and once it is gone (EIO where a note cannot be written). A
/// placeholder has no permission bits (`FileSystem::RemovePlaceholder`).
int RenameByLinkAt(int from_dir, const char* from, int to_dir, const char* to);
int RenameByPlaceholderAt(int from_dir, const char* from, int to_dir, const char* to,
                          const PlaceholderTell* tell = nullptr);

}  // namespace fnclean
