// The run from start to end: banner, command line, the run itself, summary.
#pragma once

#include "app/run/app.h"

namespace fnclean {

/// The whole program on the given platform; returns the exit status.
int RunProgram(App& app);

/// Start-up values of the run state (the data file and log beside the
/// program; the record's state, made where the App has none yet), then the
/// banner.
void InitProgram(App& app);

void ShowBanner(App& app, StringView Year, StringView Version);

/// The banner's first line alone: program name and version.
void ShowVersion(App& app);
void ShowSettings(App& app);
bool LoadAllowedChars(App& app);
void RunJob(App& app);
void ShowSummary(App& app);

/// The run sequence before the run: reads the command line (the help or a
/// refusal end it there), places the default data file and log, makes the
/// data file ready, locks the log and completes a journal left by a killed
/// run, lists the history ("--history" ends here), settles the log to undo
/// and the in-file, and picks the number of workers by the file system of
/// the start folder. True when the run may start.
bool PrepareRun(App& app);

}  // namespace fnclean
