// Moving one entry to a new name without ever replacing another: the
// attempts in a row and the attributes that may stand in the way. The walk
// and the undo both move entries this way.
#pragma once

#include <cstdint>

#include "support/strings.h"
#include "system/file_system.h"

namespace fnclean {

/// A file's attributes, for a rename that they may block. Nothing is read
/// or written while the rename goes through: a rename keeps the attributes.
/// Only when the system refuses it and the attributes could be the reason
/// (read-only, hidden or system set) are they cleared for the attempts that
/// follow, and written back afterwards.
class HeldAttributes {
 public:
  /// `attributes` as a listing gave them; -1 when not known (they are read
  /// only if the rename is refused).
  HeldAttributes(FileSystem& fs, const String& path, int32_t attributes = -1);
  /// Called after an attempt answered kBusy: clears the attributes of the path when
  /// they may be the reason, once. True when they were cleared now.
  bool ClearIfBlocking();
  /// Writes the attributes back to `path` (the new name after a rename, the
  /// old one after a failure) when they were cleared.
  void WriteBack(const String& path);

 private:
  FileSystem& fs_;
  const String& path_;
  int32_t attributes_;
  bool cleared_ = false;
  bool tried_ = false;
};

/// How often a rename that the system answers with a failure that may pass
/// (kBusy) is tried in a row before it counts as failed.
inline constexpr int kRenameAttempts = 101;

/// Renames without replacing, with up to `attempts` attempts in a row while
/// the system answers kBusy. Any other answer ends the attempts at once: a
/// source that is gone, a target that is taken, or a failure (kFailed) that
/// trying again could not change. A busy attempt lets `held` clear
/// attributes that may be in the way. Placeholders on the way are told to
/// `notes` (`FileSystem::RenameNoReplaceNoted`).
RenameResult MoveWithRetries(FileSystem& fs, const String& from, const String& to,
                             HeldAttributes* held = nullptr, int attempts = kRenameAttempts,
                             PlaceholderNotes* notes = nullptr);

}  // namespace fnclean
