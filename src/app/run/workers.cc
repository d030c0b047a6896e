#include "app/run/workers.h"

#include <thread>
#include <utility>

namespace fnclean {

void LockedConsole::Write(StringView text) {
  const std::lock_guard hold(lock_);
  con_.Write(text);
}
bool LockedConsole::NoScreen() const {
  const std::lock_guard hold(lock_);
  return con_.NoScreen();
}
int LockedConsole::WindowHeight() const {
  const std::lock_guard hold(lock_);
  return con_.WindowHeight();
}
int LockedConsole::CursorCol() {
  const std::lock_guard hold(lock_);
  return con_.CursorCol();
}
int LockedConsole::CursorRow() {
  const std::lock_guard hold(lock_);
  return con_.CursorRow();
}
void LockedConsole::SetCursor(int col, int row) {
  const std::lock_guard hold(lock_);
  con_.SetCursor(col, row);
}
bool LockedConsole::InputPending() {
  const std::lock_guard hold(lock_);
  return con_.InputPending();
}
char16_t LockedConsole::ReadKey() {
  const std::lock_guard hold(lock_);
  return con_.ReadKey();
}
bool LockedConsole::InputEnded() {
  const std::lock_guard hold(lock_);
  return con_.InputEnded();
}
bool LockedConsole::EscPressed() {
  const std::lock_guard hold(lock_);
  return con_.EscPressed();
}
void LockedConsole::Beep() {
  const std::lock_guard hold(lock_);
  con_.Beep();
}
void LockedConsole::CatchInterrupts(bool on) {
  const std::lock_guard hold(lock_);
  con_.CatchInterrupts(on);
}
bool LockedConsole::InterruptRequested() {
  const std::lock_guard hold(lock_);
  return con_.InterruptRequested();
}
void LockedConsole::ToTerminal(bool on) {
  const std::lock_guard hold(lock_);
  con_.ToTerminal(on);
}
void LockedConsole::ToErrors(bool on) {
  const std::lock_guard hold(lock_);
  con_.ToErrors(on);
}
bool LockedConsole::CanAsk() {
  const std::lock_guard hold(lock_);
  return con_.CanAsk();
}
bool LockedConsole::OutputIsTerminal() {
  const std::lock_guard hold(lock_);
  return con_.OutputIsTerminal();
}
bool LockedConsole::ErrorsApart() {
  const std::lock_guard hold(lock_);
  return con_.ErrorsApart();
}
void LockedConsole::WriteOutput(StringView text) {
  const std::lock_guard hold(lock_);
  con_.WriteOutput(text);
}
int64_t LockedConsole::Milliseconds() {
  const std::lock_guard hold(lock_);
  return con_.Milliseconds();
}

bool StopRequested(App& app) {
  if (app.Aborted) return true;
  Crew* crew = app.crew;
  if (crew != nullptr && crew->stop) {
    app.Aborted = true;
  } else if (app.con.EscPressed() || app.con.InterruptRequested()) {
    app.Aborted = true;
    if (crew != nullptr) crew->stop = true;
  }
  return app.Aborted;
}

void TickProgress(App& app) {
  Crew* crew = app.crew;
  if (crew == nullptr) {
    app.progress.Tick(app.FileCount);
    return;
  }
  const std::lock_guard hold(crew->console_lock);
  crew->run.progress.Tick(crew->renamed);
}

void CountRename(App& app) {
  ++app.FileCount;
  if (app.crew != nullptr) ++app.crew->renamed;
}

WorkerPool::WorkerPool(App& run, int jobs) : run_(run), jobs_(jobs), crew_(run) {}

void WorkerPool::Add(Task task) {
  {
    const std::lock_guard hold(lock_);
    tasks_.push_back(std::move(task));
  }
  changed_.notify_one();
}

void WorkerPool::Run() {
  const int wanted = jobs_ > 0 ? jobs_ : run_.opt.Jobs;
  const int jobs = wanted < 1 ? 1 : wanted;
  if (jobs == 1) {
    RunInline();
    return;
  }
  std::vector<std::thread> threads;
  threads.reserve(static_cast<size_t>(jobs));
  for (int i = 0; i < jobs; ++i) threads.emplace_back([this] { Work(); });
  for (std::thread& thread : threads) thread.join();
  tasks_.clear();
  if (crew_.stop) run_.Aborted = true;
  if (error_) std::rethrow_exception(error_);
}

void WorkerPool::RunInline() {
  while (!tasks_.empty() && !run_.Aborted) {
    Task task = std::move(tasks_.back());
    tasks_.pop_back();
    task(run_);
  }
  tasks_.clear();
}

void WorkerPool::Work() {
  App worker(run_.fs, crew_.console, run_.process);
  worker.ShareRunOf(run_);
  worker.crew = &crew_;
  worker.record = run_.record;
  worker.DatFile = run_.DatFile;
  worker.OwnFiles = run_.OwnFiles;
  for (;;) {
    Task task;
    {
      std::unique_lock hold(lock_);
      changed_.wait(hold, [&] { return !tasks_.empty() || running_ == 0 || crew_.stop; });
      if (crew_.stop || tasks_.empty()) break;
      task = std::move(tasks_.back());
      tasks_.pop_back();
      ++running_;
    }
    try {
      task(worker);
    } catch (...) {
      const std::lock_guard hold(lock_);
      if (!error_) error_ = std::current_exception();
      crew_.stop = true;
    }
    // The task goes before the count does: what it holds (a folder's
    // names) is given back while the other workers may still run.
    task = nullptr;
    {
      const std::lock_guard hold(lock_);
      --running_;
    }
    changed_.notify_all();
  }
  changed_.notify_all();
  // The counts and the status of this worker become the run's.
  const std::lock_guard hold(lock_);
  run_.FileCount += worker.FileCount;
  run_.Matched += worker.Matched;
  run_.NoteStatus(worker.Status);
  if (worker.Aborted) run_.Aborted = true;
}

}  // namespace fnclean
