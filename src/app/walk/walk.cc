// The walk over a folder or a folder tree: the listing, the mask, the order
// in which entries are renamed, and the folders entered.

#include <algorithm>
#include <unordered_set>
#include <utility>
#include <vector>

#include "app/naming/target.h"
#include "app/run/workers.h"
#include "app/walk/rename.h"
#include "support/mask.h"
#include "system/konsole.h"

namespace fnclean {

namespace {

// Characters the mask may not hold. Windows forbids these in every name;
// POSIX names may hold anything but "/" and NUL.
bool MaskIsValid(StringView mask, PathStyle style) {
  if (Trim(mask).empty()) return false;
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

// The files of one folder that match the mask, from a listing of it. False
// when the folder or the mask is not acceptable.
bool MatchingFiles(App& app, const String& Path, const std::vector<DirEntry>& entries,
                   std::vector<const DirEntry*>* names) {
  names->clear();
  const String mask_text = ExtractFileName(app.InFile, app.style);
  Mask mask;
  if (!MaskIsValid(mask_text, app.style) || !FolderIsListable(Path, app.style) ||
      (!app.LiteralName && !mask.Compile(mask_text)))
    return false;
  for (const DirEntry& e : entries) {
    if (e.is_folder) continue;
    if (app.LiteralName ? IsLiteralName(app, e.name, mask_text) : mask.Matches(e.name))
      names->push_back(&e);
  }
  app.Matched += static_cast<int64_t>(names->size());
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
      : app_(app), on_(app.Rules.whole_names && (app.Rules.fold_case || app.Rules.fold_forms)) {}

  bool On() const { return on_; }
  bool Holds(StringView name) const { return on_ && keys_.count(Key(name)) != 0; }
  void Add(StringView name) {
    if (on_) keys_.insert(Key(name));
  }

 private:
  String Key(StringView name) const {
    return NameKey(name, app_.Rules, app_.style == PathStyle::kWindows);
  }

  const App& app_;
  const bool on_;
  std::unordered_set<String> keys_;
};

// Entries of the listing of `Path` that the walk will not rename: files the
// mask leaves out, the own files, folders (all without `RenameFolders`, else
// those that hold an own file). `names` are the matching files, in listing
// order.
void SettleFixed(App& app, const String& Path, const std::vector<DirEntry>& entries,
                 const std::vector<const DirEntry*>& names, Settled* settled) {
  if (!settled->On()) return;
  size_t next = 0;
  for (const DirEntry& e : entries) {
    const bool matched = next < names.size() && names[next] == &e;
    if (matched) ++next;
    const bool walked = e.is_folder ? app.RenameFolders && !HoldsOwnFile(app, Path, e.name)
                                    : matched && !IsOwnFile(app, Path, e.name);
    if (!walked) settled->Add(e.name);
  }
}

// A path longer than the target allows below the start folder is reported
// (not cut: which part to cut is the user's choice).
void CheckPathLength(App& app, const String& Path, StringView name) {
  const size_t limit = app.Rules.max_path;
  if (limit == 0) return;
  const size_t start = ExtractFilePath(app.InFile, app.style).size();
  const size_t length = Path.size() + name.size() - std::min(start, Path.size());
  if (length <= limit) return;
  app.NoteStatus(RunStatus::kFailed);
  const ConsoleTurn turn(app);
  ConWriteLn(app.con, u"");
  ConWrite(app.con,
           Format(u"Der Pfad \"%s%s\" ist für %s zu lang (%s Zeichen, höchstens %s)!",
                  {Path, name, TargetName(app.NameTarget), IntToStr(static_cast<int64_t>(length)),
                   IntToStr(static_cast<int64_t>(limit))}));
}

// Renames one entry and notes the name it has now among the settled ones.
void RenameSettling(App& app, const String& Path, const DirEntry& e, bool folder,
                    Settled* settled) {
  const bool clashes = settled->Holds(e.name);
  const bool moved = RenameEntry(app, Path, e.name, folder, e.attributes, clashes);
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
  for (const DirEntry* e : names) {
    if (StopRequested(app)) return;
    TickProgress(app);
    if (std::any_of(own.begin(), own.end(), [&](StringView o) { return SameText(o, e->name); }))
      continue;
    RenameSettling(app, Path, *e, false, settled);
  }
}

// Renames the folders of a listing of `Path`, in list order; each is done
// with (`RenameInTree` has walked it before). Never a folder that holds one
// of the program's own files.
void RenameFolderEntry(App& app, const String& Path, const DirEntry& e, Settled* settled) {
  TickProgress(app);
  if (!HoldsOwnFile(app, Path, e.name)) RenameSettling(app, Path, e, true, settled);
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
bool ListForWalk(App& app, const String& Path, std::vector<DirEntry>* entries) {
  if (app.fs.ListFolder(Path, entries)) return true;
  if (!app.fs.ReportsFoldersNotListed()) return false;
  app.NoteStatus(RunStatus::kFailed);
  const ConsoleTurn turn(app);
  ConWriteLn(app.con, u"");
  ConWrite(app.con, Format(u"Der Ordner \"%s\" konnte nicht gelesen werden%s!",
                           {Path, app.FailureReason()}));
  return false;
}

void WalkTree(App& app, const String& Path) {
  // One listing serves the files and the subfolders: a subfolder's name is
  // cleaned only after its whole tree, so the folder list stays true and
  // every path the walk uses and logs is the path of that moment.
  std::vector<DirEntry> entries;
  if (!ListForWalk(app, Path, &entries)) return;
  std::vector<const DirEntry*> names;
  Settled settled(app);
  if (MatchingFiles(app, Path, entries, &names)) {
    SettleFixed(app, Path, entries, names, &settled);
    RenameFiles(app, Path, names, &settled);
  }
  if (app.Aborted) return;
  // Only the subfolders are needed from here on: what the walk holds at any
  // time is the largest folder plus the subfolder names along its path.
  // Links are not followed, so a link cannot lead the walk in a circle; a
  // link to a folder is renamed like a folder, itself and not its target.
  names = {};
  const bool folders = app.RenameFolders;
  std::erase_if(entries,
                [&](const DirEntry& e) { return !e.is_folder || (e.is_link && !folders); });
  entries.shrink_to_fit();
  const char16_t delimiter = PathDelimiter(app.style);
  for (const DirEntry& e : entries) {
    if (StopRequested(app)) return;
    if (!e.is_link) WalkTree(app, Path + e.name + delimiter);
    if (!folders) continue;
    if (StopRequested(app)) return;
    RenameFolderEntry(app, Path, e, &settled);
  }
}

}  // namespace

void RenameInFolder(App& app, const String& Path) {
  const KeptWithin bound(app.fs, Path);
  std::vector<DirEntry> entries;
  std::vector<const DirEntry*> names;
  if (!ListForWalk(app, Path, &entries)) return;
  Settled settled(app);
  if (MatchingFiles(app, Path, entries, &names)) {
    SettleFixed(app, Path, entries, names, &settled);
    RenameFiles(app, Path, names, &settled);
  }
  if (!app.RenameFolders) return;
  for (const DirEntry& e : entries) {
    if (!e.is_folder) continue;
    if (StopRequested(app)) return;
    RenameFolderEntry(app, Path, e, &settled);
  }
}

void RenameInTree(App& app, const String& Path) {
  const KeptWithin bound(app.fs, Path);
  WalkTree(app, Path);
}

}  // namespace fnclean
