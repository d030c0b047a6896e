// The walk over a folder or a folder tree: the listing, the mask, the order
// in which entries are renamed, and the folders entered.

#include <algorithm>
#include <memory>
#include <mutex>
#include <unordered_set>
#include <utility>
#include <vector>

#include "app/naming/target.h"
#include "app/run/workers.h"
#include "app/walk/rename.h"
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
// or a compiled mask.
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
bool MatchingFiles(App& app, const String& Path, const Listing& entries,
                   std::vector<const DirEntry*>* names) {
  names->clear();
  const InFileMask mask(app);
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
bool FolderMatches(App& app, StringView name) {
  const InFileMask mask(app);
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
      : app_(app),
        on_(app.opt.Rules.whole_names && (app.opt.Rules.fold_case || app.opt.Rules.fold_forms)) {}

  bool On() const { return on_; }
  bool Holds(StringView name) const { return on_ && keys_.count(Key(name)) != 0; }
  void Add(StringView name) {
    if (on_) keys_.insert(Key(name));
  }

 private:
  String Key(StringView name) const {
    return NameKey(name, app_.opt.Rules, app_.style == PathStyle::kWindows);
  }

  const App& app_;
  const bool on_;
  std::unordered_set<String> keys_;
};

// Entries of the listing of `Path` that the walk will not rename: files the
// mask leaves out, the own files, folders (all without `RenameFolders`, else
// those that hold an own file). `names` are the matching files, in listing
// order.
void SettleFixed(App& app, const String& Path, const Listing& entries,
                 const std::vector<const DirEntry*>& names, Settled* settled) {
  if (!settled->On()) return;
  size_t next = 0;
  for (const DirEntry& e : entries) {
    const bool matched = next < names.size() && names[next] == &e;
    if (matched) ++next;
    const bool walked = e.is_folder ? app.opt.RenameFolders && !HoldsOwnFile(app, Path, e.name)
                                    : matched && !IsOwnFile(app, Path, e.name);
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
void RenameSettling(App& app, const String& Path, const DirEntry& e, bool folder,
                    const StemRule& rule, Settled* settled) {
  const bool clean = LeftAlone(app, e, rule);
  const bool moved =
      !clean && RenameEntry(app, Path, e.name, folder, e.attributes, settled->Holds(e.name));
  const StringView now = moved ? StringView(app.NewName) : StringView(e.name);
  settled->Add(now);
  CheckPathLength(app, Path, now);
}

void RenameFiles(App& app, const String& Path, const std::vector<const DirEntry*>& names,
                 Settled* settled) {
  // What was known of the folder from an earlier visit may be out of date.
  app.FolderNames.Forget();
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
    RenameSettling(app, Path, *e, false, rule, settled);
  }
}

// Renames a folder of a listing of `Path`, in list order; it is done with
// (`RenameInTree` has walked it before). Never a folder that holds one of
// the program's own files, and, where the mask names one name, only one that
// has it or holds it (`found_below`: the walk through the folder's tree
// found it there). True when the folder or its tree holds a match.
bool RenameFolderEntry(App& app, const String& Path, const DirEntry& e, bool found_below,
                       Settled* settled) {
  TickProgress(app);
  const bool need_match = FoldersNeedAMatch(app);
  const bool found = need_match && (FolderMatches(app, e.name) || found_below);
  if (need_match && !found) {
    // Its name stays: one the entries after it must keep clear of.
    settled->Add(e.name);
    return false;
  }
  if (!HoldsOwnFile(app, Path, e.name))
    RenameSettling(app, Path, e, true, RuleOf(app), settled);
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

// Walks the tree of `Path`. True when it holds a match of the mask (a
// matching file; with `RenameFolders`, a matching folder too).
bool WalkTree(App& app, const String& Path) {
  // One listing serves the files and the subfolders: a subfolder's name is
  // cleaned only after its whole tree, so the folder list stays true and
  // every path the walk uses and logs is the path of that moment.
  Listing entries;
  if (!ListForWalk(app, Path, &entries)) return false;
  std::vector<const DirEntry*> names;
  Settled settled(app);
  bool found = false;
  if (MatchingFiles(app, Path, entries, &names)) {
    found = !names.empty();
    SettleFixed(app, Path, entries, names, &settled);
    RenameFiles(app, Path, names, &settled);
  }
  if (app.Aborted) return found;
  // Only the subfolders are needed from here on: what the walk holds at any
  // time is the largest folder plus the subfolder names along its path.
  // Links are not followed, so a link cannot lead the walk in a circle; a
  // link to a folder is renamed like a folder, itself and not its target.
  names = {};
  const bool folders = app.opt.RenameFolders;
  entries.KeepOnly([&](const DirEntry& e) { return e.is_folder && (!e.is_link || folders); });
  const char16_t delimiter = PathDelimiter(app.style);
  String below;
  for (const DirEntry& e : entries) {
    if (StopRequested(app)) return found;
    bool found_below = false;
    if (!e.is_link) {
      below.assign(Path).append(e.name).push_back(delimiter);
      found_below = WalkTree(app, below);
    }
    if (!folders) continue;
    if (StopRequested(app)) return found;
    found = RenameFolderEntry(app, Path, e, found_below, &settled) || found;
  }
  return found;
}

// A folder of a walk over several folders at once (`Jobs` above 1). Its task
// lists it, renames its files in listing order and hands its subfolders on
// as tasks of their own. With `RenameFolders` it then renames its
// subfolders, in listing order, each once its tree is done: whichever
// worker finishes the tree of the next one in line renames it, so the
// renames in one folder never overlap and keep the order of a walk of one.
struct FolderTask {
  String path;  // with its delimiter
  std::shared_ptr<FolderTask> parent;
  size_t index = 0;  // among the parent's subfolders
  // With `RenameFolders` only: the folders of the listing, links too, the
  // trees of them that are done, and the next one to rename.
  Listing subfolders;
  std::vector<char> done;
  std::vector<char> found;  // the tree of that subfolder holds a match
  size_t next = 0;
  std::unique_ptr<Settled> settled;
  bool holds_match = false;  // its files or a tree done below it hold a match
  bool listed = false;       // its own files are done and its subfolders handed on
  bool renaming = false;     // a worker renames one of its subfolders now
  std::mutex lock;
};

void WalkTask(App& worker, WorkerPool& pool, const std::shared_ptr<FolderTask>& task);

// Renames the subfolders of `task` whose turn has come; once the last is
// renamed, the folder itself is done in its parent.
void RenameDoneFolders(App& worker, const std::shared_ptr<FolderTask>& task) {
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
    // What was known of the folder's names may be out of date, as it is
    // after a walk through that subfolder's tree.
    if (!entry.is_link) worker.FolderNames.Forget();
    const bool found =
        RenameFolderEntry(worker, task->path, entry, found_below, task->settled.get());
    const std::lock_guard hold(task->lock);
    task->holds_match = task->holds_match || found;
    ++task->next;
    task->renaming = false;
  }
  if (!task->parent) return;
  {
    const std::lock_guard hold(task->parent->lock);
    task->parent->done[task->index] = 1;
    task->parent->found[task->index] = holds_match ? 1 : 0;
  }
  RenameDoneFolders(worker, task->parent);
}

void WalkTask(App& worker, WorkerPool& pool, const std::shared_ptr<FolderTask>& task) {
  const bool folders = worker.opt.RenameFolders;
  Listing entries;
  if (ListForWalk(worker, task->path, &entries)) {
    std::vector<const DirEntry*> names;
    // The run's App outlives every worker; the rules are the same.
    auto settled = std::make_unique<Settled>(worker.crew->run);
    if (MatchingFiles(worker, task->path, entries, &names)) {
      SettleFixed(worker, task->path, entries, names, settled.get());
      RenameFiles(worker, task->path, names, settled.get());
    }
    if (worker.Aborted) return;
    entries.KeepOnly([&](const DirEntry& e) { return e.is_folder && (!e.is_link || folders); });
    const char16_t delimiter = PathDelimiter(worker.style);
    std::vector<std::shared_ptr<FolderTask>> children;
    for (size_t i = 0; i < entries.size(); ++i) {
      if (entries[i].is_link) continue;
      auto child = std::make_shared<FolderTask>();
      child->path.assign(task->path).append(entries[i].name).push_back(delimiter);
      if (folders) {
        child->parent = task;
        child->index = i;
      }
      children.push_back(std::move(child));
    }
    if (folders) {
      const std::lock_guard hold(task->lock);
      task->holds_match = !names.empty();
      task->found.resize(entries.size());
      task->done.resize(entries.size());
      for (size_t i = 0; i < entries.size(); ++i) task->done[i] = entries[i].is_link ? 1 : 0;
      task->subfolders = std::move(entries);
      task->settled = std::move(settled);
    }
    // Last in, first out: the first subfolder is the next task taken.
    for (auto it = children.rbegin(); it != children.rend(); ++it)
      pool.Add([&pool, child = *it](App& w) { WalkTask(w, pool, child); });
  }
  if (!folders) return;
  {
    const std::lock_guard hold(task->lock);
    task->listed = true;
    if (!task->settled) task->settled = std::make_unique<Settled>(worker.crew->run);
  }
  RenameDoneFolders(worker, task);
}

}  // namespace

void RenameInFolder(App& app, const String& Path) {
  const KeptWithin bound(app.fs, Path);
  Listing entries;
  std::vector<const DirEntry*> names;
  if (!ListForWalk(app, Path, &entries)) return;
  Settled settled(app);
  if (MatchingFiles(app, Path, entries, &names)) {
    SettleFixed(app, Path, entries, names, &settled);
    RenameFiles(app, Path, names, &settled);
  }
  if (!app.opt.RenameFolders) return;
  for (const DirEntry& e : entries) {
    if (!e.is_folder) continue;
    if (StopRequested(app)) return;
    // Nothing below a folder is looked at here.
    RenameFolderEntry(app, Path, e, false, &settled);
  }
}

void RenameInTree(App& app, const String& Path) {
  const KeptWithin bound(app.fs, Path);
  // A preview renames in memory only, where nothing waits for a network.
  if (app.opt.Jobs <= 1 || app.opt.PreviewMode) {
    WalkTree(app, Path);
    return;
  }
  // Every worker takes a copy of the own files.
  OwnFiles(app);
  WorkerPool pool(app);
  auto root = std::make_shared<FolderTask>();
  root->path = Path;
  pool.Add([&pool, root](App& worker) { WalkTask(worker, pool, root); });
  root.reset();
  pool.Run();
}

}  // namespace fnclean
