// The POSIX implementations behind the platform interfaces and what the files
// of this folder share, for OpenNativeSystem and the tests of this folder.
// Not for use elsewhere.
#pragma once

#include <sys/types.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <unordered_map>
#include <utility>
#include <vector>

#include "system/console.h"
#include "system/file_system.h"
#include "system/messages.h"
#include "system/process.h"

namespace fnclean {

/// The file system of this machine; names are bytes, read as UTF-8 with a
/// lossless escape for bytes that are not.
std::unique_ptr<FileSystem> NewPosixFileSystem();

/// A console that reads keys from `in_fd` and writes to `out_fd`. Whether
/// they are terminals, and the window height, are read here once. Questions
/// go to `out_fd` when it is a terminal, else to `err_fd` when that is one,
/// else to /dev/tty; with `err_fd` -1 there is no other terminal than
/// `out_fd`.
std::unique_ptr<Console> NewPosixConsole(int in_fd, int out_fd, int err_fd = -1);

/// The running process, with the arguments of `main`.
std::unique_ptr<Process> NewPosixProcess(int argc, char** argv);

/// The C library's converter from the code page `name` (as iconv names it,
/// in any case); null when it knows none by that name.
std::unique_ptr<CodePage> OpenIconvCodePage(StringView name);

/// The catalogs to look for, best first, as gettext chooses them: the
/// entries of LANGUAGE (a list split at ":"), else the locale of messages
/// (the first set of LC_ALL, LC_MESSAGES, LANG), each as "ll_CC" then "ll",
/// without code set and modifier. None for the C or POSIX locale (LANGUAGE
/// is not heard then), and none from the first German entry on: German is
/// the program's own language.
std::vector<std::string> UserLanguages(const std::string& lc_all, const std::string& lc_messages,
                                       const std::string& lang, const std::string& language);
/// `UserLanguages` of this process's environment.
std::vector<std::string> UserLanguagesOfEnvironment();

/// The first catalog of `languages` found in `locale_folder`
/// (LANGUAGE/LC_MESSAGES/fnclean.mo below it) that reads as one.
std::optional<MessageCatalog> LoadMessageCatalog(const std::string& locale_folder,
                                                 const std::vector<std::string>& languages);

// What the files of the file system share.

/// Closes a descriptor when it goes out of scope.
class UniqueFd {
 public:
  explicit UniqueFd(int fd) : fd_(fd) {}
  ~UniqueFd() {
    if (fd_ >= 0) close(fd_);
  }
  UniqueFd(const UniqueFd&) = delete;
  UniqueFd& operator=(const UniqueFd&) = delete;
  int get() const { return fd_; }

 private:
  int fd_;
};

/// The bytes of `path` for a system call; false when it holds a NUL, which
/// would silently cut the name short.
bool ToNative(const String& path, std::string* native);

/// Opens `native` without ever waiting (a FIFO with no writer would block a
/// plain open) and keeps the descriptor only for a regular file; blocking
/// mode is restored for the reads and writes that follow. -1 with errno set
/// otherwise.
int OpenRegular(const std::string& native, int flags, mode_t mode = 0);

/// Writes all of `bytes` to `fd`, again after an interruption; false with
/// errno set when not all were written.
bool WriteAll(int fd, std::string_view bytes);

/// Makes a finished rename in the folder of `path` (bytes) durable; best
/// effort.
void SyncFolderOf(const std::string& path);

/// Text in the system's encoding: UTF-8 when `bytes` is valid UTF-8,
/// Windows-1252 otherwise.
String DecodeSystemText(std::string_view bytes);

/// The failure behind the errno value `error` on `path`: kNone for 0,
/// kOther with the number for one no other code names.
Failure PosixFailure(int error, const String& path);

/// The reason behind a failed rename's errno value: kBusy only for a
/// failure that passes by itself (EBUSY, ETXTBSY, EAGAIN, EINTR).
RenameResult RenameFailure(int error);

// The file system's jobs with a file of their own: the folders held open
// (held_folders_posix.cc), whole files (file_content_posix.cc), the lock of a
// log (lock_posix.cc), files written at their end (append_file_posix.cc) and
// the no-replace rename (rename_posix.cc).

/// The folders a walk works in, held open: the chain from the outermost
/// folder asked for down to the one in use, each opened relative to the one
/// above it. A rename or a listing then names only the entry itself, which
/// spares the kernel the lookup of the whole path and reaches folders at any
/// depth, far beyond PATH_MAX.
class HeldFolders {
 public:
  HeldFolders();
  ~HeldFolders();
  HeldFolders(const HeldFolders&) = delete;
  HeldFolders& operator=(const HeldFolders&) = delete;

