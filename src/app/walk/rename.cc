#include "app/walk/rename.h"

#include <algorithm>
#include <unordered_set>
#include <utility>

#include "app/naming/clean_stem.h"
#include "app/naming/target.h"
#include "app/record/journal.h"
#include "app/record/log_files.h"
#include "app/walk/preview.h"
#include "support/mask.h"
#include "system/konsole.h"

namespace fnclean {

static bool RenameEntry(App& app, const String& Path, const String& Name, bool folder,
                        int32_t attributes, bool clashes);

namespace {

// True when the walk is to stop: Esc typed, or Ctrl+C while the walk runs.
bool StopRequested(App& app) {
  if (!app.Aborted && (app.con.EscPressed() || app.con.InterruptRequested())) app.Aborted = true;
  return app.Aborted;
}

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

// No character that would break a log line: controls (line breaks, TAB),
// and "|" unless `bars` (the fields of a line are split at its TAB, so a "|"
// inside a name stays in its field; a run for a target takes such names,
// runs without one keep refusing them as they always did).
bool HoldsNoLogBreak(StringView text, bool bars) {
  for (char16_t c : text)
    if (c < 0x20 || (c == u'|' && !bars)) return false;
  return true;
}

// A log line must give both paths back: true when `Path` + `name` holds no
// line break, TAB or (see above) "|" and ends in nothing that trimming or the
// split of the line would take away, or is a POSIX path, whose log escapes
// such characters. The folder's part is looked at once per folder, not once
// per file.
bool LogCanHold(App& app, const String& Path, StringView name) {
  if (name.empty()) return false;
  // A POSIX log escapes what it cannot hold as it is.
  if (app.style == PathStyle::kPosix) return true;
  if (name.back() <= 0x20 || name.back() == u'|') return false;
  const bool bars = app.Rules.whole_names;
  if (!SameUnits(Path, app.LogCheckedFolder)) {
    app.LogCheckedFolder = Path;
    app.LogCheckedFolderFits = HoldsNoLogBreak(Path, bars);
  }
  return app.LogCheckedFolderFits && HoldsNoLogBreak(name, bars);
}

// The program's own files are never renamed, however they were named.
// `Path` and `name` are compared in their parts, so that no full path needs
// to be built for each file of a walk.
bool IsOwnFile(App& app, StringView Path, StringView name) {
  for (const String& own : OwnFiles(app)) {
    const StringView o(own);
    if (o.size() == Path.size() + name.size() && SameText(o.substr(0, Path.size()), Path) &&
        SameText(o.substr(Path.size()), name))
      return true;
  }
  return false;
}

// True when the folder `Path` + `name` holds one of the program's own files,
// at any depth: renaming it would take their paths away during the run.
bool HoldsOwnFile(App& app, StringView Path, StringView name) {
  const size_t length = Path.size() + name.size();
  const char16_t delimiter = PathDelimiter(app.style);
  for (const String& own : OwnFiles(app)) {
    const StringView o(own);
    if (o.size() > length + 1 && o[length] == delimiter &&
        SameText(o.substr(0, Path.size()), Path) &&
        SameText(o.substr(Path.size(), name.size()), name))
      return true;
  }
  return false;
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
    app.progress.Tick(app.FileCount);
    if (std::any_of(own.begin(), own.end(), [&](StringView o) { return SameText(o, e->name); }))
      continue;
    RenameSettling(app, Path, *e, false, settled);
  }
}

// Renames the folders of a listing of `Path`, in list order; each is done
// with (`RenameInTree` has walked it before). Never a folder that holds one
// of the program's own files.
void RenameFolderEntry(App& app, const String& Path, const DirEntry& e, Settled* settled) {
  app.progress.Tick(app.FileCount);
  if (!HoldsOwnFile(app, Path, e.name)) RenameSettling(app, Path, e, true, settled);
}

}  // namespace

const std::vector<String>& OwnFiles(App& app) {
  if (app.OwnFiles.empty()) {
    std::vector<String> owned = {app.ProgramPath, app.DatFileName, app.LogFileName};
    // The journal and the log history beside the log.
    for (String& own : LogOwnedPaths(app)) owned.push_back(std::move(own));
    for (const String& own : owned) {
      if (own.empty()) continue;
      app.OwnFiles.push_back(own);
      String absolute;
      if (app.fs.ExpandFileName(own, &absolute)) app.OwnFiles.push_back(absolute);
    }
  }
  return app.OwnFiles;
}

