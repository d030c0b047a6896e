#include "app/walk/preview_fs.h"

#include "support/paths.h"

namespace fnclean {

String PreviewFileSystem::Key(StringView text) const {
  return style_ == PathStyle::kWindows ? AnsiUpperCase(text) : String(text);
}

void PreviewFileSystem::Split(StringView path, String* folder_key, String* name_key) const {
  *folder_key = Key(ExtractFilePath(path, style_));
  *name_key = Key(ExtractFileName(path, style_));
}

PreviewFileSystem::State PreviewFileSystem::Look(const String& path, const Moved** moved) const {
  String folder, name;
  Split(path, &folder, &name);
  const auto in_folder = moved_.find(folder);
  if (in_folder != moved_.end()) {
    const auto found = in_folder->second.find(name);
    if (found != in_folder->second.end()) {
      *moved = &found->second;
      return State::kMoved;
    }
  }
  return gone_.count(folder + name) != 0 ? State::kGone : State::kReal;
}

RenameResult PreviewFileSystem::RenameNoReplace(const String& from, const String& to) {
  list_failure_ = Failure();
  const bool is_folder = !FileExists(from);
  if (is_folder && !DirectoryExists(from)) return RenameResult::kSourceGone;
  const bool same_entry = style_ == PathStyle::kWindows && from != to && Key(from) == Key(to);
  if (!same_entry && (FileExists(to) || DirectoryExists(to))) return RenameResult::kTaken;
  String from_folder, from_name;
  Split(from, &from_folder, &from_name);
  Moved entry{ExtractFileName(to, style_), from, is_folder};
  const Moved* moved = nullptr;
  if (Look(from, &moved) == State::kMoved) {
    entry.real = moved->real;
    auto in_folder = moved_.find(from_folder);
    in_folder->second.erase(from_name);
    if (in_folder->second.empty()) moved_.erase(in_folder);
  } else {
    gone_.insert(from_folder + from_name);
  }
  String to_folder, to_name;
  Split(to, &to_folder, &to_name);
  moved_[to_folder][to_name] = std::move(entry);
  return RenameResult::kDone;
}

int32_t PreviewFileSystem::GetAttributes(const String& path) {
  const Moved* moved = nullptr;
  switch (Look(path, &moved)) {
    case State::kMoved:
      return real_.GetAttributes(moved->real);
    case State::kGone:
      return -1;
    case State::kReal:
      break;
  }
  return real_.GetAttributes(path);
}

bool PreviewFileSystem::FileExists(const String& path) {
  const Moved* moved = nullptr;
  switch (Look(path, &moved)) {
    case State::kMoved:
      return !moved->is_folder;
    case State::kGone:
      return false;
    case State::kReal:
      break;
  }
  return real_.FileExists(path);
}

bool PreviewFileSystem::DirectoryExists(const String& path) {
  // A folder asked for with its trailing delimiter is looked up by its name.
  const String bare = path.size() > 1 && IsPathBreak(path.back(), style_) && path.back() != u':'
                          ? path.substr(0, path.size() - 1)
                          : path;
  const Moved* moved = nullptr;
  switch (Look(bare, &moved)) {
    case State::kMoved:
      return moved->is_folder;
    case State::kGone:
      return false;
    case State::kReal:
      break;
  }
  return real_.DirectoryExists(path);
}

bool PreviewFileSystem::ListFolder(const String& folder, Listing* entries) {
  Listing real;
  if (!real_.ListFolder(folder, &real)) {
    list_failure_ = real_.LastFailure();
    return false;
  }
  const String folder_key = Key(IncludeTrailingPathDelimiter(folder, style_));
  const auto in_folder = moved_.find(folder_key);
  entries->Clear();
  for (const DirEntry& e : real) {
    const String name_key = Key(e.name);
    if (gone_.count(folder_key + name_key) != 0) continue;
    if (in_folder != moved_.end() && in_folder->second.count(name_key) != 0) continue;
    entries->Add(e);
  }
  if (in_folder != moved_.end())
    for (const auto& [key, moved] : in_folder->second)
      entries->Add(moved.name).is_folder = moved.is_folder;
  return true;
}

bool PreviewFileSystem::ReadFile(const String& path, size_t limit, std::string* bytes,
                                 Failure* failure) {
  const Moved* moved = nullptr;
  switch (Look(path, &moved)) {
    case State::kMoved:
      return real_.ReadFile(moved->real, limit, bytes, failure);
    case State::kGone:
      *failure = {Fault::kNotFound, 0, path};
      return false;
    case State::kReal:
      break;
  }
  return real_.ReadFile(path, limit, bytes, failure);
}

bool PreviewFileSystem::ReadFileRange(const String& path, int64_t offset, size_t length,
                                      std::string* bytes, Failure* failure) {
  const Moved* moved = nullptr;
  switch (Look(path, &moved)) {
    case State::kMoved:
      return real_.ReadFileRange(moved->real, offset, length, bytes, failure);
    case State::kGone:
      bytes->clear();
      *failure = {Fault::kNotFound, 0, path};
      return false;
    case State::kReal:
      break;
  }
  return real_.ReadFileRange(path, offset, length, bytes, failure);
}

int64_t PreviewFileSystem::FileSize(const String& path) {
  const Moved* moved = nullptr;
  switch (Look(path, &moved)) {
    case State::kMoved:
      return real_.FileSize(moved->real);
    case State::kGone:
      return -1;
    case State::kReal:
      break;
  }
  return real_.FileSize(path);
}

}  // namespace fnclean
