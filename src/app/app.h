// The run state shared by the driver, the walk and the undo, and the platform
// they work on.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "app/free_names.h"
#include "datfile/dat_file.h"
#include "platform/console.h"
#include "platform/file_system.h"
#include "platform/process.h"
#include "support/paths.h"
#include "support/string_list.h"
#include "support/strings.h"

namespace fnclean {

struct App {
  App(FileSystem& f, Console& c, Process& p)
      : fs(f), con(c), process(p), style(f.Style()), ProgramPath(p.ProgramPath()) {}

  FileSystem& fs;
  Console& con;
  Process& process;
  PathStyle style;
  String ProgramPath;  ///< full path of the running program file

  // Options, fixed once the command line has been checked.
  String InFile;
  String DatFileName;
  String LogFileName;
  bool UseDatFile = false;
  bool RestoreMode = false;
  bool WithSubfolders = false;

  // Progress of the run.
  bool Aborted = false;
  int32_t FileCount = 0;
  std::unique_ptr<TDatFile> DatFile;
  std::unique_ptr<StringList> LogLines;
  String OldName;
  String NewName;

  /// Day and month names of the user's locale, as adjusted at start-up.
  FormatSettings LocaleNames;

  /// Paths the walk never renames and never renames onto: program, data file
  /// and log, as given and made absolute. Filled by `OwnFiles` (rename.h)
  /// when the walk first needs them.
  std::vector<String> OwnFiles;

  /// Taken names of the folder the walk is working in.
  FreeNames FolderNames;

  /// How the run ended so far; only ever grows more severe.
  RunStatus Status = RunStatus::kDone;
  void NoteStatus(RunStatus status) {
    if (static_cast<int>(status) > static_cast<int>(Status)) Status = status;
  }

  /// The option character of this platform ("/" or "-").
  char16_t OptionChar() const { return process.OptionChar(); }
};

}  // namespace fnclean