// True when the cleaning rule leaves `stem` as it is without a data file: no
// surrogate in it, no blank or control at either end, not a stem that needs
// the placeholder; with `all_emoji` nothing beyond ASCII either, since an
// emoji may be inside the Basic Multilingual Plane.
static bool StemIsClean(StringView stem, PathStyle style, bool all_emoji) {
  if (stem.empty() || stem.front() <= 0x20 || stem.back() <= 0x20) return false;
  bool unsure = false;
  if (all_emoji) {
    for (char16_t c : stem) unsure |= c >= 0x80;
  } else {
    for (char16_t c : stem) unsure |= IsSurrogate(c);
  }
  return !unsure && !NeedsPlaceholderStem(stem, style);
}

// Where the part of `name` that the rule cleans ends: the start of the
// extension of a file; a folder's name has no extension, whatever dots it
// holds, and is cleaned whole.
static size_t CleanedPartEnd(StringView name, bool folder, PathStyle style) {
  return folder ? String::npos : ExtensionStart(name, style);
}

// A cleaned name that cannot stand: the empty one, and, for a folder on
// either system, "." and "..", which name a folder and its parent.
static bool NeedsPlaceholder(StringView cleaned, bool folder, PathStyle style) {
  return NeedsPlaceholderStem(cleaned, folder ? PathStyle::kPosix : style);
}

// The cleaned name before any collision test: `OldName` and `NewName` set,
// the cleaned stem and the extension handed out for a numbered suffix.
static void CleanName(App& app, const String& FileName, bool folder, String* stem_out,
                      String* ext_out) {
  app.OldName = FileName;
  const size_t dot = CleanedPartEnd(FileName, folder, app.style);
  const StringView stem = StringView(FileName).substr(0, dot);
  const StringView ext = dot == String::npos ? StringView() : StringView(FileName).substr(dot);
  String& cleaned = *stem_out;
  if (!app.UseDatFile && StemIsClean(stem, folder ? PathStyle::kPosix : app.style, app.AllEmoji)) {
    // Nearly every name of a walk: nothing to drop, nothing to trim.
    cleaned.assign(stem);
  } else {
    StemRule rule;
    if (app.UseDatFile) rule.allowed = app.DatFile.get();
    rule.transliterate = app.Transliterate;
    rule.all_emoji = app.AllEmoji;
    // On POSIX a lone surrogate stands for a byte that is not UTF-8 and
    // stays, unless the data file decides (it cannot list such a byte).
    rule.keep_escaped_bytes = app.style == PathStyle::kPosix && !app.UseDatFile;
    CleanStem(stem, rule, &cleaned);
    TrimInPlace(&cleaned);
    if (NeedsPlaceholder(cleaned, folder, app.style)) cleaned = u"_";
  }
  ext_out->assign(ext);
  app.NewName.assign(cleaned);
  app.NewName.append(ext);
  // A name the cleaning leaves alone is left alone, unless a target asks its
  // rules of every name.
  if (!app.Rules.whole_names && app.NewName == app.OldName) return;
  MendName(stem_out, ext_out, app.Rules);
  app.NewName.assign(*stem_out);
  app.NewName.append(*ext_out);
}

void MakeNewName(App& app, const String& Path, const String& FileName) {
  String stem, ext;
  CleanName(app, FileName, false, &stem, &ext);
  if (app.NewName == app.OldName && !(app.Rules.whole_names && NameRefused(app.NewName, app.Rules)))
    return;
  // Asked on its own, the answer comes from the folder as it is now.
  app.FolderNames.Forget();
  app.FolderNames.Enter(Path);
  app.NewName = app.FolderNames.Find(app.fs, stem, ext, OwnFiles(app));
}

