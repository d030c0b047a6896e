// Files written at their end, one record at a time, each handed to the
// system at once. A journal takes a record per rename, so it is written
// through a shared mapping of room reserved ahead: a record is a copy into
// the page cache, not a system call, and it is there for every reader the
// moment it is copied, whatever happens to this process afterwards.
// Each chunk of it (a megabyte) is also flushed to the disk by a helper
// thread while the records go on, so the flush at its end has little left
// to wait for.

#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <system_error>
#include <thread>

#include "platform/posix/posix_platform.h"

namespace fnclean {

bool WriteAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = write(fd, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      if (n == 0) errno = EIO;
      return false;
    }
    bytes.remove_prefix(static_cast<size_t>(n));
  }
  return true;
}

namespace {

// Flushes a file to the disk on its own thread whenever asked, so that the
// asking thread does not wait. Requests that arrive during a flush are
// served by one flush after it. The thread starts with the first request.
class BackgroundFlush {
 public:
  explicit BackgroundFlush(int fd) : fd_(fd) {}
  BackgroundFlush(const BackgroundFlush&) = delete;
  BackgroundFlush& operator=(const BackgroundFlush&) = delete;
  ~BackgroundFlush() { Stop(); }

  void Request() {
    if (!thread_.joinable()) Start();
    const std::lock_guard<std::mutex> lock(mutex_);
    pending_ = true;
    wake_.notify_one();
  }

  // Ends the thread, a flush under way included; false when a flush failed.
  // An error is reported once by the system, so it is kept here for the
  // caller's last flush, which may no longer see it.
  bool Stop() {
    if (thread_.joinable()) {
      {
        const std::lock_guard<std::mutex> lock(mutex_);
        stopping_ = true;
        wake_.notify_one();
      }
      thread_.join();
    }
    return !failed_;
  }

 private:
  void Start() {
    // Signals stay with the main thread, whose handlers and interrupted
    // reads expect them.
    sigset_t all, old;
    sigfillset(&all);
    pthread_sigmask(SIG_SETMASK, &all, &old);
    try {
      thread_ = std::thread([this] { Run(); });
    } catch (const std::system_error&) {
      // No thread to be had: the flush at the end does all the work.
    }
    pthread_sigmask(SIG_SETMASK, &old, nullptr);
  }

  void Run() {
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
      wake_.wait(lock, [this] { return pending_ || stopping_; });
      if (stopping_) return;
      pending_ = false;
      lock.unlock();
      const bool flushed = fdatasync(fd_) == 0;
      lock.lock();
      if (!flushed) failed_ = true;
    }
  }

  const int fd_;
  std::thread thread_;
  std::mutex mutex_;
  std::condition_variable wake_;
  bool pending_ = false;
  bool stopping_ = false;
  bool failed_ = false;
};

class PosixAppendFile : public AppendFile {
 public:
  PosixAppendFile(int fd, bool room_ahead) : fd_(fd), mapping_(room_ahead), flush_(fd) {}
  PosixAppendFile(const PosixAppendFile&) = delete;
  PosixAppendFile& operator=(const PosixAppendFile&) = delete;

  ~PosixAppendFile() override {
    if (fd_ < 0) return;
    flush_.Stop();
    EndMapping();
    close(fd_);
  }

  bool Append(std::string_view bytes) override {
    if (fd_ < 0) return false;
    if (mapping_) {
      if (AppendMapped(bytes)) return true;
      // No room could be reserved or mapped (a full disk, a file system
      // without either): from here on every record is written.
      if (!EndMapping()) return false;
    }
    return WriteAll(fd_, bytes);
  }

  bool Stage(std::string_view bytes) override {
    if (fd_ < 0 || pending_ != 0) return false;
    const off_t n = static_cast<off_t>(bytes.size());
    if (mapping_) {
      if (AppendMapped(bytes)) {
        size_ -= n;
        pending_ = n;
        return true;
      }
      if (!EndMapping()) return false;
    }
    // Written like a record; `Withdraw` cuts it off again.
    const off_t end = lseek(fd_, 0, SEEK_END);
    if (end < 0) return false;
    if (!WriteAll(fd_, bytes)) {
      // Best effort: a part of a line is dropped by every reader anyway.
      (void)!ftruncate(fd_, end);
      return false;
    }
    size_ = end;
    pending_ = n;
    return true;
  }

