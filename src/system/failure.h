// Why a call of the operating system failed: a code and the path it failed
// on. The platform layer only ever tells the code; the few words a user
// reads are made from it here, in one table.
#pragma once

#include <cstdint>
#include <utility>

#include "support/strings.h"

namespace fnclean {

/// What went wrong, as far as the system tells.
enum class Fault {
  kNone,          ///< nothing worth telling (no failure, or none the system explained)
  kExists,        ///< an entry is in the way (the message at hand says so already)
  kAccessDenied,  ///< the process may not
  kReadOnly,      ///< the file system (medium) is read-only
  kDiskFull,      ///< no room left, or the quota is used up
  kNotFound,      ///< no entry by that name, or a folder on the way is missing
  kNameTooLong,   ///< a name or the path is too long for the system
  kSymbolicLink,  ///< a symbolic link stands where a folder was to be entered
  kNotAFolder,    ///< a part of the path is no folder
  kIsAFolder,     ///< the file named is a folder
  kIsALink,       ///< the file named is a symbolic link (Windows: any reparse point)
  kNotRegular,    ///< the file named is no regular file (a FIFO, a device, ...)
  kCannotLock,    ///< the file opened but would not take a lock
  kBadName,       ///< a name the system cannot be handed at all
  kOther,         ///< any other reason; `Failure::system` holds the system's number
};

/// A failure as the platform layer reports it.
struct Failure {
  Failure() = default;
  Failure(Fault fault, int64_t number = 0, String on = String())
      : code(fault), system(number), path(std::move(on)) {}

  Fault code = Fault::kNone;
  /// The system's own number (POSIX errno, Windows GetLastError) where one
  /// was given; shown only for kOther.
  int64_t system = 0;
  /// The path the failing call was given; empty where none.
  String path;

  bool operator==(const Failure&) const = default;
};

/// The few words in the user's language that say why `failure` happened,
/// for the end of a message ("Zugriff verweigert", "Fehler 5"); empty for
/// kNone and kExists.
String FailureText(const Failure& failure);

}  // namespace fnclean
