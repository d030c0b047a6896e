#include "app/cli/options.h"

#include <memory>
#include <utility>

#include "app/cli/parse_command_line.h"
#include "support/latin.h"
#include "support/paths.h"
#include "system/code_page.h"
#include "system/messages.h"

namespace fnclean {
namespace {

bool ShowHelpInstead(Reading& reading, const String&) {
  reading.line.help = true;
  return false;
}

template <bool Options::*kSwitch>
bool TurnOn(Reading& reading, const String&) {
  reading.line.opt.*kSwitch = true;
  return true;
}

bool TakeDatFile(Reading& reading, const String& file) {
  Options& opt = reading.line.opt;
  opt.UseDatFile = true;
  if (!file.empty()) {
    opt.DatFileName = file;
    opt.DatFileGiven = true;
  }
  return true;
}

// Transliterating needs the allowed characters: it implies -c. A language
// after it ("-t:uk") is one the table has, or the command line is refused.
bool TurnOnTransliteration(Reading& reading, const String& language) {
  Options& opt = reading.line.opt;
  opt.Transliterate = opt.UseDatFile = true;
  if (language.empty()) return true;
  opt.TransliterateLanguage = LatinLanguage(language);
  if (!opt.TransliterateLanguage.empty()) return true;
  return Refuse(reading,
                Format(Tr(u"Die Sprache \"%s\" beim Parameter \"%s\" gibt es nicht! Sprachen: %s."),
                       {language, OptionName(reading.setting, u'T'), LatinLanguages()}));
}

// The target of the names: one of the known ones, or the command line is
// refused.
bool TakeTarget(Reading& reading, const String& value) {
  Target target = Target::kNone;
  if (ParseTarget(value, &target)) {
    reading.line.opt.NameTarget = target;
    reading.line.opt.Rules = RulesFor(target, reading.setting.style);
    return true;
  }
  const String option = OptionName(reading.setting, u'Z');
  if (value.empty())
    return Refuse(reading, Format(Tr(u"Beim Parameter \"%s\" fehlt das Ziel!"), {option}));
  return Refuse(
      reading,
      Format(Tr(u"Das Ziel \"%s\" gibt es nicht! Ziele: windows, onedrive, mac, linux."), {value}));
}

// How many folders are cleaned at once: a whole number from 1 to 64, or
// the command line is refused.
bool TakeJobs(Reading& reading, const String& value) {
  const int jobs = TwoDigitNumber(value);
  if (jobs >= 1 && jobs <= kMostJobs) {
    reading.line.opt.Jobs = jobs;
    reading.line.opt.JobsGiven = true;
    return true;
  }
  const String option = OptionName(reading.setting, u'J');
  if (value.empty())
    return Refuse(reading, Format(Tr(u"Beim Parameter \"%s\" fehlt die Anzahl!"), {option}));
  return Refuse(
      reading,
      Format(Tr(u"Die Anzahl \"%s\" beim Parameter \"%s\" ist ungültig! Erlaubt: 1 bis %s."),
             {value, option, IntToStr(kMostJobs)}));
}

bool TakeLogFile(Reading& reading, const String& file) {
  if (file.empty()) return true;
  reading.line.opt.LogFileName = file;
  reading.line.log_given = true;
  return true;
}

// The report: into the file given, or, on POSIX, to standard output.
bool TakeReport(Reading& reading, const String& file) {
  if (file.empty() && reading.setting.style != PathStyle::kPosix)
    return Refuse(reading, Format(Tr(u"Beim Parameter \"%s\" fehlt der Dateiname!"),
                                  {OptionName(reading.setting, u'O')}));
  reading.line.opt.ReportWanted = true;
  reading.line.opt.ReportFile = file;
  return true;
}

bool BeQuiet(Reading& reading, const String&) {
  reading.line.quiet = true;
  return true;
}

// The code page of old names: one the system knows, or the command line is
// refused.
bool TakeLegacy(Reading& reading, const String& value) {
  std::unique_ptr<CodePage> code_page =
      reading.setting.open_code_page ? reading.setting.open_code_page(value) : nullptr;
  if (code_page != nullptr) {
    reading.line.opt.Legacy = std::move(code_page);
    reading.line.opt.LegacyName = value;
    return true;
  }
  if (value.empty()) return Refuse(reading, Tr(u"Beim Parameter \"--legacy\" fehlt die Codepage!"));
  return Refuse(reading,
                Format(Tr(u"Die Codepage \"%s\" gibt es nicht! Beispiele: cp1250, cp1251, cp437, "
                          u"koi8-r, shift_jis, gbk."),
                       {value}));
}

// The settings echo: a switch that is on, the value of an option given.
constexpr StringView kYes = TrLater(u"Ja");
constexpr StringView kNo = TrLater(u"Nein");

template <bool Options::*kSwitch>
String OnInCleaning(const App& app) {
  return !app.opt.RestoreMode && app.opt.*kSwitch ? Tr(kYes) : String();
}
String RestoreSetting(const App& app) { return app.opt.RestoreMode ? Tr(kYes) : String(); }
String SubfoldersSetting(const App& app) {
  return app.opt.RestoreMode ? String() : Tr(app.opt.WithSubfolders ? kYes : kNo);
}
String DatFileSetting(const App& app) {
  return !app.opt.RestoreMode && app.opt.UseDatFile ? app.opt.DatFileName : String();
}
String TargetSetting(const App& app) {
  return !app.opt.RestoreMode && app.opt.NameTarget != Target::kNone
             ? String(TargetName(app.opt.NameTarget))
             : String();
}
// "Ja", and the language where the command line named one: "Ja (uk)".
String TransliterateSetting(const App& app) {
  String yes = OnInCleaning<&Options::Transliterate>(app);
  if (!yes.empty() && !app.opt.TransliterateLanguage.empty())
    yes += u" (" +
           String(app.opt.TransliterateLanguage.begin(), app.opt.TransliterateLanguage.end()) +
           u")";
  return yes;
}
String LegacySetting(const App& app) { return app.opt.RestoreMode ? String() : app.opt.LegacyName; }
// Only a number the command line gave is shown: a command line without -j
// reads as it always did, on a network share too.
String JobsSetting(const App& app) {
  return app.opt.JobsGiven && app.opt.Jobs != 1 ? IntToStr(app.opt.Jobs) : String();
}
String LogSetting(const App& app) { return app.opt.LogFileName; }

// Every option of the command line, in the order of the syntax lines. Each
// one sets the run state where it stands, so a later one wins over an
// earlier one.
constexpr Option kOptions[] = {
    {.letters = u"R",
     .long_form = u"--restore",
     .value = Value::kNone,
     .apply = TurnOn<&Options::RestoreMode>,
     .takes = Takes::kRun,
     .value_name = u"N",
     .doc_value_name = u"N",
     .syntax = Syntax::kOperand,
     .help_syntax = kInBothHelpSyntaxes,
     .help_place = 30,
     .settings_place = 10,
     .help = TrLater(u"Setzt den letzten Ersetzungsdurchgang zurück aus der Datei\r\n"
                     u"\"{log}\" im {folder}. Mit {E:} kann eine\r\n"
                     u"andere Datei angegeben werden."),
     .settings_label = TrLater(u"Rücksetzen: %s"),
     .setting = RestoreSetting,
     .summary = u"undo the last run, or run N of the history"},
    {.letters = u"C",
     .long_form = u"--data",
     .value = Value::kOptional,
     .apply = TakeDatFile,
     .takes = Takes::kFile,
     .value_name = TrLater(u"Datendatei"),
     .doc_value_name = u"datfile",
     .help_syntax = kInBothHelpSyntaxes,
     .help_place = 10,
     .settings_place = 40,
     .help = TrLater(u"Entfernt alle Zeichen, welche nicht in der angegebenen Datendatei\r\n"
                     u"im Bereich \"AllowedChars=\" angegeben sind.\r\n"
                     u"Standardmäßig wird die Datendatei \"{dat}\" im\r\n"
                     u"{folder} geladen.\r\n"
                     u"Mit {C:} kann eine andere Datei angegeben werden."),
     .settings_label = TrLater(u"Datendatei: \"%s\""),
     .setting = DatFileSetting,
     .summary = u"also remove the characters the data file does not allow"},
    {.letters = u"E",
     .long_form = u"--log",
     .value = Value::kNeeded,
     .apply = TakeLogFile,
     .takes = Takes::kFile,
     .value_name = TrLater(u"Logdatei"),
     .doc_value_name = u"logfile",
     .help_syntax = kInBothHelpSyntaxes,
     .help_place = 20,
     .settings_place = 110,
     .help = TrLater(u"In diese Logdatei werden alle umbenannten Dateinamen gespeichert.\r\n"
                     u"Standardmäßig wird die Logdatei \"{log}\"\r\n"
                     u"im {folder} angelegt.\r\n"
                     u"Mit {E:} kann eine andere Datei angegeben werden."),
     .settings_label = TrLater(u"Logdatei: \"%s\""),
     .setting = LogSetting,
     .summary = u"the log of the renames"},
    {.letters = u"V",
     .long_form = u"--recursive",
     .value = Value::kNone,
     .apply = TurnOn<&Options::WithSubfolders>,
     .help_syntax = kInBothHelpSyntaxes,
     .help_place = 40,
     .settings_place = 20,
     .help = TrLater(u"Es werden auch Unterordner durchsucht."),
     .settings_label = TrLater(u"Unterverzeichnisse: %s"),
     .setting = SubfoldersSetting,
     .summary = u"clean the subfolders too"},
    {.letters = u"D",
     .long_form = u"--dirs",
     .value = Value::kNone,
     .apply = TurnOn<&Options::RenameFolders>,
     .help_syntax = kInPosixHelpSyntax,
     .help_place = 60,
     .settings_place = 30,
     .help = TrLater(u"Bereinigt auch Ordnernamen (ganzer Name, ohne Endung)."),
     .settings_label = TrLater(u"Ordner umbenennen: %s"),
     .setting = OnInCleaning<&Options::RenameFolders>,
     .summary = u"clean folder names too"},
    {.letters = u"N",
     .long_form = u"--dry-run",
     .value = Value::kNone,
     .apply = TurnOn<&Options::PreviewMode>,
     .help_syntax = kInPosixHelpSyntax,
     .help_place = 50,
     .settings_place = 90,
     .help = TrLater(u"Zeigt nur, was umbenannt würde; ändert nichts."),
     .settings_label = TrLater(u"Vorschau: %s"),
     .setting = OnInCleaning<&Options::PreviewMode>,
     .summary = u"show what would be renamed, rename nothing"},
    {.letters = u"T",
     .long_form = u"--transliterate",
     .value = Value::kOptional,
     .apply = TurnOnTransliteration,
     .takes = Takes::kLanguage,
     .value_name = TrLater(u"Sprache"),
     .doc_value_name = u"lang",
     .value_in_help = false,
     .help_syntax = kInPosixHelpSyntax,
     .help_place = 70,
     .settings_place = 50,
     .help = TrLater(u"Wie {C}, aber ersetzt z. B. é durch e statt es zu entfernen."),
     .settings_label = TrLater(u"Umschreiben: %s"),
     .setting = TransliterateSetting,
     .summary = u"like -c, but write characters in their plain form"},
    {.letters = u"A",
     .long_form = u"--all-emoji",
     .value = Value::kNone,
     .apply = TurnOn<&Options::AllEmoji>,
     .help_syntax = kInPosixHelpSyntax,
     .help_place = 80,
     .settings_place = 60,
     .help = TrLater(u"Entfernt alle Emoji, auch die innerhalb der BMP."),
     .settings_label = TrLater(u"Alle Emoji: %s"),
     .setting = OnInCleaning<&Options::AllEmoji>,
     .summary = u"remove every emoji, also those inside the BMP"},
    {.letters = u"Z",
     .long_form = u"--target",
     .value = Value::kNeeded,
     .apply = TakeTarget,
     .takes = Takes::kTarget,
     .value_name = TrLater(u"Ziel"),
     .doc_value_name = u"target",
     .help_syntax = kInPosixHelpSyntax,
     .help_place = 90,
     .settings_place = 70,
     .help = TrLater(u"Namen, die auch auf windows, onedrive, mac oder linux gelten."),
     .posix_help = TrLater(u"Namen gültig auf windows/onedrive/mac/linux (--target=, --check)."),
     .settings_label = TrLater(u"Ziel: %s"),
     .setting = TargetSetting,
     .summary = u"names valid on the target system too"},
    {.long_form = u"--check",
     .value = Value::kNone,
     .apply = nullptr,
     .where = Where::kPosix,
     .summary = u"a preview that fails when a name would change"},
    {.long_form = u"--legacy",
     .value = Value::kNeeded,
     .apply = TakeLegacy,
     .where = Where::kPosix,
     .takes = Takes::kCodePage,
     .value_name = u"CODEPAGE",
     .doc_value_name = u"codepage",
     .settings_place = 80,
     .settings_label = TrLater(u"Codepage alter Namen: %s"),
     .setting = LegacySetting,
     .summary = u"with -z, the code page of name bytes that are not UTF-8"},
    {.letters = u"Q",
     .long_form = u"--quiet",
     .value = Value::kNone,
     .apply = BeQuiet,
     .help_syntax = kInBothHelpSyntaxes,
     .help_place = 100,
     .help = TrLater(u"Still: zeigt nur Ablehnungen und Fehler, wartet auf keine Taste."),
     .posix_help = TrLater(u"Still: zeigt nur Ablehnungen und Fehler, auf der Fehlerausgabe\r\n"
                           u"(für cron und Skripte)."),
     .summary = u"quiet: show only refusals and failures"},
    {.letters = u"J",
     .long_form = u"--jobs",
     .value = Value::kNeeded,
     .apply = TakeJobs,
     .takes = Takes::kNumber,
     .value_name = u"N",
     .doc_value_name = u"N",
     .help_place = 110,
     .settings_place = 100,
     .help = TrLater(u"Bereinigt bis zu N Ordner gleichzeitig, 1 bis 64;\r\n"
                     u"Standard: 1, auf Netzlaufwerken {net}."),
     .posix_help = TrLater(u"Bereinigt bis zu N Ordner gleichzeitig, 1 bis 64 (--jobs=N);\r\n"
                           u"Standard: 1, auf Netzlaufwerken {net}."),
     .settings_label = TrLater(u"Ordner gleichzeitig: %s"),
     .setting = JobsSetting,
     .summary = u"clean up to N folders at once"},
    {.letters = u"O",
     .long_form = u"--json",
     .posix_long_only = true,
     .value = Value::kOptional,
     .apply = TakeReport,
     .takes = Takes::kFile,
     .value_name = TrLater(u"Datei"),
     .doc_value_name = u"file",
     .help_place = 115,
     .help = TrLater(u"{O:}Datei schreibt einen Bericht (JSON Lines, UTF-8) in die Datei."),
     .posix_help = TrLater(u"Bericht als JSON Lines, ein Objekt je Eintrag, auf die\r\n"
                           u"Ausgabe (der Text dann auf die Fehlerausgabe);\r\n"
                           u"--json=DATEI schreibt ihn in DATEI."),
     .summary = u"a report in JSON Lines: to standard output, or into a file"},
    {.letters = u"?H",
     .long_form = u"--help",
     .value = Value::kNone,
     .apply = ShowHelpInstead,
     .syntax = Syntax::kAlone,
     .help_syntax = kInBothHelpSyntaxes,
     .help_place = 120,
     .help = TrLater(u"Zeigt diese Hilfe."),
     .summary = u"show the help"},
    {.long_form = u"--history",
     .value = Value::kNone,
     .apply = nullptr,
     .where = Where::kPosix,
     .syntax = Syntax::kAlone,
     .summary = u"list the runs of the log with their numbers",
     .alone_with = u"E"},
    {.long_form = u"--version",
     .posix_letters = u"V",
     .value = Value::kNone,
     .apply = nullptr,
     .where = Where::kPosix,
     .syntax = Syntax::kAlone,
     .summary = u"show the version"},
};

}  // namespace

std::span<const Option> OptionTable() { return kOptions; }

char16_t PosixLetter(char16_t letter) {
  return letter >= u'A' && letter <= u'Z' ? static_cast<char16_t>(letter - u'A' + u'a') : letter;
}

String OptionName(PathStyle style, char16_t option_char, char16_t letter) {
  return {option_char, style == PathStyle::kPosix ? PosixLetter(letter) : letter};
}

StringView LettersOn(const Option& option, PathStyle style) {
  return style == PathStyle::kPosix && option.posix_long_only ? StringView() : option.letters;
}

bool KnownOn(const Option& option, PathStyle style) {
  if (option.where == Where::kBoth) return true;
  return (option.where == Where::kPosix) == (style == PathStyle::kPosix);
}

const Option* OptionByLetter(char16_t letter) {
  for (const Option& option : kOptions)
    if (option.apply != nullptr && option.letters.find(letter) != StringView::npos) return &option;
  return nullptr;
}

String SyntaxSpelling(const Option& option, PathStyle style, StringView value_name) {
  const bool posix = style == PathStyle::kPosix;
  const StringView letters =
      posix && !option.posix_letters.empty() ? option.posix_letters : LettersOn(option, style);
  if (letters.empty()) {
    // Only long: "--legacy=CODEPAGE", "--name[=FILE]".
    String spelling(option.long_form);
    if (option.value == Value::kOptional) spelling += u"[=" + String(value_name) + u"]";
    if (option.value == Value::kNeeded) spelling += u"=" + String(value_name);
    return spelling;
  }
  String spelling;
  for (const char16_t letter : letters) {
    if (!spelling.empty()) spelling += u"|";
    if (letters == option.posix_letters)
      spelling += String{u'-', letter};
    else
      spelling += posix ? String{u'-', PosixLetter(letter)} : String{u'/', letter};
  }
  if (option.value == Value::kNone) return spelling;
  // A file joins its option with ":", a word stands apart on POSIX.
  const StringView join = !posix || option.takes == Takes::kFile || option.value == Value::kOptional
                              ? StringView(u":")
                              : u" ";
  if (option.value == Value::kOptional)
    return spelling + u"[" + String(join) + String(value_name) + u"]";
  return spelling + String(join) + String(value_name);
}

}  // namespace fnclean
