// The walk over a folder or a folder tree: the listing, the mask, the order
// in which entries are renamed, and the folders entered.

#include "app/walk/walk.h"

#include <algorithm>
#include <memory>
#include <mutex>
#include <unordered_set>
#include <utility>
#include <vector>

#include "app/naming/target.h"
#include "app/run/workers.h"
#include "app/walk/rename.h"
#include "app/walk/walk_room.h"
#include "support/mask.h"
#include "system/konsole.h"
#include "system/messages.h"

namespace fnclean {

namespace {

// Characters the mask may not hold. Windows forbids these in every name;
// POSIX names may hold anything but "/" and NUL, blanks alone too.
bool MaskIsValid(StringView mask, PathStyle style) {
  if (style == PathStyle::kPosix ? mask.empty() : Trim(mask).empty()) return false;
  for (char16_t c : mask) {
    if (style == PathStyle::kPosix) {
      if (c == 0 || c == u'/') return false;
    } else if (c < 0x20 || c == u'"' || c == u'/' || c == u':' || c == u'<' || c == u'>' ||
               c == u'\\' || c == u'|') {
      return false;
    }
  }
  return true;
}

// Windows folder rules: no ":" behind the drive part, no controls and no
// "<>|. A folder of any depth is walked: the platform reaches long paths.
bool FolderIsListable(StringView path, PathStyle style) {
  if (style == PathStyle::kPosix) return true;
  if (path.substr(0, 4) == u"\\\\?\\") return true;
  if (Trim(path).empty()) return false;
  const size_t drive_end = (path.size() >= 2 && path[1] == u':') ? 2 : 0;
  for (size_t i = 0; i < path.size(); ++i) {
    const char16_t c = path[i];
    if ((c == u':' && i >= drive_end) || c < 0x20 || c == u'"' || c == u'<' || c == u'>' ||
        c == u'|')
      return false;
  }
  return true;
}

// True when `name` is the literal in-file name `wanted`, compared as the file
// system compares names: Windows ignores case, POSIX does not.
bool IsLiteralName(const App& app, StringView name, StringView wanted) {
  if (app.style == PathStyle::kPosix) return name == wanted;
  return name.size() == wanted.size() && AnsiUpperCase(name) == AnsiUpperCase(wanted);
}

// The mask of the in-file as the walk applies it to the names of a folder:
// a literal name (an existing file's, however much of it reads as a mask)
// or a compiled mask. A walk compiles it once; its workers share it.
class InFileMask {
 public:
  explicit InFileMask(const App& app)
      : app_(app),
        text_(ExtractFileName(app.opt.InFile, app.style)),
        literal_(app.opt.LiteralName) {
    valid_ = MaskIsValid(text_, app.style) && (literal_ || mask_.Compile(text_));
  }

  bool Valid() const { return valid_; }
  bool Matches(StringView name) const {
    if (literal_) return IsLiteralName(app_, name, text_);
    return mask_.MatchesAll() || mask_.Matches(name);
  }