  void Confirm() override {
    size_ += pending_;
    pending_ = 0;
  }

  bool Withdraw() override {
    if (fd_ < 0 || pending_ == 0) return pending_ == 0;
    const off_t n = pending_;
    pending_ = 0;
    // In the mapping the record is still in the window; zero bytes after the
    // last record are what a reader drops anyway.
    if (mapping_) {
      std::memset(map_ + (size_ - map_start_), 0, static_cast<size_t>(n));
      return true;
    }
    return ftruncate(fd_, size_) == 0;
  }

  bool Truncate() override {
    if (fd_ < 0) return false;
    pending_ = 0;
    Unmap();
    if (ftruncate(fd_, 0) != 0) return false;
    size_ = reserved_ = flushed_chunks_ = 0;
    return true;
  }

  bool Close() override {
    if (fd_ < 0) return false;
    const bool flushed = flush_.Stop();
    // A pending record that was never confirmed is not kept.
    const bool withdrawn = mapping_ || Withdraw();
    const bool cut = EndMapping() && withdrawn;
    const bool synced = fsync(fd_) == 0;
    const bool closed = close(fd_) == 0;
    fd_ = -1;
    return flushed && cut && synced && closed;
  }

 private:
  // Room is reserved a chunk at a time, and only a window of it is mapped,
  // so the pages held stay few however long the file grows.
  static constexpr off_t kChunk = off_t{1} << 20;
  // What is mapped at a time: a chunk. Each unmapping costs a flush of the
  // address translations (on every processor the process runs on), so
  // windows are large enough to make that rare.
  static constexpr off_t kWindow = kChunk;

  bool AppendMapped(std::string_view bytes) {
    const off_t end = size_ + static_cast<off_t>(bytes.size());
    if (end > reserved_) {
      // Blocks are allocated before a page is written, so a full disk is an
      // error here and never a fault on a store into the mapping.
      const off_t room = ((end - reserved_) / kChunk + 1) * kChunk;
      if (fallocate(fd_, 0, reserved_, room) != 0) return false;
      reserved_ += room;
    }
    if (map_ == nullptr || end > map_start_ + map_length_) {
      Unmap();
      const off_t page = sysconf(_SC_PAGESIZE);
      map_start_ = size_ / page * page;
      // A megabyte more of records since the last request: on to the disk
      // with them, without waiting here.
      if (map_start_ / kChunk > flushed_chunks_) {
        flushed_chunks_ = map_start_ / kChunk;
        flush_.Request();
      }
      map_length_ = std::min(reserved_ - map_start_,
                             std::max(kWindow, (end - map_start_ + page - 1) / page * page));
      void* map = mmap(nullptr, static_cast<size_t>(map_length_), PROT_READ | PROT_WRITE,
                       MAP_SHARED, fd_, map_start_);
      if (map == MAP_FAILED) return false;
      map_ = static_cast<char*>(map);
      // Best effort: all pages made writable in one call rather than a
      // fault each.
      madvise(map_, static_cast<size_t>(map_length_), MADV_POPULATE_WRITE);
    }
    std::memcpy(map_ + (size_ - map_start_), bytes.data(), bytes.size());
    size_ = end;
    return true;
  }

  void Unmap() {
    if (map_ != nullptr) munmap(map_, static_cast<size_t>(map_length_));
    map_ = nullptr;
  }

  // Gives the room reserved ahead back, so that the file ends with its last
  // record (a pending one left out); later records are written at its end.
  bool EndMapping() {
    if (!mapping_) return true;
    mapping_ = false;
    Unmap();
    pending_ = 0;
    return reserved_ == size_ || ftruncate(fd_, size_) == 0;
  }

  int fd_;
  bool mapping_;
  char* map_ = nullptr;
  off_t map_start_ = 0;
  off_t map_length_ = 0;
  off_t size_ = 0;            // bytes of records
  off_t pending_ = 0;         // bytes of the pending record after them
  off_t reserved_ = 0;        // bytes the file holds: the records and room ahead
  off_t flushed_chunks_ = 0;  // chunks of records handed to `flush_`
  BackgroundFlush flush_;
};

}  // namespace

std::unique_ptr<AppendFile> NewPosixAppendFile(int fd, bool room_ahead) {
  return std::make_unique<PosixAppendFile>(fd, room_ahead);
}

}  // namespace fnclean
