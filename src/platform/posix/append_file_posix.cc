#include "platform/posix/append_file_posix.h"

#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>
#include <condition_variable>
#include <mutex>
#include <system_error>
#include <thread>
#include <utility>

#include "platform/posix/posix_platform.h"
#include "system/journal_file.h"

namespace fnclean {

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

// The calls on the open file behind a journal. Room is reserved with
// fallocate: blocks are allocated before a page is written, so a full disk
// is an error there and never a fault (SIGBUS) on a store into the mapping.
class PosixRawFile : public RawFile {
 public:
  PosixRawFile(int fd, Failure& (*last_failure)(), String path)
      : fd_(fd), last_failure_(last_failure), path_(std::move(path)), flush_(fd) {}
  PosixRawFile(const PosixRawFile&) = delete;
  PosixRawFile& operator=(const PosixRawFile&) = delete;

  ~PosixRawFile() override {
    if (fd_ < 0) return;
    flush_.Stop();
    close(fd_);
  }

  int64_t WindowAlignment() const override { return sysconf(_SC_PAGESIZE); }

  bool Reserve(int64_t offset, int64_t length) override {
    return fallocate(fd_, 0, offset, length) == 0;
  }

  char* Map(int64_t offset, int64_t length) override {
    void* map =
        mmap(nullptr, static_cast<size_t>(length), PROT_READ | PROT_WRITE, MAP_SHARED, fd_, offset);
    if (map == MAP_FAILED) return nullptr;
    // Best effort: all pages made writable in one call rather than a fault
    // each.
    madvise(map, static_cast<size_t>(length), MADV_POPULATE_WRITE);
    return static_cast<char*>(map);
  }

  void Unmap(char* window, int64_t length) override { munmap(window, static_cast<size_t>(length)); }

  // O_APPEND puts every write at the end; the end is asked for only when
  // wanted, which spares a call per record.
  bool Write(std::string_view bytes, int64_t* start) override {
    if (start != nullptr) {
      *start = lseek(fd_, 0, SEEK_END);
      if (*start < 0) return Failed();
    }
    return WriteAll(fd_, bytes) || Failed();
  }

  bool Cut(int64_t size) override { return ftruncate(fd_, size) == 0; }

  // A megabyte more of records: on to the disk with them, without waiting
  // here, so the flush at the end has little left to wait for.
  void ChunkDone() override { flush_.Request(); }

  bool FlushAndClose() override {
    const bool flushed = flush_.Stop();
    const bool synced = fsync(fd_) == 0;
    const bool closed = close(fd_) == 0;
    fd_ = -1;
    return flushed && synced && closed;
  }

 private:
  // Keeps the reason of a failed write for the file system's last failure
  // of the thread that wrote, which is the one to ask about it; the file may
  // be written by other threads than the one that opened it.
  bool Failed() {
    if (last_failure_ != nullptr) last_failure_() = PosixFailure(errno, path_);
    return false;
  }

  int fd_;
  Failure& (*const last_failure_)();
  String path_;
  BackgroundFlush flush_;
};

}  // namespace

std::unique_ptr<AppendFile> NewPosixAppendFile(int fd, bool room_ahead, Failure& (*last_failure)(),
                                               const String& path) {
  return std::make_unique<JournalFile>(std::make_unique<PosixRawFile>(fd, last_failure, path),
                                       room_ahead);
}

}  // namespace fnclean
