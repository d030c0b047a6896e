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

bool JournalFile::Stage(std::string_view bytes) {
  if (!file_ || pending_ != 0) return false;
  const int64_t n = static_cast<int64_t>(bytes.size());
  if (mapping_) {
    if (AppendMapped(bytes)) {
      size_ -= n;
      pending_ = n;
      return true;
    }
    if (!EndMapping()) return false;
  }
  // Written like a record; `Withdraw` cuts it off again.
  int64_t end = -1;
  if (!file_->Write(bytes, &end)) {
    // Best effort: a part of a line is dropped by every reader anyway.
    if (end >= 0) file_->Cut(end);
    return false;
  }
  size_ = end;
  pending_ = n;
  return true;
}

void JournalFile::Confirm() {
  size_ += pending_;
  pending_ = 0;
}

bool JournalFile::Withdraw() {
  if (!file_ || pending_ == 0) return pending_ == 0;
  const int64_t n = pending_;
  pending_ = 0;
  // In the mapping the record is still in the window; zero bytes after the
  // last record are what a reader drops anyway.
  if (mapping_) {
    std::memset(window_ + (size_ - window_start_), 0, static_cast<size_t>(n));
    return true;
  }
  return file_->Cut(size_);
}

bool JournalFile::Truncate() {
  if (!file_) return false;
  pending_ = 0;
  Unmap();
  if (!file_->Cut(0)) return false;
  size_ = reserved_ = chunks_done_ = 0;
  return true;
}

bool JournalFile::Close() {
  if (!file_) return false;
  // A pending record that was never confirmed is not kept.
  const bool withdrawn = mapping_ || Withdraw();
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
  if (window_ == nullptr || end > window_start_ + window_length_) {
    Unmap();
    const int64_t align = file_->WindowAlignment();
    window_start_ = size_ / align * align;
    // A chunk more of records since the last report: the platform may hand
    // them on to the disk now, without waiting here.
    if (window_start_ / kChunk > chunks_done_) {
      chunks_done_ = window_start_ / kChunk;
      file_->ChunkDone();
    }
    window_length_ = std::min(reserved_ - window_start_,
                              std::max(kWindow, (end - window_start_ + align - 1) / align * align));
    window_ = file_->Map(window_start_, window_length_);
    if (window_ == nullptr) return false;
  }
  std::memcpy(window_ + (size_ - window_start_), bytes.data(), bytes.size());
  size_ = end;
  return true;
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
  pending_ = 0;
  return reserved_ == size_ || file_->Cut(size_);
}

}  // namespace fnclean
