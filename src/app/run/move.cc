#include "app/run/move.h"

namespace fnclean {

HeldAttributes::HeldAttributes(FileSystem& fs, const String& path, int32_t attributes)
    : fs_(fs), path_(path), attributes_(attributes) {}

bool HeldAttributes::ClearIfBlocking() {
  if (tried_) return false;
  tried_ = true;
  if (!fs_.AttributesBlockRenames()) return false;
  if (attributes_ == -1) attributes_ = fs_.GetAttributes(path_);
  if (attributes_ == -1 || (attributes_ & (kAttrReadOnly | kAttrHidden | kAttrSystem)) == 0)
    return false;
  fs_.SetAttributes(path_, 0);
  cleared_ = true;
  return true;
}

void HeldAttributes::WriteBack(const String& path) {
  if (cleared_) fs_.SetAttributes(path, attributes_);
}

RenameResult MoveWithRetries(FileSystem& fs, const String& from, const String& to,
                             HeldAttributes* held, int attempts, PlaceholderNotes* notes) {
  RenameResult result = RenameResult::kBusy;
  for (int attempt = 0; attempt < attempts; ++attempt) {
    result = fs.RenameNoReplaceNoted(from, to, notes);
    if (result != RenameResult::kBusy) break;
    if (held) held->ClearIfBlocking();
  }
  return result;
}

}  // namespace fnclean
