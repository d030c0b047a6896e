// The folders of a walk, held open, and what is done in them: listing a
// folder and renaming an entry relative to its folder's descriptor.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <unordered_map>

#include "support/strings.h"
#include "system/file_system.h"

namespace fnclean {

/// The folders a walk works in, held open: the chain from the outermost
/// folder asked for down to the one in use, each opened relative to the one
/// above it. A rename or a listing then names only the entry itself, which
/// spares the kernel the lookup of the whole path and reaches folders at any
/// depth, far beyond PATH_MAX.
class HeldFolders {
 public:
  HeldFolders();
  ~HeldFolders();
  HeldFolders(const HeldFolders&) = delete;
  HeldFolders& operator=(const HeldFolders&) = delete;

  /// `FileSystem::RenameNoReplace`; the errno value of a failure the system
  /// reported goes to `failure`.
  RenameResult RenameNoReplace(const String& from, const String& to, int* failure,
                               PlaceholderNotes* notes = nullptr);

  /// `FileSystem::ListFolder`; the folder itself is opened anew, so what is
  /// held never outlives a folder that was replaced since. The errno value
  /// of a failure goes to `failure`.
  bool ListFolder(const String& folder, Listing* entries, int* failure);

  /// `FileSystem::KeepWithin`: below `folder` every folder is opened one
  /// name at a time relative to the one above it, with O_NOFOLLOW, also
  /// when the chain is opened anew from the top. Called while no other
  /// thread uses this object; drops every thread's chain.
  void KeepWithin(const String& folder);

 private:
  struct State;
  /// The chain of the calling thread: each thread of a walk works in folders
  /// of its own, so each holds its own chain, all under the one bound.
  State& Mine();

  std::mutex lock_;
  std::string start_;  // the bound of every chain, as FolderChain takes it
  /// Names this object and its bound for the threads' own cache of their
  /// chain; unique in the process, so that a thread never takes the chain
  /// of an object that has gone, or of an earlier bound.
  std::atomic<uint64_t> generation_;
  std::unordered_map<std::thread::id, std::unique_ptr<State>> states_;
};

}  // namespace fnclean
