#include "app/walk/rename.h"

#include <utility>

#include "app/naming/clean_stem.h"
#include "app/naming/target.h"
#include "app/record/journal.h"
#include "app/record/log_files.h"
#include "app/record/run_record.h"
#include "app/run/workers.h"
#include "app/walk/preview.h"
#include "app/walk/walk_room.h"
#include "system/code_page.h"
#include "system/konsole.h"
#include "system/messages.h"

namespace fnclean {

namespace {

// No character that would break a log line: controls (line breaks, TAB)
// and "|".
bool HoldsNoLogBreak(StringView text) {
  for (char16_t c : text)
    if (c < 0x20 || c == u'|') return false;
  return true;
}

// A log line must give both paths back: true for a POSIX path, whose log
// escapes what it cannot hold as it is, and for a Windows path that holds no
// line break, TAB or "|" (its line keeps the blanks at its end).
// The folder's part is looked at once per folder, not once per file.
bool LogCanHold(const App& app, WalkRoom& room, const String& Path, StringView name) {
  if (name.empty()) return false;
  if (app.style == PathStyle::kPosix) return true;
  if (!SameUnits(Path, room.LogCheckedFolder)) {
    room.LogCheckedFolder = Path;
    room.LogCheckedFolderFits = HoldsNoLogBreak(Path);
  }
  return room.LogCheckedFolderFits && HoldsNoLogBreak(name);
}

}  // namespace

// The program's own files are never renamed, however they were named.
// `Path` and `name` are compared in their parts, so that no full path needs
// to be built for each file of a walk.
bool IsOwnFile(App& app, WalkRoom& room, StringView Path, StringView name) {
  // The own files of the folder at hand are found once per folder, not once
  // per name of it.
  if (!room.OwnFolderKnown || !SameUnits(Path, room.OwnFolder)) {
    room.OwnFolder.assign(Path);
    room.OwnFolderKnown = true;
    room.OwnNamesInFolder.clear();
    for (const String& own : OwnFiles(app)) {
      const StringView o(own);
      if (o.size() > Path.size() && SameText(o.substr(0, Path.size()), Path))
        room.OwnNamesInFolder.emplace_back(o.substr(Path.size()));
    }
  }
  for (const String& own : room.OwnNamesInFolder)
    if (SameText(own, name)) return true;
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
        SameText(o.substr(Path.size(), name.size()), name) &&
        SameText(o.substr(0, Path.size()), Path))
      return true;
  }
  return false;
}

