// One entry of the walk renamed to its cleaned, free name, and the program's
// own files, which no rename touches.
#pragma once

#include "app/naming/clean_stem.h"
#include "app/run/app.h"
#include "app/run/move.h"
#include "app/walk/walk_room.h"

namespace fnclean {

/// The program's own files, which are never renamed and never rename
/// targets: the program, the data file and the log, each as named and made
/// absolute. Every such file is listed here and nowhere else.
const std::vector<String>& OwnFiles(App& app);

/// True when `Path` + `name` is one of the program's own files. `room`
/// keeps the own files of the folder last asked about.
bool IsOwnFile(App& app, WalkRoom& room, StringView Path, StringView name);

/// True when the folder `Path` + `name` holds one of the program's own files,
/// at any depth.
bool HoldsOwnFile(App& app, StringView Path, StringView name);

/// The cleaning rule of the run for one stem.
StemRule RuleOf(const App& app);

/// Renames the entry `name` of `Path`, a file or a folder, to its cleaned
/// name, as `RenameOne` does a file, in the room of the worker at hand. A
/// folder's whole name is cleaned (it has no extension), and its new name is
/// one that no entry of `Path` has. `clashes`: under a target, an entry met earlier has a name that
/// the target takes for this one's, so this one moves to a numbered name even when clean. True when
/// the entry was renamed; `*new_name` is then the name it has now (otherwise the last one tried, or
/// the cleaned one).
bool RenameEntry(App& app, WalkRoom& room, const String& Path, StringView name, bool folder,
                 int32_t attributes, bool clashes, String* new_name);

/// The cleaned, free name of `FileName` in `Path` (`FileName` itself when
/// nothing changes), as the folder is now. `Path` ends with a delimiter. A
/// name is free when no file and none of the own files answers to it; a
/// numbered name has its stem shortened where it would not fit otherwise.
String MakeNewName(App& app, const String& Path, const String& FileName);

/// Renames one file to its cleaned name, keeping its attributes; counts and
/// logs a success, reports a failure and waits for a key. A target found
/// taken leads to a fresh look at the folder and the next free name; a
/// source that is gone fails at once. `attributes` are the file's as the
/// listing gave them, -1 when unknown. True when renamed, to `*new_name`
/// where that is given.
bool RenameOne(App& app, WalkRoom& room, const String& Path, const String& FileName,
               int32_t attributes = -1, String* new_name = nullptr);

}  // namespace fnclean
