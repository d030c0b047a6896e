// A file written at its end, one record at a time, the same on every
// platform: the records, the pending one, the room reserved ahead and the
// window mapped over it. Each platform supplies only the calls on the open
// file (`RawFile`).
#pragma once

#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

#include "system/file_system.h"

namespace fnclean {

/// The few calls a `JournalFile` makes on one open file; one implementation
/// per platform. Offsets and sizes are in bytes from the start of the file.
/// Destroying it closes the file, without a flush.
class RawFile {
 public:
  virtual ~RawFile() = default;

  /// Where a window may start: at a multiple of this.
  virtual int64_t WindowAlignment() const = 0;

  /// Makes room of `length` bytes from `offset` (the file's end) on: the
  /// file holds them from then on, as zero bytes, and a full disk fails here
  /// rather than in a store into a window. Never called while a window is
  /// mapped. False when there is no room to be had.
  virtual bool Reserve(int64_t offset, int64_t length) = 0;

  /// Maps `length` bytes of the file from `offset` (a multiple of
  /// `WindowAlignment`) for writing, shared with every other reader of the
  /// file; all of them lie in the room reserved. Null when it cannot.
  virtual char* Map(int64_t offset, int64_t length) = 0;

  /// Gives up a window that `Map` returned, with the `length` it was asked
  /// for; its bytes stay in the file.
  virtual void Unmap(char* window, int64_t length) = 0;

  /// Writes all of `bytes` at the end of the file. With `start`, that is
  /// first set to the size of the file before the write, or to -1 when that
  /// cannot be had (nothing is written then). False when not all were
  /// written.
  virtual bool Write(std::string_view bytes, int64_t* start) = 0;

  /// Cuts the file to `size` bytes; false when it could not.
  virtual bool Cut(int64_t size) = 0;

  /// The window now starts in a chunk of the file that no window reached
  /// before: the chunks before it hold records only. A hook for a platform
  /// that hands them to the disk meanwhile; it must not wait.
  virtual void ChunkDone() {}

  /// Flushes the file to disk and closes it; false when either failed.
  /// Nothing else is called after it.
  virtual bool FlushAndClose() = 0;
};

/// An `AppendFile` over a `RawFile`. Without room ahead every record is
/// written at the end of the file. With room ahead (a new file, for records
/// read back only up to the last complete one), room is reserved a chunk at
/// a time and records are copied into a window mapped over it: a copy, not a
/// system call, there for every reader at once whatever happens to this
/// process after. A process killed meanwhile leaves zero bytes behind the
/// last record; a `Close` or the destructor gives the room back. Where room
/// cannot be reserved or mapped, it is given back and the records from then
/// on are written. Several records may be pending at once; one with others
/// behind it is withdrawn by overwriting it in the window (`CanBlank`: only
/// while mapped, and the window reaches back to the oldest pending record).
/// One writer: the caller serializes every call.
class JournalFile final : public AppendFile {
 public:
  JournalFile(std::unique_ptr<RawFile> file, bool room_ahead);
  JournalFile(const JournalFile&) = delete;
  JournalFile& operator=(const JournalFile&) = delete;
  ~JournalFile() override;

  bool Append(std::string_view bytes) override;
  bool Truncate() override;
  bool Stage(std::string_view bytes, int64_t* ticket) override;
  void Confirm(int64_t ticket) override;
  bool Withdraw(int64_t ticket, std::string_view blank) override;
  bool CanBlank() const override { return mapping_; }
  bool Close() override;

 private:
  struct Pending {
    int64_t offset;
    int64_t length;
  };

  bool AppendMapped(std::string_view bytes);
  /// Maps a window over the reserved room from `start` on that reaches at
  /// least to `end`; false when it cannot be mapped.
  bool MapWindow(int64_t start, int64_t end);
  /// Where the window must start at the latest: at the oldest pending
  /// record, else at the end of what was written.
  int64_t Oldest() const;
  void Unmap();
  bool EndMapping();

  std::unique_ptr<RawFile> file_;  // null once closed
  bool mapping_;
  char* window_ = nullptr;
  int64_t window_start_ = 0;
  int64_t window_length_ = 0;
  int64_t size_ = 0;              // bytes written: records, pending records, overwritten ones
  std::vector<Pending> pending_;  // oldest first
  int64_t reserved_ = 0;          // bytes the file holds: the records and room ahead
  int64_t chunks_done_ = 0;       // chunks reported through `ChunkDone`
};

}  // namespace fnclean
