// The walk over a folder or a folder tree: the listing, the mask, the order
// in which entries are renamed, and the folders entered.
#pragma once

#include "app/run/app.h"

namespace fnclean {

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
/// cannot be listed. With `Jobs` above 1 (never in a preview) the folders
/// are walked by that many workers at once; the names, the log's lines (in
/// an order of their own) and the renames of one folder (in listing order)
/// are those of a walk of one.
void RenameInTree(App& app, const String& Path);

}  // namespace fnclean
