// The placeholders of a run beside the log ("<log>.placeholders"). Where a
// file system can neither rename without replacing nor make hard links, a
// rename reserves its target name with an empty placeholder and renames over
// it; a process killed in between would leave that empty entry at the name.
// So each placeholder is noted before it is made, with its identity once it
// is made, and as gone after; the next run that takes the log's lock removes
// every placeholder of a killed run that is still the one it made, before
// the journal's lines are weighed, so that the rename it belonged to counts
// as not done and its file keeps its name.
#pragma once

#include <memory>

#include "app/run/app.h"

namespace fnclean {

/// The record's path beside `log` (the file the log path leads to).
String PlaceholdersOf(const String& log);

/// The notes of one run: the file is made at the first placeholder and
/// removed again at the end of the run. Where it cannot be made, the
/// placeholders go unnoted; a note that cannot be written stops its rename.
std::shared_ptr<PlaceholderNotes> NewPlaceholderRecord(FileSystem& fs, PathStyle style,
                                                       const String& log);

/// Removes every placeholder that the record beside `log` names as made and
/// not gone when it is still that placeholder: an empty entry of the noted
/// identity; one noted before its identity was, only while it bears the
/// mark of a placeholder and the rename's source is still there
/// (`FileSystem::RemovePlaceholder`). Then the record goes. Nothing without
/// a record.
void RemoveKilledPlaceholders(App& app, const String& log);

}  // namespace fnclean
