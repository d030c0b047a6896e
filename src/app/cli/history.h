// The rename log and its history, listed for the user to pick a run to undo.
#pragma once

#include "app/run/app.h"

namespace fnclean {

/// Lists the log in use and its history, one line for each that exists: the
/// number to undo it with, when it was written, how many renames it holds,
/// the folder of its first rename and whether it was undone, in part or
/// not at all. Notes a failure when there is none.
void ShowHistory(App& app);

}  // namespace fnclean
