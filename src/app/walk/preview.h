// The preview: a cleaning run that shows what it would rename and renames
// nothing.
#pragma once

#include "app/run/app.h"

namespace fnclean {

/// Runs `job` (the run after the command line: settings, walk, summary) for
/// `app` as a preview: over a `PreviewFileSystem` on top of `app.fs`, with
/// the options of `app`. Nothing on disk changes; how the run ended is noted
/// in `app`.
void RunAsPreview(App& app, void (*job)(App&));

/// Shows one rename a preview found, on a line of its own: the full old path
/// and the new bare name, a folder's both with a trailing delimiter.
void ShowPlannedRename(App& app, const String& from, const String& to);

/// Whether a real run could write its log, told without writing it: the
/// log's folder must exist and the log must not be a folder. Reports the
/// failure a real run would report, and then returns false.
bool PreviewLogCheck(App& app);

}  // namespace fnclean
