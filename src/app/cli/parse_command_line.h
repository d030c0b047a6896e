// Reading the command line: the arguments into the options of a run, or the
// refusal of the command line with its text. The reading asks nothing of the
// file system or the console and writes nothing; what it needs of the
// platform it is given.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "app/run/run_options.h"
#include "support/paths.h"
#include "support/strings.h"
#include "system/code_page.h"

namespace fnclean {

/// What the reading of a command line knows besides its arguments.
struct CommandLineSetting {
  PathStyle style = PathStyle::kWindows;
  char16_t option_char = u'/';
  /// The program's file name, as the hints of a refusal name it: "fnclean".
  String program_name;
  /// The syntax line of the help (`HelpSyntax`): the refusal of a POSIX
  /// cleaning run that names no in-file.
  String syntax;
  /// The options before the command line sets any: the default data file and
  /// log beside the program, what was read ahead of the banner.
  Options defaults;
  /// The code page of old names called `name` ("" for the default one), or
  /// null where the system knows none by that name (`Process::OpenCodePage`).
  /// Unset: no code page is known.
  std::function<std::unique_ptr<CodePage>(StringView name)> open_code_page;
};

/// What a refused command line writes, after the beep.
struct Refusal {
  /// Windows shows the help first (with its beep), then the lines; POSIX
  /// beeps and writes the lines alone.
  bool help_first = false;
  /// The reason; on POSIX then the hint, if any, and where the help is
  /// ("Hilfe: fnclean -h").
  std::vector<String> lines;
};

/// A command line as read.
struct CommandLine {
  /// The options as the command line set them, up to where the reading
  /// stopped (the help shows the data file and the log chosen in front of
  /// it).
  Options opt;
  /// The help was asked for ("-h", "/?"): it is shown instead of a run.
  bool help = false;
  /// Set where the command line is refused.
  std::optional<Refusal> refusal;
  /// POSIX "--history": the runs of the log are listed instead of a run.
  bool history = false;
  /// POSIX "-r N": the run of the history to undo; -1 for none.
  int run = -1;
  /// A quiet run ("-q", "/Q").
  bool quiet = false;
  /// The command line named the log ("-e FILE"); else the default one holds.
  bool log_given = false;
  /// The in-files as given, in order (a run takes one).
  std::vector<String> in_files;
};

/// Reads `args` (the arguments behind the program's path) as the platform of
/// `setting` spells them: the options in the order given, a later one winning
/// over an earlier one, then the checks of the options against each other.
/// Stops at the help and at the first refusal.
CommandLine ParseCommandLine(const std::vector<String>& args, const CommandLineSetting& setting);

/// A number of one or two digits, as a history number or a count of folders
/// is written ("4", "07"); -1 for anything else.
int TwoDigitNumber(StringView text);

/// An option of one letter of the table (upper case) as the platform of
/// `setting` spells it alone: "/R" on Windows, "-r" on POSIX.
String OptionName(const CommandLineSetting& setting, char16_t letter);

/// The refusal of a command line with `reason`, as the platform of `setting`
/// writes it; `posix_hint` is a line that POSIX writes after the reason.
Refusal RefusalOf(const CommandLineSetting& setting, StringView reason,
                  StringView posix_hint = StringView());

/// True when the command line asks for the version alone ("--version" or
/// "-V", POSIX only); nothing else of it counts then.
bool VersionRequested(const std::vector<String>& args, PathStyle style);

/// True when the command line asks for a quiet run ("-q", "--quiet" on POSIX,
/// "/Q" on Windows). Read before the banner, which a quiet run leaves out.
bool QuietRequested(const std::vector<String>& args, PathStyle style, char16_t option_char);

/// True when the command line asks for the report on standard output
/// ("--json" without a file, before any "--"; POSIX only). Read before the
/// banner, which then goes to standard error with the rest of the text.
bool ReportToOutputRequested(const std::vector<String>& args, PathStyle style);

}  // namespace fnclean