 private:
  const App& app_;
  const String text_;
  const bool literal_;
  Mask mask_;
  bool valid_ = false;
};

// The files of one folder that match the mask, from a listing of it. False
// when the folder or the mask is not acceptable.
bool MatchingFiles(App& app, const InFileMask& mask, const String& Path, const Listing& entries,
                   std::vector<const DirEntry*>* names) {
  names->clear();
  if (!mask.Valid() || !FolderIsListable(Path, app.style)) return false;
  for (const DirEntry& e : entries) {
    if (!e.is_folder && mask.Matches(e.name)) names->push_back(&e);
  }
  app.Matched += static_cast<int64_t>(names->size());
  return true;
}

// With `RenameFolders` and a mask that names one name, a folder's name is
// cleaned only where the walk found that name: the folder has it, or a file
// or folder below it does. A mistyped name then renames nothing at all,
// rather than every folder on the way. A pattern cleans every folder.
// A name that an existing file has is one name, however much of it reads as
// a mask.
bool FoldersNeedAMatch(const App& app) {
  if (!app.opt.RenameFolders) return false;
  return app.opt.LiteralName ||
         ExtractFileName(app.opt.InFile, app.style).find_first_of(u"*?") == String::npos;
}

// True when the folder `name` has the name the mask names; it then counts
// as a match of the run.
bool FolderMatches(App& app, const InFileMask& mask, StringView name) {
  if (!mask.Valid() || !mask.Matches(name)) return false;
  ++app.Matched;
  return true;
}

// Under a target that takes names apart only by what it does not fold
// (letter case, normalization form), the names of one folder the walk has
// settled: the entries it leaves as they are and those it is done with. An
// entry whose name one of them already has moves to a numbered name, so the
// first in the walk's order keeps its name. Unused (and empty) elsewhere.
class Settled {
 public:
  explicit Settled(const App& app)
      : rules_(app.opt.Rules),
        windows_(app.style == PathStyle::kWindows),
        on_(rules_.whole_names && (rules_.fold_case || rules_.fold_forms)) {}

  bool On() const { return on_; }
  bool Holds(StringView name) const { return on_ && keys_.count(Key(name)) != 0; }
  void Add(StringView name) {
    if (on_) keys_.insert(Key(name));
  }

 private:
  String Key(StringView name) const { return NameKey(name, rules_, windows_); }

