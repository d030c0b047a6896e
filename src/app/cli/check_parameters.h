// What a command line asks, checked against the system before a run starts:
// its refusal shown, the data file, the log to undo, the in-file. The driver
// runs these in the order their refusals take precedence (`PrepareRun`).
#pragma once

#include <vector>

#include "app/cli/parse_command_line.h"
#include "app/run/app.h"

namespace fnclean {

/// What `ParseCommandLine` needs of this run: its platform's spelling, the
/// program's name, the syntax line, the options as they stand now and the
/// code pages of the platform.
CommandLineSetting CommandLineSettingOf(App& app);

/// Writes a refused command line and notes the refusal.
void ShowRefusal(App& app, const Refusal& refusal);

/// A cleaning run that needs the data file finds it: a missing one is
/// written with the default content when the user agrees (Windows asks on
/// every cleaning run, POSIX only with -c; a packaged copy first takes the
/// data file it ships). False, with the reason written, when the run cannot
/// start.
bool DatFileReady(App& app);

/// Settles which log an undo reads (`run` > 0: that run of the history) and
/// refuses an undo of a log that does not exist.
bool RestoreLogReady(App& app, int run);

/// Sets the in-file from `in_files` (the in-files as given): absolute, a
/// folder with its delimiter, no name as "*.*". Refuses several in-files (as
/// the command line of `setting` is refused), a drive or folder that is not
/// there and, on POSIX, a plain name that no file has.
bool InFileReady(App& app, const std::vector<String>& in_files, const CommandLineSetting& setting);

}  // namespace fnclean