  /// `FileSystem::RenameNoReplace`; the errno value of a failure the system
  /// reported goes to `failure`.
  RenameResult RenameNoReplace(const String& from, const String& to, int* failure,
                               PlaceholderNotes* notes = nullptr);

  /// `FileSystem::ListFolder`; the folder itself is opened anew, so what is
  /// held never outlives a folder that was replaced since. The errno value
  /// of a failure goes to `failure`.
  bool ListFolder(const String& folder, Listing* entries, int* failure);

  /// `FileSystem::KeepWithin`: below `folder` every folder is opened one
  /// name at a time relative to the one above it, with O_NOFOLLOW, also
  /// when the chain is opened anew from the top. Called while no other
  /// thread uses this object; drops every thread's chain.
  void KeepWithin(const String& folder);

 private:
  struct State;
  /// The chain of the calling thread: each thread of a walk works in folders
  /// of its own, so each holds its own chain, all under the one bound.
  State& Mine();

  std::mutex lock_;
  std::string start_;  // the bound of every chain, as FolderChain takes it
  /// Names this object and its bound for the threads' own cache of their
  /// chain; unique in the process, so that a thread never takes the chain
  /// of an object that has gone, or of an earlier bound.
  std::atomic<uint64_t> generation_;
  std::unordered_map<std::thread::id, std::unique_ptr<State>> states_;
};

/// `FileSystem::ReadFile`, `ReadFileRange` and `WriteFileAtomic` here. The
/// last puts a failure the system reported in `seen` as well.
bool PosixReadFile(const String& path, size_t limit, std::string* bytes, Failure* failure);
bool PosixReadFileRange(const String& path, int64_t offset, size_t length, std::string* bytes,
                        Failure* failure);
bool PosixWriteFileAtomic(const String& path, std::string_view bytes, Failure* failure,
                          Failure* seen);

/// `FileSystem::LockLog` here: flock on "<log>.lock".
LockResult PosixLockLog(const String& log, std::unique_ptr<FileLock>* lock, Failure* failure);

/// A file written at its end through `fd` (open for appending), which it
/// closes. With `room_ahead` the file must be new and open for reading too:
/// room is reserved ahead of the records and written through a mapping, so
/// a process killed meanwhile leaves zero bytes behind the last record. A
/// write that fails leaves its failure on `path` in `failure` (when given).
std::unique_ptr<AppendFile> NewPosixAppendFile(int fd, bool room_ahead, Failure* failure,
                                               const String& path);

/// Renames by making a hard link at `to` and removing `from`; like every
/// rename here it never replaces an existing `to`. For file systems that
/// refuse an atomic no-replace rename. False, with nothing changed, on
/// failure.
bool RenameByLink(const std::string& from, const std::string& to);

/// Renames `from` in the folder `from_dir` to `to` in `to_dir` (each folder a
/// descriptor, or AT_FDCWD for a path) and never replaces an existing `to`.
/// Works on every file system: `RenameNoReplaceBy` the system's calls, with
/// what the file systems of this process refused so far. 0 on success, else
/// the errno value of the failure (EEXIST: the name is taken).
/// Where a placeholder is told of (`FileSystem::RenameNoReplaceNoted`): the
/// notes and both paths as the core spells them.
struct PlaceholderTell {
  PlaceholderNotes* notes;
  const String& from;
  const String& to;
};
int RenameNoReplaceAt(int from_dir, const char* from, int to_dir, const char* to,
                      const PlaceholderTell* tell = nullptr);

/// The identity of an entry as `PlaceholderNotes::Made` is told it and
/// `FileSystem::RemovePlaceholder` compares it: "device:inode".
String PlaceholderIdentity(uint64_t device, uint64_t inode);

/// The ways of one no-replace rename, each tried on its own; every call
/// answers 0 or the errno value of its failure.
class RenameWays {
 public:
  virtual ~RenameWays() = default;
  /// renameat2 with RENAME_NOREPLACE.
  virtual int WithFlag() = 0;
  /// A hard link to the source at the target.
  virtual int Link() = 0;
  /// After `Link`: the source removed; where that fails, the link again.
  virtual int DropSource() = 0;
  /// `RenameByPlaceholderAt`; `folder` tells whether the source was a folder.
  virtual int ByPlaceholder(bool* folder) = 0;