  const NameRules rules_;
  const bool windows_;
  const bool on_;
  std::unordered_set<String> keys_;
};

// Entries of the listing of `Path` that the walk will not rename: files the
// mask leaves out, the own files, folders (all without `RenameFolders`, else
// those that hold an own file). `names` are the matching files, in listing
// order.
void SettleFixed(App& app, WalkRoom& room, const String& Path, const Listing& entries,
                 const std::vector<const DirEntry*>& names, Settled* settled) {
  if (!settled->On()) return;
  size_t next = 0;
  for (const DirEntry& e : entries) {
    const bool matched = next < names.size() && names[next] == &e;
    if (matched) ++next;
    const bool walked = e.is_folder ? app.opt.RenameFolders && !HoldsOwnFile(app, Path, e.name)
                                    : matched && !IsOwnFile(app, room, Path, e.name);
    if (!walked) settled->Add(e.name);
  }
}

// A path longer than the target allows below the start folder is reported
// (not cut: which part to cut is the user's choice).
void CheckPathLength(App& app, const String& Path, StringView name) {
  const size_t limit = app.opt.Rules.max_path;
  if (limit == 0) return;
  const size_t start = ExtractFilePath(app.opt.InFile, app.style).size();
  const size_t length = Path.size() + name.size() - std::min(start, Path.size());
  if (length <= limit) return;
  app.NoteStatus(RunStatus::kFailed);
  app.Tell(ReportAction::kFail, Path + String(name), StringView(),
           app.fs.DirectoryExists(Path + String(name)), u"path-too-long");
  const ConsoleTurn turn(app);
  ConWriteLn(app.con, u"");
  ConWrite(app.con,
           Format(Tr(u"Der Pfad \"%s%s\" ist für %s zu lang (%s Zeichen, höchstens %s)!"),
                  {Path, name, TargetName(app.opt.NameTarget),
                   IntToStr(static_cast<int64_t>(length)), IntToStr(static_cast<int64_t>(limit))}));
}

// True for an entry whose name the rule is known to leave alone without a
// look at its stem: nearly every name of a walk is plain ASCII that needs
// nothing. A target looks at every name. `rule` is the run's (RuleOf).
bool LeftAlone(const App& app, const DirEntry& e, const StemRule& rule) {
  return e.plain && !app.opt.Rules.whole_names && PlainNameIsClean(e.name, rule);
}

// Renames one entry and notes the name it has now among the settled ones.
void RenameSettling(App& app, WalkRoom& room, const String& Path, const DirEntry& e, bool folder,
                    const StemRule& rule, Settled* settled) {
  const bool clean = LeftAlone(app, e, rule);
  String new_name;
  const bool moved = !clean && RenameEntry(app, room, Path, e.name, folder, e.attributes,
                                           settled->Holds(e.name), &new_name);
  const StringView now = moved ? StringView(new_name) : StringView(e.name);
  settled->Add(now);
  CheckPathLength(app, Path, now);
}

void RenameFiles(App& app, WalkRoom& room, const String& Path,
                 const std::vector<const DirEntry*>& names, Settled* settled) {
  // What was known of the folder from an earlier visit may be out of date.
  room.FolderNames.Forget();
  // The program's own files in this folder, by name; in most folders none.
  std::vector<StringView> own;
  for (const String& o : OwnFiles(app)) {
    if (o.size() > Path.size() && SameText(StringView(o).substr(0, Path.size()), Path))
      own.push_back(StringView(o).substr(Path.size()));
  }
  const StemRule rule = RuleOf(app);
  const bool quiet = !settled->On() && app.opt.Rules.max_path == 0;
  for (const DirEntry* e : names) {
    if (StopRequested(app)) return;
    TickProgress(app);
    if (std::any_of(own.begin(), own.end(), [&](StringView o) { return SameText(o, e->name); })) {
      app.Tell(ReportAction::kSkip, Path + String(e->name), StringView(), false, u"own-file");
      continue;
    }
    // Nothing to note for a name left alone where no name is settled and no
    // path length is checked.
    if (quiet && LeftAlone(app, *e, rule)) continue;
    RenameSettling(app, room, Path, *e, false, rule, settled);
  }
}

// Renames a folder of a listing of `Path`, in list order; it is done with
// (`RenameInTree` has walked it before). Never a folder that holds one of
// the program's own files, and, where the mask names one name, only one that
// has it or holds it (`found_below`: the walk through the folder's tree
// found it there). True when the folder or its tree holds a match.
bool RenameFolderEntry(App& app, WalkRoom& room, const InFileMask& mask, const String& Path,
                       const DirEntry& e, bool found_below, Settled* settled) {
  TickProgress(app);
  const bool need_match = FoldersNeedAMatch(app);
  const bool found = need_match && (FolderMatches(app, mask, e.name) || found_below);
  if (need_match && !found) {
    // Its name stays: one the entries after it must keep clear of.
    settled->Add(e.name);
    return false;
  }
  if (!HoldsOwnFile(app, Path, e.name))
    RenameSettling(app, room, Path, e, true, RuleOf(app), settled);
  else
    app.Tell(ReportAction::kSkip, Path + String(e.name), StringView(), true, u"holds-own-file");
  return found;
}

// The walk stays below the folder it started in for as long as it runs; the
// log's files, written after it, lie wherever the log does.
class KeptWithin {
 public:
  KeptWithin(FileSystem& fs, const String& folder) : fs_(fs) { fs_.KeepWithin(folder); }
  ~KeptWithin() { fs_.KeepWithin(String()); }
  KeptWithin(const KeptWithin&) = delete;
  KeptWithin& operator=(const KeptWithin&) = delete;

 private:
  FileSystem& fs_;
};

// Lists `Path` for the walk. A folder that cannot be listed is passed over;
// where the platform tells why, the run says so and counts as failed, since
// every name in it stays as it was.
bool ListForWalk(App& app, const String& Path, Listing* entries) {
  if (app.fs.ListFolder(Path, entries)) return true;
  if (!app.fs.ReportsFoldersNotListed()) return false;
  app.NoteStatus(RunStatus::kFailed);
  const String reason = app.FailureReason();
  app.Tell(ReportAction::kFail, Path, StringView(), true,
           reason.empty() ? String(u"folder-not-listed") : ReportReason(reason));
  const ConsoleTurn turn(app);
  ConWriteLn(app.con, u"");
  ConWrite(app.con,
           Format(Tr(u"Der Ordner \"%s\" konnte nicht gelesen werden%s!"), {Path, reason}));
  return false;
}

// The rooms of the workers of one walk, one each, made as a worker first
// needs one: no two threads ever rename in one room.
class WalkRooms {
 public:
  WalkRoom& For(const App& worker) {
    const std::lock_guard hold(lock_);
    for (const auto& [app, room] : rooms_)
      if (app == &worker) return *room;
    rooms_.emplace_back(&worker, std::make_unique<WalkRoom>(worker.opt.Rules));
    return *rooms_.back().second;
  }

