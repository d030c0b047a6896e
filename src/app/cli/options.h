// The option table: every option of the command line once, with everything
// that is said about it. The parser, the help, the settings echo, the syntax
// lines of the README and the manual page and the shell completions
// (tools/option_texts.cc) all read it; adding an option is one entry.
#pragma once

#include <span>

#include "app/run/app.h"

namespace fnclean {

struct CommandLine;
struct CommandLineSetting;

/// A command line being read (parse_command_line.h): what its options set so
/// far, and what the reading knows besides.
struct Reading {
  CommandLine& line;
  const CommandLineSetting& setting;
};

/// Refuses the command line being read with `reason` (`RefusalOf`); false,
/// which ends the reading.
bool Refuse(Reading& reading, StringView reason, StringView posix_hint = StringView());

/// Whether an option is followed by a value.
enum class Value {
  kNone,      // a switch
  kOptional,  // a file or the default one: "-c", "-c=FILE", "/C:FILE"
  kNeeded,    // "-e FILE", "-e=FILE", "/E:FILE"; only POSIX insists on the file
};

/// What the value of an option is. A file's name stays out of the head of a
/// help entry ("/C"), a word's shows there ("/Z:Ziel"); completions offer
/// file names, the targets or the numbers of the history.
enum class Takes { kNothing, kFile, kTarget, kRun, kNumber, kCodePage, kLanguage };

/// The systems that know an option.
enum class Where { kBoth, kPosix, kWindows };

/// How the syntax lines show an option.
enum class Syntax {
  kOption,   // "[-v]" among the options of a cleaning run
  kOperand,  // instead of the in-file: "[Indatei|/R]"
  kAlone,    // a command line of its own: "fnclean --history"
};

/// The syntax lines of the help that list an option (a bit set); the README
/// and the manual page list every option.
enum SyntaxLines : unsigned {
  kInNoHelpSyntax = 0,
  kInWindowsHelpSyntax = 1,
  kInPosixHelpSyntax = 2,
  kInBothHelpSyntaxes = 3,
};

struct Option {
  /// After the option character, upper case ("?H": "/?" and "/H"); POSIX
  /// spells them lower case. Empty: the option has a long form only.
  StringView letters = {};
  StringView long_form = {};  // its POSIX spelling "--name"
  /// Short letters that POSIX alone knows, as written ("V": "-V").
  StringView posix_letters = {};
  /// POSIX spells it in full only ("--json", "--json=FILE"), Windows by its
  /// letters.
  bool posix_long_only = false;
  Value value = Value::kNone;
  /// What it sets in the command line read, given its value; false when the
  /// reading ends there (the help, a refusal). Null for the options the POSIX
  /// reading of the command line takes before the table (--history, --check,
  /// --version).
  bool (*apply)(Reading& reading, const String& value) = nullptr;
  Where where = Where::kBoth;
  Takes takes = Takes::kNothing;
  /// The value's name in the help: "Datendatei", "Ziel" (POSIX writes a word
  /// in capitals: "ZIEL"); and in the README and the manual page: "datfile".
  StringView value_name = {};
  StringView doc_value_name = {};
  Syntax syntax = Syntax::kOption;
  /// False for a value the help leaves unsaid (its syntax line and the head
  /// of its entry show the switch alone); the README and the manual page
  /// show it.
  bool value_in_help = true;
  unsigned help_syntax = kInNoHelpSyntax;
  /// The places of its entry in the help and of its line in the settings
  /// echo, in tens; 0 for none.
  int help_place = 0;
  int settings_place = 0;
  /// The help text behind "/C          =  ", its lines ending in CR LF. "{C}" and
  /// "{C:}" stand for the options as the platform spells them, "{dat}",
  /// "{log}" and "{folder}" for the data file, the log and their folder, "{net}"
  /// for the folders cleaned at once on a network share.
  /// `posix_help` is the POSIX text where it differs.
  StringView help = {};
  StringView posix_help = {};
  /// The settings echo: its line ("Unterverzeichnisse: %s") and the value
  /// `setting` gives for it ("Ja"), empty for no line.
  StringView settings_label = {};
  String (*setting)(const App& app) = nullptr;
  /// One line on what it does, for the shell completions.
  StringView summary = {};
  /// For a command line of its own: the letters of the options it takes.
  StringView alone_with = {};
};

/// Every option, in the order of the syntax lines.
std::span<const Option> OptionTable();

/// The option of the table that `letter` names (upper case); null for none.
const Option* OptionByLetter(char16_t letter);

/// The letters of the option on the platform of `style`: none where POSIX
/// spells it in full only.
StringView LettersOn(const Option& option, PathStyle style);

/// A letter of the option table as POSIX spells it: lower case.
char16_t PosixLetter(char16_t letter);

/// An option of one letter of the table (upper case) as the platform of
/// `style` spells it alone with `option_char`: "/R" on Windows, "-r" on
/// POSIX.
String OptionName(PathStyle style, char16_t option_char, char16_t letter);

/// Whether the platform of `style` knows the option.
bool KnownOn(const Option& option, PathStyle style);

/// The option as the platform spells it in a syntax line: "/C[:Datendatei]",
/// "-z ZIEL", "/?|/H", "--legacy=CODEPAGE"; `value_name` is the name of
/// the value as the syntax line writes it. Windows spells it with "/",
/// POSIX with "-".
String SyntaxSpelling(const Option& option, PathStyle style, StringView value_name);

/// The most folders a run cleans at once.
inline constexpr int kMostJobs = 64;

}  // namespace fnclean
