// Start-up edits of the locale's day and month names.
#pragma once

#include "system/process.h"

namespace fnclean {

/// Removes one final "." from each short day name that has one.
void StripDayNameDots(FormatSettings& settings);

/// Short month names that read "JAN" or "MRZ" in upper case become "Jän" and
/// "Mär"; the first long month name that reads "JANUAR" becomes "Jänner".
void AdjustMonthNames(FormatSettings& settings);

}  // namespace fnclean