const std::vector<String>& OwnFiles(App& app) {
  if (app.OwnFiles.empty()) {
    std::vector<String> owned = {app.ProgramPath, app.opt.DatFileName, app.opt.LogFileName,
                                 app.opt.ReportFile};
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

StemRule RuleOf(const App& app) {
  StemRule rule;
  if (app.opt.UseDatFile) rule.allowed = app.DatFile.get();
  rule.transliterate = app.opt.Transliterate;
  rule.language = app.opt.TransliterateLanguage;
  rule.all_emoji = app.opt.AllEmoji;
  // On POSIX a lone surrogate stands for a byte that is not UTF-8 and
  // stays, unless the data file decides (it cannot list such a byte).
  rule.keep_escaped_bytes = app.style == PathStyle::kPosix && !app.opt.UseDatFile;
  return rule;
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

// The cleaned name of `FileName` before any collision test in `new_name`,
// the cleaned stem and the extension handed out for a numbered suffix.
// `unclean`: StemIsClean was asked already and said no.
static void CleanName(const App& app, StringView FileName, bool folder, bool unclean,
                      String* stem_out, String* ext_out, String* new_name) {
  const size_t dot = CleanedPartEnd(FileName, folder, app.style);
  StringView stem = StringView(FileName).substr(0, dot);
  StringView ext = dot == String::npos ? StringView() : StringView(FileName).substr(dot);
  // Bytes that are not UTF-8 are read in the code page of old names first,
  // so the rules see the letters they meant; the old name keeps its bytes.
  // No code page of old names has a dot inside a sequence, so stem and
  // extension are read apart, and the dot stays where it was.
  String read_stem, read_ext;
  if (app.opt.Legacy && HoldsLegacyBytes(FileName)) {
    DecodeLegacyBytes(stem, *app.opt.Legacy, &read_stem);
    DecodeLegacyBytes(ext, *app.opt.Legacy, &read_ext);
    stem = read_stem;
    ext = read_ext;
  }
  String& cleaned = *stem_out;
  const StemRule rule = RuleOf(app);
  if (!unclean && StemIsClean(stem, rule, folder ? PathStyle::kPosix : app.style)) {
    // Nearly every name of a walk: nothing to drop, nothing to trim.
    cleaned.assign(stem);
  } else {
    CleanStem(stem, rule, &cleaned);
    TrimInPlace(&cleaned);
    if (NeedsPlaceholder(cleaned, folder, app.style)) cleaned = u"_";
  }
  ext_out->assign(ext);
  new_name->assign(cleaned);
  new_name->append(ext);
  // A name the cleaning leaves alone is left alone, unless a target asks its
  // rules of every name.
  if (!app.opt.Rules.whole_names && *new_name == FileName) return;
  MendName(stem_out, ext_out, app.opt.Rules);
  new_name->assign(*stem_out);
  new_name->append(*ext_out);
}

String MakeNewName(App& app, const String& Path, const String& FileName) {
  String stem, ext, new_name;
  CleanName(app, FileName, false, false, &stem, &ext, &new_name);
  if (new_name == FileName && !(app.opt.Rules.whole_names && NameRefused(new_name, app.opt.Rules)))
    return new_name;
  // Asked on its own, the answer comes from the folder as it is now.
  FreeNames names;
  names.SetRules(app.opt.Rules);
  names.Enter(Path);
  return names.Find(app.fs, stem, ext, OwnFiles(app));
}

// Renames `from` (`Path` + `old_name`) to `Path` + `*new_name`, moving on to
// the next free name while the target turns out taken. Ends with the outcome
// of the last attempt; `*new_name` is the last target tried and `to` its
// full path. A folder takes no name that any entry has; a file none that a
// file has.
static bool MoveToFreeName(App& app, WalkRoom& room, const String& Path, StringView old_name,
                           const String& from, const String& stem, const String& ext, bool folder,
                           bool must_move, HeldAttributes& held, String* new_name, String* to) {
  FreeNames& names = room.FolderNames;
  names.Enter(Path);
  const std::vector<String>& own = OwnFiles(app);
  // A target's rules may fold names that the file system keeps apart, so
  // only the listing can tell whether a name is free there.
  if (app.opt.Rules.whole_names && !names.Known()) names.Reload(app.fs);
  // The first attempt goes to the cleaned name as it is unless it is known
  // to be taken: a rename never replaces, so it fails when the name is
  // taken, and only then is the folder read. That saves a lookup for nearly
  // every file.
  const bool taken = must_move || NameRefused(*new_name, app.opt.Rules) ||
                     (names.Known() ? names.Taken(app.fs, *new_name, own, folder)
                                    : IsOwnFile(app, room, Path, *new_name));
  if (taken) *new_name = names.Find(app.fs, stem, ext, own, folder);
  for (int attempt = 0; attempt < kRenameAttempts; ++attempt) {
    to->assign(Path);
    to->append(*new_name);
    // Recorded before it happens, so that no rename can go unrecorded.
    StageRename(app, from, *to);
    const RenameResult result =
        app.fs.RenameNoReplaceNoted(from, *to, app.record->Placeholders.get());
    if (result != RenameResult::kDone) WithdrawRename(app);
    switch (result) {
      case RenameResult::kDone:
        names.Moved(old_name, *new_name, folder);
        return true;
      case RenameResult::kSourceGone:
      case RenameResult::kFailed:  // no attempt could change it
        return false;
      case RenameResult::kTaken: {
        // Taken by someone meanwhile, or never known: look at the folder
        // afresh and take the next free name.
        const String refused = *new_name;
        names.Reload(app.fs);
        // No suffix moves a folder away from a file's name.
        if (!folder && names.HoldsFolder(refused)) return false;
        names.MarkTaken(refused);
        *new_name = names.Find(app.fs, stem, ext, own, folder);
        if (*new_name == refused) return false;  // nothing new to try
        break;
      }
      case RenameResult::kBusy:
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
// entry was renamed (to `*new_name`).
bool RenameEntry(App& app, WalkRoom& room, const String& Path, StringView Name, bool folder,
                 int32_t attributes, bool clashes, String* new_name) {
  // Nearly every name of a walk needs nothing: no copy, no lookup. A target
  // looks at every name.
  const StringView stem_in = StringView(Name).substr(0, CleanedPartEnd(Name, folder, app.style));
  if (!app.opt.Rules.whole_names &&
      StemIsClean(stem_in, RuleOf(app), folder ? PathStyle::kPosix : app.style))
    return false;
  // The stem and both paths live in room the walk reuses for every rename.
  String& stem = room.CleanStem;
  String ext;
  CleanName(app, Name, folder, !app.opt.Rules.whole_names, &stem, &ext, new_name);
  const bool must_move =
      app.opt.Rules.whole_names && (clashes || NameRefused(*new_name, app.opt.Rules));
  if (*new_name == Name && !must_move) return false;
  String& from = room.RenameFrom;
  from.assign(Path);
  from.append(Name);
  String& to = room.RenameTo;  // set by MoveToFreeName to the target it tried last
  String reason;
  if (LogCanHold(app, room, Path, Name) && LogCanHold(app, room, Path, *new_name)) {
    HeldAttributes held(app.fs, from, attributes);
    bool moved;
    try {
      moved = MoveToFreeName(app, room, Path, Name, from, stem, ext, folder, must_move, held,
                             new_name, &to);
    } catch (...) {
      held.WriteBack(from);  // the log refused the line: nothing was renamed
      throw;
    }
    if (moved) {
      CountRename(app);
      RecordRename(app, from, to);
      app.Tell(app.opt.PreviewMode ? ReportAction::kPreview : ReportAction::kRename, from, to,
               folder);
      if (app.opt.PreviewMode) ShowPlannedRename(app, from, to);
      held.WriteBack(to);
      return true;
    }
    held.WriteBack(from);
    reason = app.RenameFailureReason();
  }
  app.NoteStatus(RunStatus::kFailed);
  // Only a name the log cannot hold fails without a reason of the system's.
  app.Tell(ReportAction::kFail, from, Path + *new_name, folder,
           reason.empty() ? String(u"log-cannot-hold-name") : ReportReason(reason));
  // The lines of the failure, and the wait for a key, as one.
  const ConsoleTurn turn(app);
  app.con.Beep();
  ConWriteLn(app.con, u"");
  if (app.opt.PreviewMode) {
    // A preview goes on without a key: it only tells of the failure ahead.
    ConWrite(app.con, Format(Tr(u"Die Datei \"%s\" konnte nicht in \"%s\" umbenannt werden%s!"),
                             {from, *new_name, reason}));
    return false;
  }
  FailureLine(app.con, Format(Tr(u"Die Datei \"%s\" konnte nicht in \"%s\" umbenannt werden%s"),
                              {from, *new_name, reason}));
  return false;
}

bool RenameOne(App& app, WalkRoom& room, const String& Path, const String& FileName,
               int32_t attributes, String* new_name) {
  String name;
  return RenameEntry(app, room, Path, FileName, false, attributes, false,
                     new_name != nullptr ? new_name : &name);
}

}  // namespace fnclean
