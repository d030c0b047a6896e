#include "platform/posix/held_folders_posix.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <utility>

#include "platform/posix/posix_platform.h"
#include "platform/posix/rename_posix.h"
#include "support/codec.h"

namespace fnclean {
namespace {

/// Whether a directory entry is a folder, a link, or neither. Regular files
/// are answered from the entry alone; only links and file systems that leave
/// the type open cost a stat.
void ClassifyEntry(int dir_fd, const dirent& entry, DirEntry* out) {
  unsigned char type = entry.d_type;
  if (type == DT_UNKNOWN) {
    struct stat st;
    if (fstatat(dir_fd, entry.d_name, &st, AT_SYMLINK_NOFOLLOW) == 0) {
      type = S_ISDIR(st.st_mode) ? DT_DIR : S_ISLNK(st.st_mode) ? DT_LNK : DT_REG;
    }
  }
  out->is_link = type == DT_LNK;
  if (type == DT_DIR) {
    out->is_folder = true;
  } else if (type == DT_LNK) {
    struct stat st;
    out->is_folder = fstatat(dir_fd, entry.d_name, &st, 0) == 0 && S_ISDIR(st.st_mode);
  }
}

// The chain of folders held open, from the outermost folder asked for down
// to the one in use, each opened relative to the one above it.
class FolderChain {
 public:
  FolderChain() = default;
  FolderChain(const FolderChain&) = delete;
  FolderChain& operator=(const FolderChain&) = delete;
  ~FolderChain() { Drop(); }