  struct FolderFacts {
    dev_t device;      ///< the file system that holds the target's folder
    bool owners_only;  ///< the source's folder lets only an entry's owner move it
  };
  /// What the kernel knows of the folders; false when it cannot tell.
  virtual bool Folder(FolderFacts* facts) = 0;
};

/// What file systems were found to refuse, per device, for every thread.
class RenameMemory {
 public:
  enum : unsigned {
    kNoRenameFlag = 1,  ///< renameat2 with RENAME_NOREPLACE
    kNoHardLinks = 2,
  };
  /// True once any file system refused anything: until then no device needs
  /// to be looked at, so a local disk pays nothing for the table.
  bool Any() const;
  /// The refusals noted for `device`.
  unsigned Of(dev_t device);
  void Note(dev_t device, unsigned refused);

 private:
  std::atomic<bool> any_{false};
  std::mutex mutex_;
  std::vector<std::pair<dev_t, unsigned>> table_;
};

/// A no-replace rename by the first of `ways` that works here: renameat2
/// with RENAME_NOREPLACE, a hard link and the source removed, or a
/// placeholder. A way refused without a word about the target (EINVAL,
/// EPERM, EOPNOTSUPP, ENOSYS, EIO, EXDEV, EMLINK; never EEXIST) gives way
/// to the next one, and once a later way succeeded, that refusal is noted
/// in `memory` for the device and the way is not tried there again (a
/// device number that passes to another file system later costs time, never
/// a name). Any other failure is the answer, and so is the last way's. Hard
/// links are never made in a folder that lets only an entry's owner move
/// it (sticky). 0 on success, else the errno value of the failure.
int RenameNoReplaceBy(RenameWays& ways, RenameMemory& memory);

/// The steps of `RenameNoReplaceAt`, each on its own; same arguments and
/// results. `RenameByLinkAt`: a hard link at `to`, then `from` removed.
/// `RenameByPlaceholderAt`: for file systems without hard links; `to` is
/// created empty and exclusively, which reserves the name, and `from` is
/// renamed over that placeholder, which is removed again when the rename
/// fails. The source is not looked at first: it is taken for a file, and
/// when the rename tells it is a folder, the name is reserved by an empty
/// folder instead. A placeholder that is no longer the empty file
/// created here is left alone (EEXIST); a folder is never renamed over a
/// folder that holds anything. Only a replacement of the placeholder in the
/// moment between that check and the rename itself goes unnoticed. With
/// `tell`, each placeholder is told to its notes before it is made, once it
/// is made and once it is gone (EIO where a note cannot be written). A
/// placeholder has no permission bits (`FileSystem::RemovePlaceholder`).
int RenameByLinkAt(int from_dir, const char* from, int to_dir, const char* to);
int RenameByPlaceholderAt(int from_dir, const char* from, int to_dir, const char* to,
                          const PlaceholderTell* tell = nullptr);

// The console's pieces: the terminal's mode and the signals around it
// (terminal_posix.cc), and the keys (keys_posix.cc).

/// True when `fd` is this process's controlling terminal and another process
/// group has it in the foreground. Any other terminal stops no one.
bool InBackground(int fd);

/// Switches a terminal to single keys without echo for its lifetime; does
/// nothing when this process is in the terminal's background or another
/// terminal is switched already. Signals still work (Ctrl+C stays an
/// interrupt), and one that ends the process meanwhile puts the terminal
/// back first.
class RawMode {
 public:
  explicit RawMode(int fd);
  ~RawMode();
  RawMode(const RawMode&) = delete;
  RawMode& operator=(const RawMode&) = delete;