 private:
  std::mutex lock_;
  std::vector<std::pair<const App*, std::unique_ptr<WalkRoom>>> rooms_;
};

// A folder of a walk, as a task: it lists the folder, renames its files in
// listing order and, in a walk of a tree, hands its subfolders on as tasks of
// their own. With `RenameFolders` it then renames its subfolders, in
// listing order, each once its tree is done: whichever worker finishes the
// tree of the next one in line renames it, so the renames in one folder
// never overlap and keep their order. A pool of one runs the tasks one after
// the other, the first subfolder first, which is a walk depth first in
// listing order.
struct FolderTask {
  explicit FolderTask(const App& app) : settled(app) {}

  String path;  // with its delimiter
  std::shared_ptr<FolderTask> parent;
  size_t index = 0;      // among the parent's subfolders
  bool is_link = false;  // a link to a folder, renamed but never entered
  // With `RenameFolders` only: the folders of the listing, links too, the
  // trees of them that are done, and the next one to rename.
  Listing subfolders;
  std::vector<char> done;
  std::vector<char> found;  // the tree of that subfolder holds a match
  size_t next = 0;
  // The settled names of the folder: its files' while the worker that
  // lists it renames them, then, with `RenameFolders`, its subfolders'.
  Settled settled;
  bool holds_match = false;  // its files or a tree done below it hold a match
  bool listed = false;       // its own files are done and its subfolders handed on
  bool renaming = false;     // a worker renames one of its subfolders now
  std::mutex lock;
};

// What the tasks of one walk share: the pool they run on, the workers'
// rooms, the in-file's mask, and whether the walk goes into the subfolders.
struct Walk {
  WorkerPool& pool;
  WalkRooms rooms;
  const InFileMask mask;
  bool descend;
};

void RenameDoneFolders(App& worker, Walk& walk, WalkRoom& room,
                       const std::shared_ptr<FolderTask>& task);

// The tree of `task` is done (`holds_match`: it holds a match): its folder
// may be renamed in its parent.
void TreeDone(App& worker, Walk& walk, WalkRoom& room, const FolderTask& task, bool holds_match) {
  if (!task.parent) return;
  {
    const std::lock_guard hold(task.parent->lock);
    task.parent->done[task.index] = 1;
    task.parent->found[task.index] = holds_match ? 1 : 0;
  }
  RenameDoneFolders(worker, walk, room, task.parent);
}

// Renames the subfolders of `task` whose turn has come; once the last is
// renamed, the folder itself is done in its parent.
void RenameDoneFolders(App& worker, Walk& walk, WalkRoom& room,
                       const std::shared_ptr<FolderTask>& task) {
  bool holds_match = false;
  for (;;) {
    DirEntry entry;
    bool found_below = false;
    {
      const std::lock_guard hold(task->lock);
      if (!task->listed || task->renaming) return;
      if (task->next == task->subfolders.size()) {
        // Done: nobody comes here again, as every tree below is done.
        task->listed = false;
        holds_match = task->holds_match;
        break;
      }
      if (!task->done[task->next]) return;
      task->renaming = true;
      entry = task->subfolders[task->next];
      found_below = task->found[task->next] != 0;
    }
    if (StopRequested(worker)) return;
    // What this worker knew of the folder's names may be out of date where
    // another worker renamed in it meanwhile; the walk of the subfolder's
    // tree forgot it anyway.
    if (!entry.is_link && worker.crew != nullptr) room.FolderNames.Forget();
    const bool found =
        RenameFolderEntry(worker, room, walk.mask, task->path, entry, found_below, &task->settled);
    const std::lock_guard hold(task->lock);
    task->holds_match = task->holds_match || found;
    ++task->next;
    task->renaming = false;
  }
  TreeDone(worker, walk, room, *task, holds_match);
}

void WalkTask(App& worker, Walk& walk, const std::shared_ptr<FolderTask>& task);

// The task of a subfolder. Before it enters the folder (or passes over a
// link) the walk looks for Esc.
void EnterFolder(App& worker, Walk& walk, const std::shared_ptr<FolderTask>& task) {
  if (StopRequested(worker)) return;
  if (task->is_link) {
    TreeDone(worker, walk, walk.rooms.For(worker), *task, false);
    return;
  }
  WalkTask(worker, walk, task);
}

void WalkTask(App& worker, Walk& walk, const std::shared_ptr<FolderTask>& task) {
  WalkRoom& room = walk.rooms.For(worker);
  const bool folders = worker.opt.RenameFolders;
  Listing entries;
  if (ListForWalk(worker, task->path, &entries)) {
    std::vector<const DirEntry*> names;
    // No other worker looks at the task's names before it is `listed`.
    if (MatchingFiles(worker, walk.mask, task->path, entries, &names)) {
      SettleFixed(worker, room, task->path, entries, names, &task->settled);
      RenameFiles(worker, room, task->path, names, &task->settled);
    }
    if (worker.Aborted) return;
    // Only the subfolders are needed from here on. Links are not followed,
    // so a link cannot lead the walk in a circle; a link to a folder is
    // renamed like a folder, itself and not its target.
    entries.KeepOnly([&](const DirEntry& e) { return e.is_folder && (!e.is_link || folders); });
    std::vector<std::shared_ptr<FolderTask>> children;
    if (walk.descend) {
      const char16_t delimiter = PathDelimiter(worker.style);
      for (size_t i = 0; i < entries.size(); ++i) {
        auto child = std::make_shared<FolderTask>(worker);
        child->is_link = entries[i].is_link;
        if (!child->is_link)
          child->path.assign(task->path).append(entries[i].name).push_back(delimiter);
        if (folders) {
          child->parent = task;
          child->index = i;
        }
        children.push_back(std::move(child));
      }
    }
    if (folders) {
      const std::lock_guard hold(task->lock);
      task->holds_match = !names.empty();
      task->found.resize(entries.size());
      // Without a walk below, every subfolder is done with as it is.
      task->done.assign(entries.size(), walk.descend ? 0 : 1);
      task->subfolders = std::move(entries);
    }
    // Last in, first out: the first subfolder is the next task taken.
    for (auto it = children.rbegin(); it != children.rend(); ++it)
      walk.pool.Add([&walk, child = *it](App& w) { EnterFolder(w, walk, child); });
  }
  if (!folders) return;
  {
    const std::lock_guard hold(task->lock);
    task->listed = true;
  }
  RenameDoneFolders(worker, walk, room, task);
}

// Walks `Path` (and, with `descend`, the tree below it) with `jobs` workers.
void RunWalk(App& app, const String& Path, bool descend, int jobs) {
  const KeptWithin bound(app.fs, Path);
  // Every worker takes a copy of the own files.
  if (jobs > 1) OwnFiles(app);
  WorkerPool pool(app, jobs);
  Walk walk{pool, {}, InFileMask(app), descend};
  auto root = std::make_shared<FolderTask>(app);
  root->path = Path;
  pool.Add([&walk, root](App& worker) { WalkTask(worker, walk, root); });
  root.reset();
  pool.Run();
}

}  // namespace

void RenameInFolder(App& app, const String& Path) {
  // One folder: nothing to share among workers.
  RunWalk(app, Path, false, 1);
}

void RenameInTree(App& app, const String& Path) {
  // A preview renames in memory only, where nothing waits for a network.
  RunWalk(app, Path, true, app.opt.PreviewMode ? 1 : app.opt.Jobs);
}

}  // namespace fnclean
