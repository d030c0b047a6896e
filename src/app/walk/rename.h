// The cleaning rule and the walk over a folder or a folder tree.
#pragma once

#include "app/naming/clean_stem.h"
#include "app/run/app.h"
#include "app/run/move.h"

namespace fnclean {

/// The program's own files, which are never renamed and never rename
/// targets: the program, the data file and the log, each as named and made
/// absolute. Every such file is listed here and nowhere else.
const std::vector<String>& OwnFiles(App& app);

/// True when `Path` + `name` is one of the program's own files.
bool IsOwnFile(App& app, StringView Path, StringView name);

/// True when the folder `Path` + `name` holds one of the program's own files,
/// at any depth.
bool HoldsOwnFile(App& app, StringView Path, StringView name);

/// The cleaning rule of the run for one stem.
StemRule RuleOf(const App& app);

/// Renames one entry of `Path`, a file or a folder, to its cleaned name, as
/// `RenameOne` and `RenameFolder` do. `clashes`: under a target, an entry met
/// earlier has a name that the target takes for this one's, so this one moves
/// to a numbered name even when clean. True when the entry was renamed (to
/// `NewName`).
bool RenameEntry(App& app, const String& Path, StringView Name, bool folder, int32_t attributes,
                 bool clashes);

/// Sets `OldName` to `FileName` and `NewName` to its cleaned, free name
/// (equal to `OldName` when nothing changes). `Path` ends with a delimiter.
/// A name is free when no file and none of the own files answers to it; a
/// numbered name has its stem shortened where it would not fit otherwise.
void MakeNewName(App& app, const String& Path, const String& FileName);

/// Renames one file to its cleaned name, keeping its attributes; counts and
/// logs a success, reports a failure and waits for a key. A target found
/// taken leads to a fresh look at the folder and the next free name; a
/// source that is gone fails at once. `attributes` are the file's as the
/// listing gave them, -1 when unknown.
void RenameOne(App& app, const String& Path, const String& FileName, int32_t attributes = -1);

/// Renames one folder of `Path` to its cleaned name, as `RenameOne` does a
/// file: the whole name is cleaned (a folder has no extension), and the new
/// name is one that no entry of `Path` has.
void RenameFolder(App& app, const String& Path, const String& FolderName, int32_t attributes = -1);

/// Cleans every file of `Path` that matches the mask of `InFile`; with
/// `RenameFolders`, then the names of its folders (where the mask holds no
/// "*" and no "?", only of those that have the name it names). A folder that cannot be
/// listed is passed over; where the file system tells why
/// (`ReportsFoldersNotListed`), the console says so and the run fails.
void RenameInFolder(App& app, const String& Path);

/// `RenameInFolder` for `Path` and every folder below it, depth first. With
/// `RenameFolders` a folder is renamed right after its own tree, so every
/// path a rename uses is the path of that moment, and an undo from the
/// last line back gives the tree back. A folder that holds one of the own
/// files is never renamed; where the mask holds no "*" and no "?", neither
/// is one that neither has the name it names nor holds a file or folder
/// below it that has it, so a walk that matches nothing renames nothing. The walk never leaves
/// `Path`: the file system keeps it within (`FileSystem::KeepWithin`) until the walk ends, so a
/// folder that a link took the place of is passed over like one that
/// cannot be listed.
void RenameInTree(App& app, const String& Path);

}  // namespace fnclean
