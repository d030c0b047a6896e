// Several folders worked on at once: the workers of a run, what they share,
// and the console they take turns at. A run of one worker (`Options::Jobs` 1)
// takes the same pool, which then runs its tasks inline on the run's own
// `App`, with no crew and no thread.
//
// With `Jobs` above 1 a `WorkerPool` (standard threads) runs the folders as
// tasks. Each worker has an `App` of its own, made like a preview's: the
// run's options, platform, data file (shared, read only), own files and
// record (shared, record/run_record.h; the line a worker staged last is its
// own), and its counts; the walk gives each worker a `WalkRoom` of its own
// (walk/walk_room.h) for everything one rename touches. What the workers
// share is the `Crew` that `App::crew` points to: the run's `App`, one
// recursive lock around every console use (`LockedConsole`; a message of
// several lines and a wait for a key hold it throughout, `ConsoleTurn`),
// the lock and the condition of the record (record/journal.h tells how the
// workers share the one journal), the stop flag and the count of renames
// for the progress counter. A worker's counts
// and status are added to the run's when it ends.
//
// The platform file systems are safe for several threads: on POSIX each
// thread holds its own chain of folders (`HeldFolders`), all under the one
// bound that `FileSystem::KeepWithin` set before the workers start, and the
// reason of a failure is the calling thread's.
//
// The walk (walk/walk.cc) makes each folder a task: list it, rename its
// matching files in listing order, hand its subfolders on (last in, first
// out, so the walk stays depth first in listing order and holds little; a
// subfolder's task polls for Esc before it enters the folder). A run of one
// worker (the default on a local disk), a preview and the walk of one folder
// are a pool of one: its tasks run one after the other on the run's own
// `App`, with no crew and no thread, as a walk without workers. With `-d` a
// folder keeps its listing's folders and `Settled` names; whichever worker
// finishes the tree of the next subfolder in line renames it, so the renames
// of one folder never overlap, keep their order, and a folder is renamed
// only once every rename below it is recorded.
//
// The undo's workers take their lines from an `UndoSchedule`
// (undo/undo_schedule.h); a worker reads on only while no line is ready for
// it, at most 8,192 lines ahead of the first one not done. The record of a
// stop then holds the lines done without a gap from the last (`Erledigt=`)
// and the lines done beyond them (`Ebenso=`, counted from the last line, as
// `7,9-12`); a continued undo passes over both (record/restore_record.h).
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <exception>
#include <functional>
#include <mutex>
#include <vector>

#include "app/run/app.h"

namespace fnclean {

/// The console of the run (its `Progress`) for the workers: every call holds
/// `lock` (recursive, so that a message of several writes may hold it
/// across all of them, `ConsoleTurn`).
class LockedConsole : public Console {
 public:
  LockedConsole(Console& con, std::recursive_mutex& lock) : con_(con), lock_(lock) {}

  void Write(StringView text) override;
  bool NoScreen() const override;
  int WindowHeight() const override;
  int CursorCol() override;
  int CursorRow() override;
  void SetCursor(int col, int row) override;
  bool InputPending() override;
  char16_t ReadKey() override;
  bool InputEnded() override;
  bool EscPressed() override;
  void Beep() override;
  void CatchInterrupts(bool on) override;
  bool InterruptRequested() override;
  void ToTerminal(bool on) override;
  void ToErrors(bool on) override;
  bool CanAsk() override;
  bool OutputIsTerminal() override;
  bool ErrorsApart() override;
  void WriteOutput(StringView text) override;
  int64_t Milliseconds() override;

 private:
  Console& con_;
  std::recursive_mutex& lock_;
};

/// What the workers of one run share besides the platform. The run's own
/// `App` (`run`) keeps the data file and the own files, which the workers
/// read, and the record of the renames (`App::record`), which they share
/// and reach only through `record` (record/journal.h).
struct Crew {
  explicit Crew(App& run_app)
      : run(run_app), console(run_app.progress, console_lock), renamed(run_app.FileCount) {}
  Crew(const Crew&) = delete;
  Crew& operator=(const Crew&) = delete;

  App& run;
  /// Held around every use of the console by a worker: a message, the
  /// progress line, the polls for Esc and Ctrl+C, a wait for a key.
  std::recursive_mutex console_lock;
  LockedConsole console;
  /// Held while a line of the record is staged, confirmed or withdrawn.
  std::mutex record;
  /// Wakes a worker that waits for the oldest pending line of the record.
  std::condition_variable record_changed;
  /// Held from the staging of a line to its confirmation or withdrawal where
  /// the record can hold only one pending line (record/journal.cc).
  std::mutex one_pending;
  /// Set once the run is to stop: Esc, Ctrl+C or a signal, or an error.
  std::atomic<bool> stop{false};
  /// Renames of the run so far, all workers', for the progress counter.
  std::atomic<int64_t> renamed;
};

/// Holds the console for the messages of one worker while it lives: the
/// lines of one message stay together, and a wait for a key holds every
/// other worker's console use back. Nothing without workers.
class ConsoleTurn {
 public:
  explicit ConsoleTurn(App& app) {
    if (app.crew != nullptr) lock_ = std::unique_lock(app.crew->console_lock);
  }

 private:
  std::unique_lock<std::recursive_mutex> lock_;
};

/// True when the walk (or undo) is to stop: Esc typed, or Ctrl+C or a signal
/// while it runs; among workers, also once any of them saw one or failed.
/// Sets `Aborted`.
bool StopRequested(App& app);

/// One more entry examined, for the progress counter of the run.
void TickProgress(App& app);

/// One more rename done: `FileCount` and the counter of the run.
void CountRename(App& app);

/// Runs tasks on `run.opt.Jobs` threads (or `jobs`). Each thread has a
/// worker `App` of its own: the run's options, its platform, data file and
/// own files, the console through `Crew::console`, its own counts and
/// status, and the names of the rename at hand. A task may add more. Tasks
/// are taken last in, first out, so a walk goes depth first and holds few
/// folders at once.
class WorkerPool {
 public:
  using Task = std::function<void(App& worker)>;

  /// `run.OwnFiles` must be filled already: the workers take a copy.
  explicit WorkerPool(App& run) : WorkerPool(run, 0) {}
  /// A pool of `jobs` workers, whatever the options say; 0: as many as
  /// `run.opt.Jobs` says when the pool runs.
  WorkerPool(App& run, int jobs);
  WorkerPool(const WorkerPool&) = delete;
  WorkerPool& operator=(const WorkerPool&) = delete;

  Crew& crew() { return crew_; }

  /// Hands a task on; from any thread.
  void Add(Task task);

  /// Runs the tasks until none is left and none runs, or the run is to stop
  /// (`Crew::stop`): then the tasks not begun are dropped and each worker
  /// ends after the task at hand. Adds the workers' counts (`FileCount`,
  /// `Matched`), status and stop to the run, and rethrows the first error a
  /// task threw once every worker has ended. With one worker the tasks run
  /// here, one after the other, on the run's own `App` (no crew, no thread):
  /// a run of one worker reads and writes exactly as a run without a pool.
  void Run();

 private:
  void RunInline();
  void Work();

  App& run_;
  const int jobs_;  // 0: run_.opt.Jobs
  Crew crew_;
  std::mutex lock_;
  std::condition_variable changed_;
  std::vector<Task> tasks_;
  int running_ = 0;
  std::exception_ptr error_;
};

}  // namespace fnclean