 private:
  int fd_ = -1;
};

/// While on, SIGINT, SIGTERM, SIGHUP and SIGQUIT are noted instead of ending
/// the process (`Console::CatchInterrupts`).
void CatchInterruptSignals(bool on);

/// From now on to the end of the process those signals are noted, whatever
/// `CatchInterruptSignals` says, and no longer blocked (one that arrived
/// while they were is noted at once). Called first thing, so that a signal
/// at any moment of a run ends it the way Ctrl+C does, never midway.
void HoldInterruptSignals();

/// True once a signal was noted while they were caught.
bool InterruptCaught();

/// The keys of a console, read from its input descriptor:
/// `Console::InputPending`, `ReadKey` and `EscPressed` here. A terminal is
/// read a key at a time out of line mode, a pipe or file character by
/// character; a process in the background of its terminal sees no keys.
class KeyReader {
 public:
  explicit KeyReader(int in_fd);
  KeyReader(const KeyReader&) = delete;
  KeyReader& operator=(const KeyReader&) = delete;

  /// True when the keys come from a terminal.
  bool FromTerminal() const { return in_tty_; }

  bool InputPending();
  char16_t ReadKey();
  bool EscPressed();

  /// Asks the terminal where the cursor is: "ESC [ 6 n" to `out_fd`,
  /// answered with "ESC [ row ; col R" among the keys. Keys typed meanwhile
  /// stay for later reads. False without an answer.
  bool QueryCursor(int out_fd, int* row, int* col);

 private:
  /// Waits up to `timeout_ms` (-1: without limit) for input on the input
  /// descriptor. An interrupt that is caught ends the wait.
  bool WaitReadable(int timeout_ms);

  /// One byte from the input descriptor itself, waiting up to `timeout_ms`
  /// (-1: without limit); kTimedOut, or kNoMoreInput at the end of the input,
  /// on an error or on a caught interrupt.
  int FetchByte(int timeout_ms);

  /// One read of one byte. A process sent to the background just now gets
  /// EIO instead of being stopped by SIGTTIN.
  ssize_t ReadHoldingBackTtin(unsigned char* byte);

  /// Like FetchByte, but bytes read ahead earlier come first.
  int NextByte(int timeout_ms);

  char16_t TakeUnit();

  /// Called after an ESC byte: consumes the rest of an escape sequence
  /// (ESC [ ... final, ESC O x), as arrow and function keys send, and tells
  /// whether there was one. Otherwise the ESC was the Esc key, and a byte
  /// that followed it stays for the next read.
  bool SkipEscapeSequence();

  /// The character that starts with `lead`, its further UTF-8 bytes read as
  /// they come. A unit that does not fit the result waits in units_.
  char16_t DecodeKey(unsigned char lead);

  /// ReadKey on a pipe or file: its characters in order, each line end as
  /// one Enter, and Esc once nothing more can be read.
  char16_t ReadStreamKey();

  /// When `got` ends with a cursor position reply: reads it, keeps what came
  /// before it as typed input, and returns true.
  bool ParseCursorReply(std::string* got, int* row, int* col);

  const int in_fd_;
  const bool in_tty_;
  std::deque<unsigned char> pending_;  // bytes read ahead, not yet a key
  String units_;                       // rest of a key that gave two units
  bool after_cr_ = false;              // a LF right after a CR ends no second line
  std::chrono::steady_clock::time_point last_esc_check_;
};

}  // namespace fnclean
