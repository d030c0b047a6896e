#include "app/undo/undo_schedule.h"

#include <algorithm>
#include <utility>

#include "app/undo/line_check.h"

namespace fnclean {

namespace {

// The folder that holds `path` (spelled as the system compares it), the root
// with its delimiter; empty for the root itself.
StringView ParentOf(StringView path, PathStyle style) {
  const size_t root = PathRootLength(path, style);
  if (root == 0 || path.size() <= root) return {};
  const size_t at = path.rfind(PathDelimiter(style));
  if (at == StringView::npos || at < root) return path.substr(0, root);
  return path.substr(0, at);
}

}  // namespace

UndoSchedule::UndoSchedule(PathStyle style, int64_t first, int64_t window)
    : style_(style), first_(first), next_(first), window_(std::max<int64_t>(1, window)) {}

UndoSchedule::Node* UndoSchedule::Use(StringView path) {
  key_.assign(path);
  auto it = nodes_.find(key_);
  Node* node = it == nodes_.end() ? nullptr : &it->second;
  if (!node) {
    if (spare_.empty()) {
      it = nodes_.emplace(key_, Node()).first;
    } else {
      Nodes::node_type spare = std::move(spare_.back());
      spare_.pop_back();
      spare.key().assign(path);
      spare.mapped().waiters.clear();
      it = nodes_.insert(std::move(spare)).position;
    }
    node = &it->second;
    node->key = &it->first;
    node->parent = nullptr;
    node->uses = 0;
    node->busy_below = 0;
    node->last_line = node->last_rename = -1;
    // The map's nodes stay where they are while it grows; its iterators
    // do not.
    const size_t up = ParentOf(path, style_).size();
    if (up > 0) node->parent = Use(StringView(*node->key).substr(0, up));
  }
  ++node->uses;
  return node;
}

void UndoSchedule::Release(Node* node) {
  while (node && --node->uses == 0) {
    Node* const parent = node->parent;
    spare_.push_back(nodes_.extract(*node->key));
    node = parent;
  }
}

void UndoSchedule::PopDone() {
  while (first_ < next_ && At(first_).state == State::kDone) ++first_;
}

void UndoSchedule::DependOn(int64_t earlier, int64_t later) {
  At(earlier).followers.push_back(later);
  ++At(later).pending;
}

void UndoSchedule::MakeReady(int64_t position) {
  At(position).state = State::kReady;
  ready_.push(position);
}

void UndoSchedule::Ease(int64_t position) {
  Line& line = At(position);
  if (--line.pending == 0 && line.state == State::kWaiting) MakeReady(position);
}

void UndoSchedule::Add(StringView before, StringView after, Kind kind) {
  if (lines_.empty()) lines_.resize(static_cast<size_t>(window_));
  const int64_t position = next_++;
  Line& line = At(position);
  line.state = State::kWaiting;
  line.pending = 0;
  line.followers.clear();
  if (kind == Kind::kDone) {
    line.state = State::kDone;
    PopDone();
    return;
  }
  line.before.assign(before);
  line.after.assign(after);
  if (kind == Kind::kAlone) {
    MakeReady(position);
    return;
  }
  ComparedPath(line.before, style_, &was_);
  ComparedPath(line.after, style_, &is_);
  const StringView was(was_), is(is_);
  Node* const folder = Use(ParentOf(is, style_));
  line.folder = folder;
  // One folder's lines one after the other.
  if (folder->last_line >= 0) DependOn(folder->last_line, position);
  folder->last_line = position;
  // After a line before it that renamed this folder or one above it.
  for (Node* up = folder; up; up = up->parent)
    if (up->last_rename >= 0) DependOn(up->last_rename, position);
  // After the lines before it in a folder at or below a path it renames.
  line.renamed[0] = Use(was);
  line.renamed[1] = Use(is);
  if (line.renamed[1] == line.renamed[0]) {
    Release(line.renamed[1]);
    line.renamed[1] = nullptr;
  }
  for (Node* renamed : line.renamed) {
    if (!renamed) continue;
    if (renamed->busy_below > 0) {
      line.pending += renamed->busy_below;
      renamed->waiters.push_back(position);
    }
    renamed->last_rename = position;
  }
  for (Node* up = folder; up; up = up->parent) ++up->busy_below;
  if (line.pending == 0) MakeReady(position);
}

bool UndoSchedule::Take(int64_t* position, UndoLine* taken) {
  if (ready_.empty()) return false;
  *position = ready_.top();
  ready_.pop();
  Line& line = At(*position);
  line.state = State::kRunning;
  ++running_;
  taken->before.swap(line.before);
  taken->after.swap(line.after);
  return true;
}

void UndoSchedule::Done(int64_t position) {
  Line& line = At(position);
  line.state = State::kDone;
  --running_;
  for (const int64_t follower : line.followers) Ease(follower);
  line.followers.clear();
  if (Node* const folder = line.folder) {
    if (folder->last_line == position) folder->last_line = -1;
    // The renames waiting until nothing at or below their path is left
    // have one line less to wait for. Renames added later at or below a
    // waiting path wait for that rename itself, so every line done here
    // was counted by the waiters it finds.
    for (Node* up = folder; up; up = up->parent) {
      --up->busy_below;
      for (const int64_t waiter : up->waiters) Ease(waiter);
    }
    for (Node*& renamed : line.renamed) {
      if (!renamed) continue;
      std::erase(renamed->waiters, position);
      if (renamed->last_rename == position) renamed->last_rename = -1;
      Release(renamed);
      renamed = nullptr;
    }
    line.folder = nullptr;
    Release(folder);
  }
  PopDone();
}

std::vector<int64_t> UndoSchedule::DoneBeyond() const {
  std::vector<int64_t> done;
  for (int64_t position = first_; position < next_; ++position)
    if (At(position).state == State::kDone) done.push_back(position);
  return done;
}

}  // namespace fnclean
