#include "platform/win32/append_file_win32.h"

#include <utility>

#include "platform/win32/windows_support.h"
#include "system/journal_file.h"

namespace fnclean::win32 {

namespace {

// Largest piece handed to one WriteFile call.
constexpr DWORD kPiece = 1 << 20;

class Win32RawFile : public RawFile {
 public:
  explicit Win32RawFile(ScopedHandle file) : file_(std::move(file)) {}
  Win32RawFile(const Win32RawFile&) = delete;
  Win32RawFile& operator=(const Win32RawFile&) = delete;

  // Views start at multiples of the allocation granularity, 64 KiB.
  int64_t WindowAlignment() const override { return int64_t{1} << 16; }

  // The file grows before a byte is copied, so a full disk is an error here
  // and never a fault on a copy into the view.
  bool Reserve(int64_t offset, int64_t length) override { return SetSize(offset + length); }

  // The section spans the file as it stands, which is all the room reserved;
  // it is made anew for each view, as the room may have grown since the last.
  char* Map(int64_t offset, int64_t length) override {
    section_.Reset(::CreateFileMappingW(file_.Get(), nullptr, PAGE_READWRITE, 0, 0, nullptr));
    if (!section_.Valid()) return nullptr;
    void* view = ::MapViewOfFile(section_.Get(), FILE_MAP_WRITE, static_cast<DWORD>(offset >> 32),
                                 static_cast<DWORD>(offset), static_cast<SIZE_T>(length));
    if (view == nullptr) section_.Reset();
    return static_cast<char*>(view);
  }

  // Leaves the view, starting the write of its records to the disk without
  // waiting for it. The section goes too, as it is as large as the room it
  // was made for, and a file with a section open cannot be cut.
  void Unmap(char* window, int64_t) override {
    ::FlushViewOfFile(window, 0);
    ::UnmapViewOfFile(window);
    section_.Reset();
  }

  bool Write(std::string_view bytes, int64_t* start) override {
    LARGE_INTEGER zero{}, end{};
    const bool at_end = ::SetFilePointerEx(file_.Get(), zero, &end, FILE_END) != 0;
    if (start != nullptr) *start = at_end ? end.QuadPart : -1;
    return at_end && WriteAll(file_.Get(), bytes);
  }

  bool Cut(int64_t size) override { return SetSize(size); }

  bool FlushAndClose() override {
    const bool flushed = ::FlushFileBuffers(file_.Get()) != 0;
    const bool closed = ::CloseHandle(file_.Release()) != 0;
    return flushed && closed;
  }

 private:
  bool SetSize(int64_t size) {
    LARGE_INTEGER at;
    at.QuadPart = size;
    return ::SetFilePointerEx(file_.Get(), at, nullptr, FILE_BEGIN) && ::SetEndOfFile(file_.Get());
  }

  ScopedHandle file_;
  ScopedHandle section_;
};

}  // namespace

bool WriteAll(HANDLE file, std::string_view bytes) {
  while (!bytes.empty()) {
    DWORD piece = bytes.size() < kPiece ? static_cast<DWORD>(bytes.size()) : kPiece;
    DWORD written = 0;
    if (!::WriteFile(file, bytes.data(), piece, &written, nullptr) || written == 0) return false;
    bytes.remove_prefix(written);
  }
  return true;
}

std::unique_ptr<AppendFile> NewAppendFile(ScopedHandle file, bool room_ahead) {
  return std::make_unique<JournalFile>(std::make_unique<Win32RawFile>(std::move(file)), room_ahead);
}

}  // namespace fnclean::win32