  /// A descriptor of `folder` (bytes, no trailing "/" but for the root),
  /// valid until the next call; -1 with errno set when it cannot be opened.
  /// `fresh` opens the folder itself anew even when it is held.
  int Open(const std::string& folder, bool fresh) {
    while (!levels_.empty() && !Within(folder, levels_.back().path)) Pop();
    if (fresh && !levels_.empty() && levels_.back().path == folder) Pop();
    if (!levels_.empty() && levels_.back().path == folder) return levels_.back().fd;
    // Up to the start of the walk the path is taken as named, links and all;
    // below it one name at a time, and a link there is never followed: a
    // folder swapped for a link while the walk runs would lead it out of
    // the tree.
    const size_t named_end =
        !start_.empty() && Within(folder, start_) ? start_.size() : folder.size();
    size_t done = 0;  // bytes of `folder` that the top level stands for
    int base = AT_FDCWD;
    if (!levels_.empty()) {
      const std::string& top = levels_.back().path;
      done = top == "/" ? 1 : top.size() + 1;
      base = levels_.back().fd;
    }
    while (done < folder.size() || levels_.empty()) {
      size_t end;
      int flags = O_RDONLY | O_DIRECTORY | O_CLOEXEC;
      if (done >= named_end && !levels_.empty()) {
        end = std::min(folder.find('/', done), folder.size());
        flags |= O_NOFOLLOW;
      } else {
        // Down in pieces short enough for one system call, at "/" boundaries.
        end = named_end;
        if (end - done >= kPiece) {
          end = folder.rfind('/', done + kPiece);
          if (end == std::string::npos || end <= done) end = folder.find('/', done + 1);
          if (end == std::string::npos || end > named_end) end = named_end;
          if (end == 0) end = 1;  // the root itself
        }
      }
      const std::string piece = folder.substr(done, end - done);
      const int fd = openat(base, piece.c_str(), flags);
      if (fd < 0) {
        // O_DIRECTORY answers a link with ENOTDIR; the reason to give is the
        // link.
        struct stat st;
        if ((flags & O_NOFOLLOW) && errno == ENOTDIR &&
            fstatat(base, piece.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(st.st_mode))
          errno = ELOOP;
        return -1;
      }
      Push(folder.substr(0, end), fd);
      base = fd;
      done = end == 1 && folder[0] == '/' ? 1 : end + 1;
      if (end >= folder.size()) break;
    }
    return levels_.back().fd;
  }

  /// The folders below `folder` (bytes as for Open; empty: none) are opened
  /// from now on one name at a time without following a link.
  void KeepWithin(std::string folder) {
    Drop();
    start_ = std::move(folder);
  }

  /// Closes every folder held.
  void Drop() {
    while (!levels_.empty()) Pop();
  }

 private:
  // Enough for any tree without running out of descriptors.
  static constexpr size_t kMaxLevels = 64;
  static constexpr size_t kPiece = PATH_MAX / 2;

  struct Level {
    std::string path;
    int fd;
  };

  // True when `path` is `folder` or lies below it.
  static bool Within(const std::string& path, const std::string& folder) {
    if (folder == "/") return !path.empty() && path[0] == '/';
    return path.size() >= folder.size() && path.compare(0, folder.size(), folder) == 0 &&
           (path.size() == folder.size() || path[folder.size()] == '/');
  }

  void Push(std::string path, int fd) {
    if (levels_.size() == kMaxLevels) {
      // The outermost levels go first; reaching them again opens them anew,
      // from the top and by the same rules.
      close(levels_.front().fd);
      levels_.erase(levels_.begin());
    }
    levels_.push_back({std::move(path), fd});
  }

  void Pop() {
    close(levels_.back().fd);
    levels_.pop_back();
  }

  std::vector<Level> levels_;
  std::string start_;  // the walk's start; empty: no bound
};

// A folder of a path, and its bytes as FolderChain takes them; kept from one
// path to the next, since a walk renames many files in one folder.
struct NativeFolder {
  String path;
  std::string bytes;
};

// A path split into its folder and the entry's name (bytes).
bool SplitNative(StringView path, NativeFolder* folder, std::string* name) {
  const size_t slash = path.rfind(u'/');
  EncodeUtf8Escaped(slash == StringView::npos ? path : path.substr(slash + 1), name);
  if (name->empty() || name->find('\0') != std::string::npos) return false;
  const StringView folder_path = slash == StringView::npos ? StringView(u".")
                                 : slash == 0              ? StringView(u"/")
                                                           : path.substr(0, slash);
  if (!SameUnits(folder_path, folder->path) || folder->bytes.empty()) {
    folder->path.assign(folder_path);
    EncodeUtf8Escaped(folder_path, &folder->bytes);
  }
  return folder->bytes.find('\0') == std::string::npos;
}

// A folder's bytes as FolderChain takes them: no trailing "/" but for the
// root, "." for the current folder.
void TrimFolder(std::string* native) {
  while (native->size() > 1 && native->back() == '/') native->pop_back();
  if (native->empty()) *native = ".";
}

}  // namespace

struct HeldFolders::State {
  FolderChain folders;
  // Kept to spare allocations per rename.
  NativeFolder from_folder, to_folder;
  std::string from_name, to_name;
};

namespace {

std::atomic<uint64_t> held_generations{0};

}  // namespace

HeldFolders::HeldFolders() : generation_(++held_generations) {}

HeldFolders::~HeldFolders() = default;

void HeldFolders::KeepWithin(const String& folder) {
  std::string native;
  if (!folder.empty() && ToNative(folder, &native)) TrimFolder(&native);
  const std::lock_guard hold(lock_);
  states_.clear();
  start_ = std::move(native);
  generation_ = ++held_generations;
}

HeldFolders::State& HeldFolders::Mine() {
  // Nearly every call finds its chain here, without a lock.
  thread_local uint64_t cached_generation = 0;
  thread_local State* cached = nullptr;
  const uint64_t generation = generation_;
  if (cached_generation == generation) return *cached;
  const std::lock_guard hold(lock_);
  std::unique_ptr<State>& state = states_[std::this_thread::get_id()];
  if (!state) {
    state = std::make_unique<State>();
    state->folders.KeepWithin(start_);
  }
  cached_generation = generation;
  cached = state.get();
  return *state;
}

RenameResult HeldFolders::RenameNoReplace(const String& from, const String& to, int* failure_seen,
                                          PlaceholderNotes* notes) {
  State& state = Mine();
  FolderChain& folders = state.folders;
  std::string& from_name = state.from_name;
  std::string& to_name = state.to_name;
  if (!SplitNative(from, &state.from_folder, &from_name) ||
      !SplitNative(to, &state.to_folder, &to_name))
    return RenameResult::kFailed;
  const std::string& from_folder = state.from_folder.bytes;
  const std::string& to_folder = state.to_folder.bytes;
  const auto failed = [failure_seen](int error) {
    *failure_seen = error;
    return RenameFailure(error);
  };
  int failure = 0;
  for (int attempt = 0; attempt < 2; ++attempt) {
    // A folder held from before may have been removed (and made anew)
    // since; then the chain is opened once more from the top.
    if (attempt > 0) folders.Drop();
    int from_dir = folders.Open(from_folder, false);
    if (from_dir < 0) return failed(errno);
    int to_dir = from_dir;
    int own_from = -1;
    if (to_folder != from_folder) {
      // Renames within one folder are the rule; for another folder the
      // source's folder is held only for this call.
      own_from = dup(from_dir);
      from_dir = own_from;
      to_dir = folders.Open(to_folder, false);
    }
    const UniqueFd guard(own_from);
    if (from_dir < 0 || to_dir < 0) {
      *failure_seen = errno;
      return RenameResult::kFailed;
    }
    const PlaceholderTell tell{notes, from, to};
    failure = RenameNoReplaceAt(from_dir, from_name.c_str(), to_dir, to_name.c_str(),
                                notes != nullptr ? &tell : nullptr);
    if (failure == 0) return RenameResult::kDone;
    if (failure != ENOENT) break;
  }
  return failed(failure);
}

bool HeldFolders::ListFolder(const String& folder, Listing* entries, int* failure) {
  FolderChain& folders = Mine().folders;
  entries->Clear();
  std::string native;
  if (!ToNative(folder, &native)) {
    *failure = EINVAL;
    return false;
  }
  TrimFolder(&native);
  // The folder is opened anew for every listing, so what is held never
  // outlives a folder that was replaced since.
  int held = folders.Open(native, true);
  if (held < 0 && errno == ENOENT) {
    // A folder above it may have been replaced since it was held.
    folders.Drop();
    held = folders.Open(native, true);
  }
  if (held < 0) {
    *failure = errno;
    return false;
  }
  DIR* dir = fdopendir(openat(held, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (dir == nullptr) {
    *failure = errno;
    return false;
  }
  const int dir_fd = dirfd(dir);
  bool ok = true;
  for (;;) {
    errno = 0;
    const dirent* entry = readdir(dir);
    if (entry == nullptr) {
      ok = errno == 0;
      if (!ok) *failure = errno;
      break;
    }
    const char* name = entry->d_name;
    if (name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0'))) continue;
    ClassifyEntry(dir_fd, *entry, &entries->AddUtf8(name));
  }
  closedir(dir);
  if (!ok) entries->Clear();
  return ok;
}

}  // namespace fnclean
