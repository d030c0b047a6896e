#include "app/naming/free_names.h"

#include "support/paths.h"

namespace fnclean {

namespace {

// True when `name` could be a numbered name a search hands out: "_" and a
// digit somewhere in it.
bool MayBeNumbered(StringView name) {
  for (size_t i = 0; i + 1 < name.size(); ++i)
    if (name[i] == u'_' && name[i + 1] >= u'0' && name[i + 1] <= u'9') return true;
  return false;
}

}  // namespace

String FittedName(const FileSystem& fs, StringView stem, StringView suffix, StringView ext,
                  const NameRules& rules) {
  String name;
  name.reserve(stem.size() + suffix.size() + ext.size());
  name.assign(suffix);
  name.append(ext);
  size_t keep = FittingStemLength(stem, name, rules);
  for (;;) {
    name.assign(stem.substr(0, keep));
    name.append(suffix);
    name.append(ext);
    if (fs.NameFits(name)) return name;
    // One character less: both halves of a surrogate pair go together.
    size_t cut = 1;
    if (keep >= 2 && stem[keep - 1] >= 0xDC00 && stem[keep - 1] <= 0xDFFF &&
        stem[keep - 2] >= 0xD800 && stem[keep - 2] <= 0xDBFF)
      cut = 2;
    if (keep <= cut) break;
    keep -= cut;
  }
  // Even one character of the stem is too long with this extension: the
  // full name is handed out and its rename fails with the usual message.
  name.assign(stem);
  name.append(suffix);
  name.append(ext);
  return name;
}

void FreeNames::Enter(const String& folder) {
  if (!folder.empty() && SameUnits(folder, folder_)) return;
  folder_ = folder;
  state_ = State::kUnknown;
  taken_.clear();
  folders_.clear();
  next_.clear();
}

void FreeNames::Reload(FileSystem& fs) {
  fold_case_ = fs.Style() == PathStyle::kWindows;
  taken_.clear();
  folders_.clear();
  // What the folder holds may have changed in ways the memo cannot tell.
  next_.clear();
  Listing entries;
  if (!fs.ListFolder(folder_, &entries)) {
    state_ = State::kUnlisted;
    return;
  }
  state_ = State::kListed;
  taken_.reserve(entries.size());
  for (const DirEntry& e : entries) ++(e.is_folder ? folders_ : taken_)[Key(e.name)];
}

String FreeNames::Key(StringView name) const { return NameKey(name, rules_, fold_case_); }

bool FreeNames::OwnFile(StringView name, const std::vector<String>& own) const {
  for (const String& path : own) {
    if (path.size() != folder_.size() + name.size()) continue;
    const StringView p(path);
    if (SameText(p.substr(0, folder_.size()), folder_) && SameText(p.substr(folder_.size()), name))
      return true;
  }
  return false;
}

bool FreeNames::Taken(FileSystem& fs, const String& name, const std::vector<String>& own,
                      bool any_entry) {
  if (NameRefused(name, rules_) || OwnFile(name, own)) return true;
  any_entry |= rules_.whole_names;
  if (state_ == State::kListed) {
    const String key = Key(name);
    return taken_.count(key) != 0 || (any_entry && folders_.count(key) != 0);
  }
  const String path = folder_ + name;
  return fs.FileExists(path) || (any_entry && fs.DirectoryExists(path));
}

bool FreeNames::HoldsFolder(const String& name) const {
  return state_ == State::kListed && folders_.count(Key(name)) != 0;
}

void FreeNames::MarkTaken(const String& name) {
  if (state_ == State::kListed) ++taken_[Key(name)];
}

String FreeNames::Find(FileSystem& fs, StringView stem, StringView ext,
                       const std::vector<String>& own, bool any_entry) {
  if (state_ == State::kUnknown) Reload(fs);
  String name(stem);
  name.append(ext);
  if (!Taken(fs, name, own, any_entry)) return name;
  String base, tail;
  NumberedParts(stem, ext, rules_, &base, &tail);
  // Without a listing every candidate is asked for, from 1 on, as the file
  // system answers at this moment.
  int64_t first = 1;
  int64_t* next = &first;
  if (state_ == State::kListed) {
    String key = Key(base);
    key += u'/';  // in no name on either system
    key += Key(tail);
    next = &next_.try_emplace(std::move(key), 1).first->second;
  }
  for (;; ++*next) {
    name = FittedName(fs, base, u"_" + IntToStr(*next), tail, rules_);
    // A number never makes a name the rules refuse, unless the stem had to be
    // cut into such a name; no number would help then, and the rename fails
    // on its own where it must.
    if (!Taken(fs, name, own, any_entry) || NameRefused(name, rules_)) return name;
  }
}

void FreeNames::Moved(StringView from, StringView to, bool folder) {
  if (state_ != State::kListed) return;
  std::unordered_map<String, int>& names = folder ? folders_ : taken_;
  if (const auto it = names.find(Key(from)); it != names.end() && --it->second <= 0)
    names.erase(it);
  ++names[Key(to)];
  // A numbered name that became free may be the lowest free one again.
  if (MayBeNumbered(from)) next_.clear();
}

}  // namespace fnclean
