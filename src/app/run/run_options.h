// The options of a run: what the command line asked for, fixed once it has
// been read, and copied whole to every worker.
#pragma once

#include <memory>
#include <string_view>

#include "app/naming/target.h"
#include "support/strings.h"
#include "system/code_page.h"

namespace fnclean {

struct Options {
  String InFile;
  String DatFileName;
  String LogFileName;
  bool UseDatFile = false;
  /// With `UseDatFile`: a character that is not allowed gives way to its
  /// Latin transcription or plain form where that is allowed (Щ to SHCH, é
  /// to e).
  bool Transliterate = false;
  /// With `Transliterate`: the language of names that do not tell theirs
  /// ("uk" from -t:uk); empty: each name tells.
  std::string_view TransliterateLanguage;
  /// Every emoji goes, also one inside the Basic Multilingual Plane (❤️).
  bool AllEmoji = false;
  bool RestoreMode = false;
  bool WithSubfolders = false;
  /// Shows what a cleaning run would rename, and renames nothing.
  bool PreviewMode = false;
  /// The names of the folders below the start folder are cleaned too.
  bool RenameFolders = false;
  /// The name part of `InFile` is one file's exact name, not a mask: the
  /// in-file named an existing file ("Foto [1].jpg"). Holds in every folder.
  bool LiteralName = false;
  /// The data file was named on the command line (not the default one).
  bool DatFileGiven = false;
  /// The log a run uses unless the command line names another.
  String DefaultLogFileName;
  /// Where the cleaned names are meant to work (-z); see `App::SetTarget`.
  Target NameTarget = Target::kNone;
  /// A preview whose run fails when any name would change (--check).
  bool CheckMode = false;
  /// How many folders a cleaning run works on at once (1..64).
  int Jobs = 1;
  /// `Jobs` was given on the command line; else it follows the file system
  /// of the start folder (`FileSystem::OnNetwork`).
  bool JobsGiven = false;
  /// The rules of `NameTarget` on this system.
  NameRules Rules;
  /// A report of the run is wanted (--json, /O): into `ReportFile`, or, where
  /// that is empty, to standard output.
  bool ReportWanted = false;
  String ReportFile;
  /// Under a target on POSIX, the code page that a name's bytes that are
  /// not UTF-8 are read in; null: they stay as they are.
  std::shared_ptr<const CodePage> Legacy;
  /// The code page the command line named (--legacy); empty for the default.
  String LegacyName;
};

}  // namespace fnclean
