#include "system/journal_file.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace fnclean {
namespace {

// Room is reserved a chunk at a time, and only a window of it is mapped, so
// the memory held stays small however long the file grows.
constexpr int64_t kChunk = int64_t{1} << 20;
// What is mapped at least: a chunk. Each unmapping costs a flush of the
// address translations (on every processor the process runs on), so windows
// are large enough to make that rare.
constexpr int64_t kWindow = kChunk;
// The first window is small: most runs record few renames or none, and
// making a whole chunk writable at once costs more than the walk of a tree
// that needs nothing. Records past it move on to windows of a chunk.
constexpr int64_t kFirstWindow = int64_t{64} << 10;

}  // namespace

JournalFile::JournalFile(std::unique_ptr<RawFile> file, bool room_ahead)
    : file_(std::move(file)), mapping_(room_ahead) {}

JournalFile::~JournalFile() {
  if (file_) EndMapping();
}

bool JournalFile::Append(std::string_view bytes) {
  if (!file_) return false;
  if (mapping_) {
    if (AppendMapped(bytes)) return true;
    // No room could be reserved or mapped (a full disk, a file system
    // without either): from here on every record is written.
    if (!EndMapping()) return false;
  }
  return file_->Write(bytes, nullptr);
}

bool JournalFile::Stage(std::string_view bytes, int64_t* ticket) {
  if (!file_) return false;
  const int64_t n = static_cast<int64_t>(bytes.size());
  if (mapping_) {
    const int64_t start = size_;
    if (AppendMapped(bytes)) {
      *ticket = start;
      pending_.push_back({start, n});
      return true;
    }
    // No room to be had. A pending record may still have to be overwritten
    // in the window, so the mapping stays while one is.
    if (!pending_.empty() || !EndMapping()) return false;
  }
  // Written like a record; `Withdraw` cuts it off again.
  int64_t end = -1;
  if (!file_->Write(bytes, &end)) {
    // Best effort: a part of a line is dropped by every reader anyway.
    if (end >= 0) file_->Cut(end);
    return false;
  }
  *ticket = end;
  size_ = end + n;
  pending_.push_back({end, n});
  return true;
}

void JournalFile::Confirm(int64_t ticket) {
  std::erase_if(pending_, [ticket](const Pending& p) { return p.offset == ticket; });
}

bool JournalFile::Withdraw(int64_t ticket, std::string_view blank) {
  const auto it = std::find_if(pending_.begin(), pending_.end(),
                               [ticket](const Pending& p) { return p.offset == ticket; });
  if (it == pending_.end()) return true;
  if (!file_) return false;
  const Pending record = *it;
  pending_.erase(it);
  const bool last = record.offset + record.length == size_;
  if (!last && (!mapping_ || static_cast<int64_t>(blank.size()) != record.length)) return false;
  if (mapping_) {
    // In the mapping the record is still in the window (or is brought back
    // into one); zero bytes after the last record are what a reader drops
    // anyway, and a blank record is one every reader passes over.
    const int64_t end = record.offset + record.length;
    if ((window_ == nullptr || record.offset < window_start_ ||
         end > window_start_ + window_length_) &&
        !MapWindow(record.offset, end))
      return false;
    char* at = window_ + (record.offset - window_start_);
    if (last) {
      std::memset(at, 0, static_cast<size_t>(record.length));
      size_ = record.offset;
    } else {
      std::memcpy(at, blank.data(), blank.size());
    }
    return true;
  }
  if (!file_->Cut(record.offset)) return false;
  size_ = record.offset;
  return true;
}

bool JournalFile::Truncate() {
  if (!file_) return false;
  pending_.clear();
  Unmap();
  if (!file_->Cut(0)) return false;
  size_ = reserved_ = chunks_done_ = 0;
  return true;
}

bool JournalFile::Close() {
  if (!file_) return false;
  // A pending record that was never confirmed is not kept: those at the end
  // are cut off. (The writer withdraws every record before it closes.)
  bool withdrawn = true;
  while (withdrawn && !pending_.empty() && pending_.back().offset + pending_.back().length == size_)
    withdrawn = Withdraw(pending_.back().offset, std::string_view());
  withdrawn = withdrawn && pending_.empty();
  const bool cut = EndMapping() && withdrawn;
  const bool closed = file_->FlushAndClose();
  file_.reset();
  return cut && closed;
}

bool JournalFile::AppendMapped(std::string_view bytes) {
  const int64_t end = size_ + static_cast<int64_t>(bytes.size());
  if (end > reserved_) {
    // The window lies within the room there was, so it moves on anyway; it
    // goes first, as the mapping behind it may span all that room and no
    // more.
    Unmap();
    // Room is made before a byte is copied, so a full disk is an error here
    // and never a fault on a store into the window.
    const int64_t room = ((end - reserved_) / kChunk + 1) * kChunk;
    if (!file_->Reserve(reserved_, room)) return false;
    reserved_ += room;
  }
  if ((window_ == nullptr || end > window_start_ + window_length_) && !MapWindow(Oldest(), end))
    return false;
  std::memcpy(window_ + (size_ - window_start_), bytes.data(), bytes.size());
  size_ = end;
  return true;
}

int64_t JournalFile::Oldest() const { return pending_.empty() ? size_ : pending_.front().offset; }

bool JournalFile::MapWindow(int64_t start, int64_t end) {
  Unmap();
  const int64_t align = file_->WindowAlignment();
  window_start_ = start / align * align;
  // A chunk more of records since the last report: the platform may hand
  // them on to the disk now, without waiting here.
  if (window_start_ / kChunk > chunks_done_) {
    chunks_done_ = window_start_ / kChunk;
    file_->ChunkDone();
  }
  const int64_t least = window_start_ == 0 && end <= kFirstWindow ? kFirstWindow : kWindow;
  window_length_ = std::min(reserved_ - window_start_,
                            std::max(least, (end - window_start_ + align - 1) / align * align));
  window_ = file_->Map(window_start_, window_length_);
  return window_ != nullptr;
}

void JournalFile::Unmap() {
  if (window_ != nullptr) file_->Unmap(window_, window_length_);
  window_ = nullptr;
}

// Gives the room reserved ahead back, so that the file ends with its last
// record (a pending one left out); later records are written at its end.
bool JournalFile::EndMapping() {
  if (!mapping_) return true;
  mapping_ = false;
  Unmap();
  return reserved_ == size_ || file_->Cut(size_);
}

}  // namespace fnclean
