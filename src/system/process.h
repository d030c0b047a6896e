// Facts about the running process, and the native platform as one bundle.
#pragma once

#include <memory>
#include <vector>

#include "support/strings.h"
#include "system/code_page.h"
#include "system/console.h"
#include "system/file_system.h"

namespace fnclean {

/// Names of days and months of the user's locale.
struct FormatSettings {
  String ShortDayNames[7];
  String ShortMonthNames[12];
  String LongMonthNames[12];
};

/// How a run ended, most severe last. The exit status is made from it.
enum class RunStatus : int {
  kDone = 0,      ///< did what was asked (help, nothing to do, all renamed)
  kFailed = 1,    ///< a file, the log or the data file failed
  kRefused = 2,   ///< the command line was refused
  kStopped = 130  ///< stopped by Esc, Ctrl+C or a signal
};

/// The kinds of files this program keeps for a user.
enum class UserFiles {
  kSettings,  ///< the allowed-characters data file
  kHistory    ///< the rename log
};

class Process {
 public:
  virtual ~Process() = default;

  /// Full path of the running program file.
  virtual String ProgramPath() = 0;

  /// True when files can be created in the folder of the program file. A
  /// copy installed where the user may not write (/usr/bin, C:\Program Files)
  /// answers false.
  virtual bool ProgramFolderWritable() = 0;

  /// The folder, created when missing, where this program keeps the user's
  /// files of this kind when its own folder is not writable: POSIX
  /// $XDG_CONFIG_HOME/fnclean (default ~/.config/fnclean) for settings and
  /// $XDG_STATE_HOME/fnclean (default ~/.local/state/fnclean) for history;
  /// Windows %LOCALAPPDATA%\fnclean for both. With a trailing delimiter;
  /// empty when there is no such place for this user.
  virtual String UserFolder(UserFiles kind) = 0;

  /// The folder of the files installed along with the program, with a
  /// trailing delimiter: POSIX <prefix>/share/fnclean/ for a program in
  /// <prefix>/bin. Empty where there is none (Windows, a build folder).
  virtual String ShippedFolder() { return String(); }

  /// The code page of old names called `name` ("cp1251", "shift_jis", in any
  /// case), or null when the system knows none by that name. Windows knows
  /// none: its names are UTF-16 and hold no such bytes.
  virtual std::unique_ptr<CodePage> OpenCodePage(StringView /*name*/) { return nullptr; }

  /// The arguments behind the program's own path. Windows splits its command
  /// line (blanks and controls separate, quotes group and vanish, "" gives
  /// nothing); POSIX takes argv as it is.
  virtual std::vector<String> Arguments() = 0;

  /// The program's text `german` in the user's language (see `Tr`), or the
  /// text as it is where the user's language is German or has no catalog.
  /// Safe for several threads. Windows stays German.
  virtual String Translate(StringView german) { return String(german); }

  /// The character that starts an option: "/" on Windows, "-" on POSIX.
  virtual char16_t OptionChar() const = 0;

  /// The day and month names of the user's locale.
  virtual FormatSettings LocaleFormatSettings() = 0;

  /// Makes drives without a medium fail at once instead of asking the user,
  /// until `RestoreErrorMode`. A no-op on POSIX.
  virtual void QuietCriticalErrors() = 0;
  virtual void RestoreErrorMode() = 0;

  /// The process exit status for a run that ended so: its number, the same
  /// on every platform.
  virtual int ExitStatus(RunStatus status) const = 0;
};

/// The real file system, console and process of this machine.
struct NativeSystem {
  std::unique_ptr<FileSystem> fs;
  std::unique_ptr<Console> console;
  std::unique_ptr<Process> process;
};

/// Sets up the native platform: console modes, standard handles, locale.
/// POSIX: before anything else, SIGINT, SIGTERM, SIGHUP and SIGQUIT are
/// caught for the rest of the process (`Console::CatchInterrupts`).
NativeSystem OpenNativeSystem(int argc, char** argv);

}  // namespace fnclean
