// The run from start to end: banner, command line, the run itself, summary.
#pragma once

#include "app/run/app.h"

namespace fnclean {

/// The whole program on the given platform; returns the exit status.
int RunProgram(App& app);

/// Start-up values of the run state, then the banner.
void InitProgram(App& app);

void ShowBanner(App& app, StringView Year, StringView Version);

/// The banner's first line alone: program name and version.
void ShowVersion(App& app);
void ShowSettings(App& app);
bool LoadAllowedChars(App& app);
void RunJob(App& app);
void ShowSummary(App& app);

/// Reads the command line into the run state and checks it; true when a run
/// may start.
bool CheckParameters(App& app);

/// True when the command line asks for the version alone ("--version" or
/// "-V", POSIX only); nothing else of it counts then.
bool VersionRequested(App& app);

/// True when the command line asks for a quiet run ("-q", "--quiet" on POSIX,
/// "/Q" on Windows). Read before the banner, which a quiet run leaves out.
bool QuietRequested(App& app);

/// True when the command line asks for the report on standard output
/// ("--json" without a file, before any "--"; POSIX only). Read before the
/// banner, which then goes to standard error with the rest of the text.
bool ReportToOutputRequested(App& app);

}  // namespace fnclean
