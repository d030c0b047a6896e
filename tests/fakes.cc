#include "fakes.h"

#include <algorithm>
#include <utility>

#include "support/codec.h"

namespace fnclean {

FakeFileSystem::FakeFileSystem(PathStyle style) : style_(style) {
  current_dir = style == PathStyle::kWindows ? u"C:\\Work" : u"/work";
}

String FakeFileSystem::Normal(const String& path) const {
  const std::lock_guard hold(mutex_);
  String p = path;
  const char16_t d = PathDelimiter(style_);
  while (p.size() > 1 && p.back() == d && !(style_ == PathStyle::kWindows && p.size() == 3))
    p.pop_back();
  return p;
}

String FakeFileSystem::Parent(const String& path) const {
  const std::lock_guard hold(mutex_);
  const String p = Normal(path);
  const size_t at = p.find_last_of(PathDelimiter(style_));
  if (at == String::npos) return String();
  return p.substr(0, at);
}

void FakeFileSystem::AddFolder(const String& path) {
  const std::lock_guard hold(mutex_);
  const String p = Normal(path);
  if (nodes_.count(p)) return;
  const String parent = Parent(p);
  if (!parent.empty() && parent != p) AddFolder(parent);
  nodes_[p].is_folder = true;
  nodes_[p].attributes = kAttrDirectory;
  order_.push_back(p);
}

void FakeFileSystem::AddFile(const String& path, std::string bytes, int32_t attributes) {
  const std::lock_guard hold(mutex_);
  const String p = Normal(path);
  AddFolder(Parent(p));
  if (!nodes_.count(p)) order_.push_back(p);
  Node& n = nodes_[p];
  n.is_folder = false;
  n.bytes = std::move(bytes);
  n.attributes = attributes;
}

void FakeFileSystem::AddSpecial(const String& path) {
  const std::lock_guard hold(mutex_);
  AddFile(path);
  nodes_[Normal(path)].is_special = true;
}

namespace {

// Why a read or an open of the entry `n` at `path` failed: what is there, or
// a refusal where a test made the step fail.
Failure FailureAt(const FakeFileSystem::Node* n, const String& path) {
  if (n == nullptr) return {Fault::kNotFound, 0, path};
  if (n->is_folder) return {Fault::kIsAFolder, 0, path};
  if (n->is_special) return {Fault::kNotRegular, 0, path};
  return {Fault::kAccessDenied, 0, path};
}

}  // namespace

bool FakeFileSystem::Fails(const std::string& step, const String& path) {
  const std::lock_guard hold(mutex_);
  return before_write && before_write(step, Normal(path));
}

bool FakeFileSystem::Reach(const String& path, String* real) const {
  const std::lock_guard hold(mutex_);
  const char16_t d = PathDelimiter(style_);
  for (const auto& [link, target] : folder_links) {
    if (path != link && !path.starts_with(link + d)) continue;
    if (!within.empty() && link.starts_with(within + d)) return false;
    *real = target + path.substr(link.size());
    return true;
  }
  *real = path;
  return true;
}

const FakeFileSystem::Node* FakeFileSystem::Find(const String& path) const {
  const std::lock_guard hold(mutex_);
  auto it = nodes_.find(Normal(path));
  return it == nodes_.end() ? nullptr : &it->second;
}

std::vector<String> FakeFileSystem::Names(const String& folder) const {
  const std::lock_guard hold(mutex_);
  std::vector<String> names;
  const String f = Normal(folder);
  for (const String& p : order_)
    if (nodes_.count(p) && p != f && Parent(p) == f) names.push_back(ExtractFileName(p, style_));
  return names;
}

RenameResult FakeFileSystem::RenameNoReplace(const String& from, const String& to) {
  // The hook runs without the lock, so that it may wait for another worker.
  if (before_rename) before_rename(from, to);
  const std::lock_guard hold(mutex_);
  ++rename_calls;
  if (Fails("rename", from)) return RenameResult::kFailed;
  auto fail = rename_failures_.find(from);
  if (fail != rename_failures_.end() && fail->second.first > 0) {
    --fail->second.first;
    return fail->second.second;
  }
  String f, t;
  if (!Reach(Normal(from), &f) || !Reach(Normal(to), &t)) return RenameResult::kFailed;
  if (!nodes_.count(f)) return RenameResult::kSourceGone;
  if (nodes_.count(t)) return RenameResult::kTaken;
  if ((nodes_[f].attributes & blocking_attributes) != 0) return RenameResult::kBusy;
  if (!nodes_.count(Parent(t)) || !NameFits(ExtractFileName(t, style_)))
    return RenameResult::kFailed;
  MoveNodes(f, t);
  if (after_rename) after_rename(from, to);
  return RenameResult::kDone;
}

void FakeFileSystem::MoveNodes(const String& f, const String& t) {
  // A folder takes everything below it along.
  const String below = f + PathDelimiter(style_);
  std::map<String, Node> moved;
  for (auto it = nodes_.begin(); it != nodes_.end();) {
    if (it->first == f || it->first.starts_with(below)) {
      moved[t + it->first.substr(f.size())] = std::move(it->second);
      it = nodes_.erase(it);
    } else {
      ++it;
    }
  }
  nodes_.merge(moved);
  for (String& p : order_)
    if (p == f || p.starts_with(below)) p = t + p.substr(f.size());
}

RenameResult FakeFileSystem::RenameNoReplaceNoted(const String& from, const String& to,
                                                  PlaceholderNotes* notes) {
  if (!placeholders) return RenameNoReplace(from, to);
  if (before_rename) before_rename(from, to);
  // The notes write to this file system: they are told without the lock.
  if (notes && !notes->Making(from, to)) return RenameResult::kFailed;
  String f, t;
  int64_t id = 0;
  RenameResult result = RenameResult::kDone;
  {
    const std::lock_guard hold(mutex_);
    ++rename_calls;
    if (!Reach(Normal(from), &f) || !Reach(Normal(to), &t) || !nodes_.count(Parent(t)) ||
        Fails("placeholder", to)) {
      result = RenameResult::kFailed;
    } else if (nodes_.count(t)) {
      result = RenameResult::kTaken;
    } else {
      Node& placeholder = nodes_[t];
      placeholder.is_folder = nodes_.count(f) && nodes_[f].is_folder;
      placeholder.id = id = ++last_id_;
      order_.push_back(t);
    }
  }
  if (result != RenameResult::kDone) {
    if (notes) notes->Gone(to);
    return result;
  }
  const auto remove = [&] {
    const std::lock_guard hold(mutex_);
    nodes_.erase(t);
    std::erase(order_, t);
  };
  Fails("placeholder made", to);
  if (notes && !notes->Made(to, IntToStr(id))) {
    remove();
    notes->Gone(to);
    return RenameResult::kFailed;
  }
  {
    const std::lock_guard hold(mutex_);
    if (Fails("rename", from))
      result = RenameResult::kFailed;
    else if (!nodes_.count(f))
      result = RenameResult::kSourceGone;
    else if ((nodes_[f].attributes & blocking_attributes) != 0)
      result = RenameResult::kFailed;
  }
  if (result != RenameResult::kDone) {
    remove();
  } else {
    {
      const std::lock_guard hold(mutex_);
      nodes_.erase(t);
      std::erase(order_, t);
      MoveNodes(f, t);
    }
    if (after_rename) after_rename(from, to);
    Fails("placeholder renamed", to);
  }
  if (notes) notes->Gone(to);
  return result;
}

bool FakeFileSystem::RemovePlaceholder(const String& path, const String& identity) {
  const std::lock_guard hold(mutex_);
  const String p = Normal(path);
  const auto it = nodes_.find(p);
  if (it == nodes_.end() || !it->second.bytes.empty() || it->second.is_special) return false;
  // Without an identity, only an entry that bears the placeholder's mark.
  if (identity.empty() ? it->second.id == 0 : identity != IntToStr(it->second.id)) return false;
  if (it->second.is_folder && !Names(p).empty()) return false;
  nodes_.erase(it);
  std::erase(order_, p);
  return true;
}

FakeFileSystem FakeFileSystem::Snapshot() const {
  const std::lock_guard hold(mutex_);
  FakeFileSystem copy = *this;
  copy.before_write = nullptr;
  copy.before_rename = copy.after_rename = nullptr;
  copy.before_list = nullptr;
  return copy;
}

bool FakeFileSystem::NameFits(StringView name) const {
  const std::lock_guard hold(mutex_);
  return (style_ == PathStyle::kPosix ? EncodeUtf8Escaped(name).size() : name.size()) <= 255;
}

int32_t FakeFileSystem::GetAttributes(const String& path) {
  const std::lock_guard hold(mutex_);
  ++attribute_reads;
  const Node* n = Find(path);
  return n ? n->attributes : -1;
}

void FakeFileSystem::SetAttributes(const String& path, int32_t attributes) {
  const std::lock_guard hold(mutex_);
  ++attribute_writes;
  auto it = nodes_.find(Normal(path));
  if (it != nodes_.end()) it->second.attributes = attributes;
}

bool FakeFileSystem::FileExists(const String& path) {
  const std::lock_guard hold(mutex_);
  ++exists_calls;
  const Node* n = Find(path);
  return n && !n->is_folder;
}

bool FakeFileSystem::DirectoryExists(const String& path) {
  const std::lock_guard hold(mutex_);
  const Node* n = Find(path);
  return n && n->is_folder;
}

bool FakeFileSystem::ListFolder(const String& folder, Listing* entries) {
  const std::lock_guard hold(mutex_);
  entries->Clear();
  ++list_calls;
  if (before_list) before_list(folder);
  String f;
  if (std::find(unreadable.begin(), unreadable.end(), Normal(folder)) != unreadable.end() ||
      !Reach(Normal(folder), &f))
    return false;
  if (!DirectoryExists(f)) return false;
  for (const String& p : order_) {
    auto it = nodes_.find(p);
    if (it == nodes_.end() || p == f || Parent(p) != f) continue;
    DirEntry& e = entries->Add(ExtractFileName(p, style_));
    e.is_folder = it->second.is_folder;
    e.attributes = it->second.attributes;
  }
  return true;
}

bool FakeFileSystem::OnNetwork(const String& path) {
  const std::lock_guard hold(mutex_);
  const String p = Normal(path);
  for (const String& folder : network_folders)
    if (p == folder || p.starts_with(folder + PathDelimiter(style_))) return true;
  return false;
}

bool FakeFileSystem::ExpandFileName(const String& path, String* absolute) {
  const std::lock_guard hold(mutex_);
  const char16_t d = PathDelimiter(style_);
  String full = path;
  const bool is_absolute = style_ == PathStyle::kWindows ? (path.size() >= 2 && path[1] == u':')
                                                         : (!path.empty() && path[0] == u'/');
  if (!is_absolute) full = IncludeTrailingPathDelimiter(current_dir, style_) + path;
  // Resolve "." and ".." segments.
  std::vector<String> parts;
  String head;
  size_t start = 0;
  if (style_ == PathStyle::kWindows) {
    head = full.substr(0, 2) + d;
    start = 3;
  } else {
    head = String(1, d);
    start = 1;
  }
  String seg;
  for (size_t i = start; i <= full.size(); ++i) {
    if (i == full.size() || full[i] == d) {
      if (seg == u"..") {
        if (!parts.empty()) parts.pop_back();
      } else if (!seg.empty() && seg != u".") {
        parts.push_back(seg);
      }
      seg.clear();
    } else {
      seg += full[i];
    }
  }
  String out = head;
  for (size_t i = 0; i < parts.size(); ++i) {
    if (i) out += d;
    out += parts[i];
  }
  if (!full.empty() && full.back() == d && !parts.empty()) out += d;
  *absolute = out;
  return true;
}

bool FakeFileSystem::ReadFile(const String& path, size_t limit, std::string* bytes,
                              Failure* failure) {
  const std::lock_guard hold(mutex_);
  bytes->clear();
  *failure = Failure();
  const String target = ResolveLink(path);
  const Node* n = Find(target);
  if (!n || n->is_folder || n->is_special || Fails("read", target)) {
    *failure = FailureAt(n, target);
    return false;
  }
  *bytes = n->bytes.substr(0, limit);
  return true;
}

bool FakeFileSystem::ReadFileRange(const String& path, int64_t offset, size_t length,
                                   std::string* bytes, Failure* failure) {
  const std::lock_guard hold(mutex_);
  bytes->clear();
  *failure = Failure();
  const String target = ResolveLink(path);
  const Node* n = Find(target);
  if (!n || n->is_folder || n->is_special || offset < 0 || Fails("read range", target)) {
    *failure = FailureAt(n, target);
    return false;
  }
  if (static_cast<uint64_t>(offset) < n->bytes.size())
    *bytes = n->bytes.substr(static_cast<size_t>(offset), length);
  return true;
}

bool FakeFileSystem::WriteFileAtomic(const String& path, std::string_view bytes, Failure* failure) {
  const std::lock_guard hold(mutex_);
  *failure = Failure();
  const String p = Normal(path);
  if (std::find(unwritable.begin(), unwritable.end(), p) != unwritable.end() ||
      !DirectoryExists(Parent(p)) || DirectoryExists(p) || Fails("write", p)) {
    *failure = {DirectoryExists(Parent(p)) ? Fault::kAccessDenied : Fault::kNotFound, 0, p};
    return false;
  }
  AddFile(p, std::string(bytes));
  return true;
}

// Writes through to the node of its path for as long as one is there.
class FakeAppendFile : public AppendFile {
 public:
  FakeAppendFile(FakeFileSystem& fs, String path) : fs_(fs), path_(std::move(path)) {}
  bool Append(std::string_view bytes) override {
    const std::lock_guard hold(fs_.mutex_);
    if (closed_ || fs_.Fails("append", path_)) return false;
    auto it = fs_.nodes_.find(path_);
    if (it == fs_.nodes_.end()) return false;
    it->second.bytes.append(bytes);
    return true;
  }
  bool Truncate() override {
    const std::lock_guard hold(fs_.mutex_);
    if (closed_ || fs_.Fails("truncate", path_)) return false;
    auto it = fs_.nodes_.find(path_);
    if (it == fs_.nodes_.end()) return false;
    it->second.bytes.clear();
    pending_.clear();
    return true;
  }
  bool Stage(std::string_view bytes, int64_t* ticket) override {
    const std::lock_guard hold(fs_.mutex_);
    if ((!fs_.append_blanks && !pending_.empty()) || closed_ || fs_.Fails("stage", path_))
      return false;
    auto it = fs_.nodes_.find(path_);
    if (it == fs_.nodes_.end()) return false;
    *ticket = static_cast<int64_t>(it->second.bytes.size());
    it->second.bytes.append(bytes);
    pending_[*ticket] = bytes.size();
    return true;
  }
  void Confirm(int64_t ticket) override {
    const std::lock_guard hold(fs_.mutex_);
    pending_.erase(ticket);
  }
  bool Withdraw(int64_t ticket, std::string_view blank) override {
    const std::lock_guard hold(fs_.mutex_);
    const auto record = pending_.find(ticket);
    if (record == pending_.end()) return true;
    if (closed_ || fs_.Fails("withdraw", path_)) return false;
    auto it = fs_.nodes_.find(path_);
    if (it == fs_.nodes_.end()) return false;
    std::string& bytes = it->second.bytes;
    const size_t offset = static_cast<size_t>(ticket), length = record->second;
    pending_.erase(record);
    if (offset + length == bytes.size()) {
      bytes.resize(offset);
      return true;
    }
    if (!fs_.append_blanks || blank.size() != length) return false;
    bytes.replace(offset, length, blank);
    return true;
  }
  bool CanBlank() const override { return fs_.append_blanks; }
  bool Close() override {
    const std::lock_guard hold(fs_.mutex_);
    if (closed_) return false;
    bool withdrawn = true;
    while (withdrawn && !pending_.empty()) withdrawn = Withdraw(pending_.rbegin()->first, {});
    closed_ = true;
    return withdrawn && !fs_.Fails("close", path_);
  }