// Renames `from` to `Path` + `NewName`, moving on to the next free name
// while the target turns out taken. Ends with the outcome of the last
// attempt; `NewName` is the last target tried and `to` its full path. A
// folder takes no name that any entry has; a file none that a file has.
static bool MoveToFreeName(App& app, const String& Path, const String& from, const String& stem,
                           const String& ext, bool folder, bool must_move, HeldAttributes& held,
                           String* to) {
  FreeNames& names = app.FolderNames;
  names.Enter(Path);
  const std::vector<String>& own = OwnFiles(app);
  // A target's rules may fold names that the file system keeps apart, so
  // only the listing can tell whether a name is free there.
  if (app.Rules.whole_names && !names.Known()) names.Reload(app.fs);
  // The first attempt goes to the cleaned name as it is unless it is known
  // to be taken: a rename never replaces, so it fails when the name is
  // taken, and only then is the folder read. That saves a lookup for nearly
  // every file.
  const bool taken = must_move || NameRefused(app.NewName, app.Rules) ||
                     (names.Known() ? names.Taken(app.fs, app.NewName, own, folder)
                                    : IsOwnFile(app, Path, app.NewName));
  if (taken) app.NewName = names.Find(app.fs, stem, ext, own, folder);
  for (int attempt = 0; attempt < kRenameAttempts; ++attempt) {
    to->assign(Path);
    to->append(app.NewName);
    // Recorded before it happens, so that no rename can go unrecorded.
    StageRename(app, from, *to);
    const RenameResult result = app.fs.RenameNoReplace(from, *to);
    if (result != RenameResult::kDone) WithdrawRename(app);
    switch (result) {
      case RenameResult::kDone:
        names.Moved(app.OldName, app.NewName, folder);
        return true;
      case RenameResult::kSourceGone:
        return false;
      case RenameResult::kTaken: {
        // Taken by someone meanwhile, or never known: look at the folder
        // afresh and take the next free name.
        const String refused = app.NewName;
        names.Reload(app.fs);
        // No suffix moves a folder away from a file's name.
        if (!folder && names.HoldsFolder(refused)) return false;
        names.MarkTaken(refused);
        app.NewName = names.Find(app.fs, stem, ext, own, folder);
        if (app.NewName == refused) return false;  // nothing new to try
        break;
      }
      case RenameResult::kFailed:
        held.ClearIfBlocking();
        break;
    }
  }
  return false;
}

// Renames one entry of `Path`, a file or a folder, to its cleaned name.
// `attributes` as the listing gave them, -1 when unknown. `clashes`: under a
// target, an entry met earlier has a name that the target takes for this
// one's, so this one moves to a numbered name even when clean. True when the
// entry was renamed (to `NewName`).
static bool RenameEntry(App& app, const String& Path, const String& Name, bool folder,
                        int32_t attributes, bool clashes) {
  // Nearly every name of a walk needs nothing: no copy, no lookup. A target
  // looks at every name.
  const StringView stem_in = StringView(Name).substr(0, CleanedPartEnd(Name, folder, app.style));
  if (!app.Rules.whole_names && !app.UseDatFile &&
      StemIsClean(stem_in, folder ? PathStyle::kPosix : app.style, app.AllEmoji))
    return false;
  // The stem and both paths live in room the walk reuses for every rename.
  String& stem = app.CleanStem;
  String ext;
  CleanName(app, Name, folder, &stem, &ext);
  const bool must_move = app.Rules.whole_names && (clashes || NameRefused(app.NewName, app.Rules));
  if (app.NewName == app.OldName && !must_move) return false;
  String& from = app.RenameFrom;
  from.assign(Path);
  from.append(app.OldName);
  String& to = app.RenameTo;  // set by MoveToFreeName to the target it tried last
  // On POSIX, where such names occur, the failure line says why.
  String reason = app.style == PathStyle::kPosix ? u" (Name passt nicht in die Logdatei)" : u"";
  if (LogCanHold(app, Path, app.OldName) && LogCanHold(app, Path, app.NewName)) {
    HeldAttributes held(app.fs, from, attributes);
    bool moved;
    try {
      moved = MoveToFreeName(app, Path, from, stem, ext, folder, must_move, held, &to);
    } catch (...) {
      held.WriteBack(from);  // the log refused the line: nothing was renamed
      throw;
    }
    if (moved) {
      ++app.FileCount;
      RecordRename(app, from, to);
      if (app.PreviewMode) ShowPlannedRename(app, from, to);
      held.WriteBack(to);
      return true;
    }
    held.WriteBack(from);
    reason = app.RenameFailureReason();
  }
  app.NoteStatus(RunStatus::kFailed);
  app.con.Beep();
  ConWriteLn(app.con, u"");
  if (app.PreviewMode) {
    // A preview goes on without a key: it only tells of the failure ahead.
    ConWrite(app.con, Format(u"Die Datei \"%s\" konnte nicht in \"%s\" umbenannt werden%s!",
                             {from, app.NewName, reason}));
    return false;
  }
  FailureLine(app.con, Format(u"Die Datei \"%s\" konnte nicht in \"%s\" umbenannt werden%s",
                              {from, app.NewName, reason}));
  return false;
}

void RenameOne(App& app, const String& Path, const String& FileName, int32_t attributes) {
  RenameEntry(app, Path, FileName, false, attributes, false);
}

void RenameFolder(App& app, const String& Path, const String& FolderName, int32_t attributes) {
  RenameEntry(app, Path, FolderName, true, attributes, false);
}

namespace {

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