 private:
  FakeFileSystem& fs_;
  String path_;
  bool closed_ = false;
  std::map<int64_t, size_t> pending_;  // offset -> length
};

class FakeLock : public FileLock {
 public:
  FakeLock(FakeFileSystem& fs, String log) : fs_(fs), log_(std::move(log)) {
    fs_.held_locks.push_back(log_);
  }
  ~FakeLock() override { std::erase(fs_.held_locks, log_); }

 private:
  FakeFileSystem& fs_;
  String log_;
};

LockResult FakeFileSystem::LockLog(const String& log, std::unique_ptr<FileLock>* lock,
                                   Failure* failure) {
  const std::lock_guard hold(mutex_);
  lock->reset();
  *failure = Failure();
  const String p = Normal(log);
  if (std::find(busy_logs.begin(), busy_logs.end(), p) != busy_logs.end()) return LockResult::kBusy;
  if (const auto found = lock_failures.find(p); found != lock_failures.end()) {
    *failure = found->second;
    return LockResult::kUnavailable;
  }
  *lock = std::make_unique<FakeLock>(*this, p);
  return LockResult::kLocked;
}

std::unique_ptr<AppendFile> FakeFileSystem::OpenAppend(const String& path, AppendMode mode,
                                                       Failure* failure) {
  const std::lock_guard hold(mutex_);
  *failure = Failure();
  const String p = Normal(path);
  const Node* n = Find(p);
  if (std::find(unwritable.begin(), unwritable.end(), p) != unwritable.end() ||
      !DirectoryExists(Parent(p)) ||
      (n && (n->is_folder || n->is_special || mode == AppendMode::kNew)) || Fails("open", p)) {
    *failure = !DirectoryExists(Parent(p)) ? Failure{Fault::kNotFound, 0, p}
               : n && mode == AppendMode::kNew && !n->is_folder && !n->is_special
                   ? Failure{Fault::kExists, 0, p}
                   : FailureAt(n, p);
    return nullptr;
  }
  if (!n) {
    AddFile(p);
  } else if (mode == AppendMode::kEmpty) {
    nodes_[p].bytes.clear();
  }
  return std::make_unique<FakeAppendFile>(*this, p);
}

bool FakeFileSystem::ReplaceFile(const String& from, const String& to) {
  const std::lock_guard hold(mutex_);
  const String f = Normal(from), t = Normal(to);
  const Node* source = Find(f);
  const Node* target = Find(t);
  if (!source || source->is_folder || (target && target->is_folder) ||
      !DirectoryExists(Parent(t)) ||
      std::find(unwritable.begin(), unwritable.end(), t) != unwritable.end() || Fails("replace", t))
    return false;
  if (!target) order_.push_back(t);
  nodes_[t] = *source;
  nodes_.erase(f);
  return true;
}

bool FakeFileSystem::IsRegularFileOrMissing(const String& path) {
  const std::lock_guard hold(mutex_);
  const Node* n = Find(path);
  return !n || (!n->is_folder && !n->is_special);
}

String FakeFileSystem::ResolveLink(const String& path) {
  const std::lock_guard hold(mutex_);
  auto it = links.find(Normal(path));
  return it == links.end() ? path : it->second;
}

bool FakeFileSystem::DeleteFile(const String& path) {
  const std::lock_guard hold(mutex_);
  const Node* n = Find(path);
  if (!n || n->is_folder || Fails("delete", path)) return false;
  nodes_.erase(Normal(path));
  return true;
}

int64_t FakeFileSystem::FileSize(const String& path) {
  const std::lock_guard hold(mutex_);
  const Node* n = Find(path);
  return n ? static_cast<int64_t>(n->bytes.size()) : -1;
}

int64_t FakeFileSystem::DiskSize(const String& path) {
  const std::lock_guard hold(mutex_);
  (void)path;
  return disk_size;
}

String FakeFileSystem::DecodeAnsi(std::string_view bytes) { return DecodeCp1252(bytes); }
std::string FakeFileSystem::EncodeAnsi(StringView text) { return EncodeCp1252(text); }

void FakeConsole::Write(StringView text) {
  if (at_terminal && !output_is_terminal)
    terminal += text;
  else if (at_errors && !at_terminal)
    errors += text;
  else
    out += text;
}

char16_t FakeConsole::ReadKey() {
  ++key_reads;
  if (keys.empty()) {
    input_ended = true;
    return kKeyEsc;
  }
  const char16_t k = keys.front();
  keys.pop_front();
  return k;
}

bool FakeConsole::EscPressed() {
  ++polls;
  return esc_on_poll != 0 && polls == esc_on_poll;
}

std::string FakeConsole::Text() const { return U8(out); }

}  // namespace fnclean
