#include <vector>

#include "app/cli/driver.h"
#include "app/cli/help.h"
#include "app/cli/history.h"
#include "app/cli/options.h"
#include "app/record/log_files.h"
#include "app/record/save_log.h"
#include "support/parameter.h"
#include "system/code_page.h"
#include "system/konsole.h"
#include "system/messages.h"
#include "system/text_file.h"

namespace fnclean {
namespace {

// An option as this platform spells it alone: "/R" or "-r".
String OptionName(const App& app, char16_t letter) {
  return {app.OptionChar(), app.style == PathStyle::kPosix ? PosixLetter(letter) : letter};
}

// The item of an option that POSIX spells only long: "--name" or
// "--name:VALUE".
bool IsLongItem(const Option& option, StringView item, PathStyle style) {
  return LettersOn(option, style).empty() && item.starts_with(option.long_form) &&
         (item.size() == option.long_form.size() || item[option.long_form.size()] == u':');
}

// The value of an item that takes one ("/C:FILE", "-Ca.dat", "--legacy:x"):
// behind the option, less one ":".
String OptionValue(const Option& option, const String& item, PathStyle style) {
  String value = item.substr(LettersOn(option, style).empty() ? option.long_form.size() : 2);
  if (!value.empty() && value.front() == u':') value.erase(0, 1);
  return value;
}

// The option that a command-line item names; null for none. Windows items
// come upper-cased, POSIX items as written.
const Option* FindOption(const App& app, const String& item) {
  for (const Option& option : OptionTable()) {
    if (option.apply == nullptr || !KnownOn(option, app.style)) continue;
    if (IsLongItem(option, item, app.style)) return &option;
    for (const char16_t letter : LettersOn(option, app.style)) {
      const String key = OptionName(app, letter);
      if (option.value == Value::kNone ? item == key : item.substr(0, 2) == key) return &option;
    }
  }
  return nullptr;
}

// "-x" for the option letter X.
bool IsShortSpelling(StringView arg, char16_t letter) {
  return arg.size() == 2 && arg[0] == u'-' && arg[1] == PosixLetter(letter);
}

// A POSIX argument as an item of the option table.
struct Spelled {
  String item;              // "-V", "-E:FILE"; empty when no option is spelled so
  bool takes_next = false;  // the next argument is its file
  bool nameless = false;    // it needs a file name and has none
};

// The option that a POSIX name, "--name" or "-x", stands for; null for none.
const Option* PosixOption(StringView name) {
  for (const Option& option : OptionTable()) {
    if (option.apply == nullptr) continue;
    if (name == option.long_form ||
        (!LettersOn(option, PathStyle::kPosix).empty() && IsShortSpelling(name, option.letters[0])))
      return &option;
  }
  return nullptr;
}

// An option of the table spelled "--name" or "-x", and with "=FILE" after
// either when it takes a file. A bare "-e" or "--log" takes the next argument
// as its file unless that is an option; a bare "-c" or "--data" is the default
// data file, so "-c FILE" has FILE as the in-file.
Spelled Spell(StringView arg, StringView next) {
  const size_t equals = arg.find(u'=');
  const Option* option = PosixOption(arg.substr(0, equals));
  if (option == nullptr) return {};
  const String item = LettersOn(*option, PathStyle::kPosix).empty()
                          ? String(option->long_form)
                          : String{u'-', PosixLetter(option->letters[0])};
  if (equals != StringView::npos) {
    if (option->value == Value::kNone) return {};
    const StringView file = arg.substr(equals + 1);
    return {item + u":" + String(file), false, file.empty()};
  }
  if (option->value != Value::kNeeded) return {item};
  if (next.empty() || next.front() == u'-') return {item, false, true};
  return {item + u":" + String(next), true};
}

// A history number: one or two digits; -1 for anything else.
int RunNumber(StringView text) {
  if (text.empty() || text.size() > 2) return -1;
  int n = 0;
  for (const char16_t c : text) {
    if (c < u'0' || c > u'9') return -1;
    n = n * 10 + (c - u'0');
  }
  return n;
}

// The run of the history that "--restore=N", "-r N" or "--restore N" asks to
// undo; -1 when `arg` names none.
int RestoreRun(StringView arg, StringView next, bool* takes_next) {
  *takes_next = false;
  if (arg.starts_with(u"--restore=")) return RunNumber(arg.substr(10));
  if (!IsShortSpelling(arg, u'R') && arg != u"--restore") return -1;
  *takes_next = RunNumber(next) >= 0;
  return RunNumber(next);
}

// What only the POSIX command line says besides the options of the table.
struct PosixExtras {
  String nameless;       // the first option that needs a file name and has none
  int run = -1;          // "-r N": the run of the history to undo
  bool history = false;  // "--history"
  bool check = false;    // "--check": a preview that fails when a name would change
};

// The POSIX arguments as items of the option table and in-files.
std::vector<String> PosixItems(const std::vector<String>& args, PosixExtras* extras) {
  std::vector<String> items;
  for (size_t i = 0; i < args.size(); ++i) {
    const String& arg = args[i];
    if (arg == u"--") {
      // What follows is an in-file, also where it starts with "-": "./-v"
      // names the same entry and is no option.
      for (++i; i < args.size(); ++i)
        items.push_back(args[i].starts_with(u'-') ? u"./" + args[i] : args[i]);
      break;
    }
    const StringView next = i + 1 < args.size() ? StringView(args[i + 1]) : StringView();
    bool takes_next = false;
    const int run = RestoreRun(arg, next, &takes_next);
    if (arg == u"--history") {
      extras->history = true;
    } else if (arg == u"--check") {
      extras->check = true;
      items.push_back(u"-n");
    } else if (run >= 0) {
      extras->run = run;
      items.push_back(u"-r");
    } else {
      const Spelled spelled = Spell(arg, next);
      if (spelled.nameless && extras->nameless.empty()) extras->nameless = arg;
      takes_next = spelled.takes_next;
      items.push_back(spelled.item.empty() ? arg : spelled.item);
    }
    if (takes_next) ++i;
  }
  return items;
}

// The command line as in-files and items of the option table. Windows splits
// inside arguments at "/" and "|"; POSIX takes every argument whole, since its
// names may hold both.
TParamClass ReadCommandLine(App& app, PosixExtras* extras) {
  const std::vector<String> args = app.process.Arguments();
  if (app.style == PathStyle::kWindows)
    return TParamClass(SplitParams(args), TCharSet{app.OptionChar()}, true);
  return TParamClass::WholeArguments(PosixItems(args, extras), app.OptionChar());
}

// A run that ends before it starts, with `message` saying why.
void Halt(App& app, RunStatus status, StringView message) {
  app.NoteStatus(status);
  app.con.Beep();
  ConWriteLn(app.con, message);
}

// On POSIX, the lower-case option that an unknown item in upper case ("-C",
// "-E:x.log") most likely meant; empty for none.
String CaseHint(const App& app, const String& item) {
  if (app.style != PathStyle::kPosix || item.size() < 2 || PosixLetter(item[1]) == item[1])
    return String();
  // Elsewhere "-R" walks the subfolders.
  if (item[1] == u'R')
    return Tr(
        u"Meinten Sie -r (Rücksetzen) oder -v (Unterordner)? Kurze Optionen werden klein "
        u"geschrieben.");
  for (const Option& option : OptionTable()) {
    if (LettersOn(option, app.style).find(item[1]) != StringView::npos)
      return Format(Tr(u"Meinten Sie %s? Kurze Optionen werden klein geschrieben."),
                    {OptionName(app, item[1])});
  }
  return String();
}

// Sets the run state option by option in the order given. Stops at the help
// and at the first unknown option, which it refuses.
bool ApplyOptions(App& app, const TParamClass& params, String* nameless) {
  for (int index = 1; index <= params.ParameterCount(); ++index) {
    const String item = params.GetParameter(index);
    const Option* option = FindOption(app, item);
    if (option == nullptr) {
      Refuse(app, Format(Tr(u"Der Parameter \"%s\" existiert nicht!"), {item}),
             CaseHint(app, item));
      return false;
    }
    const String value =
        option->value == Value::kNone ? String() : OptionValue(*option, item, app.style);
    // "-e" alone would quietly run with the default log.
    const bool needs_file = option->value == Value::kNeeded && app.style == PathStyle::kPosix;
    if (needs_file && value.empty() && nameless->empty()) *nameless = item;
    if (!option->apply(app, value)) return false;
  }
  return true;
}

// Refuses an option without its file name, then options that exclude each
// other.
bool OptionsFit(App& app, const TParamClass& params, StringView nameless) {
  const String opt_r = OptionName(app, u'R'), opt_c = OptionName(app, u'C');
  if (!nameless.empty()) {
    Refuse(app, Format(Tr(u"Beim Parameter \"%s\" fehlt der Dateiname!"), {nameless}));
    return false;
  }
  if (app.opt.RestoreMode && (params.DateienCount() > 0 || app.opt.UseDatFile)) {
    Refuse(app, Format(Tr(u"Wenn %s gesetzt ist, darf keine Datei oder %s angegeben werden!"),
                       {opt_r, opt_c}));
    return false;
  }
  if (app.opt.RestoreMode && app.opt.PreviewMode) {
    Refuse(app, Format(Tr(u"Wenn %s gesetzt ist, darf %s nicht angegeben werden!"),
                       {opt_r, OptionName(app, u'N')}));
    return false;
  }
  return true;
}

// Under a target the bytes of a POSIX name that are not UTF-8 are read in a
// code page of old names: Windows-1252 unless --legacy names another.
bool LegacyReady(App& app) {
  if (app.opt.NameTarget == Target::kNone) {
    if (app.opt.LegacyName.empty()) return true;
    Refuse(app, Format(Tr(u"Wenn --legacy gesetzt ist, muss auch %s angegeben werden!"),
                       {OptionName(app, u'Z')}));
    return false;
  }
  if (app.style == PathStyle::kPosix && app.opt.Legacy == nullptr)
    app.opt.Legacy = app.process.OpenCodePage(kDefaultLegacyCodePage);
  return true;
}

// A POSIX cleaning run names its folder or mask: a bare command would rename
// in whatever folder the shell stands in.
bool OperandGiven(App& app, const TParamClass& params, const PosixExtras& extras) {
  if (app.style != PathStyle::kPosix || app.opt.RestoreMode || extras.history ||
      params.DateienCount() > 0)
    return true;
  Refuse(app, HelpSyntax(app));
  return false;
}

// Whether the run needs the data file to exist. Windows asks for it on every
// cleaning run; POSIX only when -c uses it, and a packaged copy first takes
// the data file it ships.
bool DatFileWanted(App& app) {
  if (app.style != PathStyle::kPosix) return true;
  if (!app.opt.UseDatFile) return false;
  if (!app.opt.DatFileGiven && !app.fs.FileExists(app.opt.DatFileName)) {
    const String shipped = app.process.ShippedFolder();
    const String dat = shipped + ExtractFileName(app.opt.DatFileName, app.style);
    if (!shipped.empty() && app.fs.FileExists(dat)) app.opt.DatFileName = dat;
  }
  return true;
}

// The answer to whether the missing data file shall be written: 'J' or not.
char16_t AskToCreateDatFile(App& app) {
  AtTerminal terminal(app.con);
  app.con.Beep();
  ConWrite(app.con,
           Format(Tr(u"Die Datendatei \"%s\" existiert nicht! Soll sie erstellt werden, (J/N)? "),
                  {app.opt.DatFileName}));
  // The letters of yes and no in the user's language; the first is shown.
  const String yes_no = Tr(u"jn");
  const char16_t answer = AskChoice(app.con, yes_no, yes_no[0], kKeyEsc);
  ConWriteLn(app.con, u"");
  return answer == UpCase(yes_no[0]) ? u'J' : u'N';
}

// A cleaning run that needs the data file finds it: a missing one is written
// with the default content when the user agrees.
bool DatFileReady(App& app) {
  if (app.opt.RestoreMode || !DatFileWanted(app) || app.fs.FileExists(app.opt.DatFileName))
    return true;
  if (!app.con.CanAsk()) {
    // Nobody can answer: say how to get the file instead of asking.
    Halt(app, RunStatus::kFailed,
         Format(Tr(u"Die Datendatei \"%s\" existiert nicht! Zum Erstellen \"%s %s\" einmal "
                   u"in einem Terminal aufrufen und mit J bestätigen."),
                {app.opt.DatFileName, ExtractFileName(app.ProgramPath, app.style),
                 OptionName(app, u'C')}));
    return false;
  }
  if (AskToCreateDatFile(app) != u'J') {
    // Input that ran out answered for nobody: the data file is missing.
    app.NoteStatus(app.con.InputEnded() ? RunStatus::kFailed : RunStatus::kStopped);
    ConWriteLn(app.con, Tr(u"Es wurde durch den Benutzer abgebrochen!"));
    return false;
  }
  Failure failure;
  if (!WriteDefaultDatFile(app.fs, app.opt.DatFileName, &failure)) {
    Halt(app, RunStatus::kFailed,
         Format(Tr(u"Die Datendatei \"%s\" konnte nicht erstellt werden%s!"),
                {app.opt.DatFileName, app.FailureReason()}));
    return false;
  }
  return true;
}

// Takes the log for this run alone and settles which log it is; a restore
// needs it to exist. "--history" ends the command line here, once the log is
// complete.
bool LogReady(App& app, const PosixExtras& extras) {
  // One run per log at a time. A journal left by a killed run is completed
  // into the log before anything else looks at the log.
  if (!LockTheLog(app, extras.history) || !RecoverJournal(app)) return false;
  if (extras.history) {
    ShowHistory(app);
    return false;
  }
  if (extras.run > 0) app.opt.LogFileName = LogOfRun(app, extras.run);
  if (app.opt.RestoreMode && !app.fs.FileExists(app.opt.LogFileName)) {
    Halt(app, RunStatus::kFailed,
         Format(Tr(u"Die Logdatei \"%s\" existiert nicht!"), {app.opt.LogFileName}));
    return false;
  }
  return true;
}

// The drive and the folder of the in-file are there.
bool FolderReachable(App& app) {
  if (!DriveReady(app.fs, app.opt.InFile)) {
    Halt(app, RunStatus::kRefused,
         Format(Tr(u"Das Laufwerk %s ist nicht betriebsbereit!"),
                {AnsiUpperCase(ExtractFileDrive(app.opt.InFile, app.style))}));
    return false;
  }
  const String folder = ExtractFilePath(app.opt.InFile, app.style);
  if (!folder.empty() && !app.fs.DirectoryExists(folder)) {
    // "does not exist" says already that it was not found.
    const Failure failure = app.fs.LastFailure();
    Halt(app, RunStatus::kRefused,
         Format(
             Tr(u"Der Ordner \"%s\" existiert nicht%s!"),
             {folder, failure.code == Fault::kNotFound ? String() : App::FailureReason(failure)}));
    return false;
  }
  return true;
}

// Sets the in-file from the command line: absolute, a folder with its
// delimiter, no name as "*.*". Refuses several in-files, a folder that is not
// there and, on POSIX, a plain name that no file has.
bool InFileReady(App& app, const TParamClass& params) {
  if (params.DateienCount() >= 1) {
    const String given = params.GetDateien(1);
    if (!app.fs.ExpandFileName(given, &app.opt.InFile)) app.opt.InFile = given;
  }
  if (params.DateienCount() >= 2) {
    // On POSIX, several in-files are mostly a mask the shell expanded.
    Refuse(app, Tr(u"Es darf nur eine Indatei oder Wildcards angegeben werden!"),
           Format(Tr(u"Bitte die Maske in Anführungszeichen setzen, z. B. %s '*.txt'"),
                  {ExtractFileName(app.ProgramPath, app.style)}));
    return false;
  }
  // An empty argument (POSIX) names no file: taken for none, it would clean
  // the folder the shell stands in.
  if (params.DateienCount() == 1 && params.GetDateien(1).empty()) {
    Halt(app, RunStatus::kRefused, Tr(u"Die Datei \"\" existiert nicht!"));
    return false;
  }
  if (!FolderReachable(app)) return false;
  if (app.fs.DirectoryExists(app.opt.InFile))
    app.opt.InFile = IncludeTrailingPathDelimiter(app.opt.InFile, app.style);

  // A given name that an existing file has is that file, however much of it
  // reads as a mask: "Foto [1].jpg" is not "Foto 1.jpg".
  app.opt.LiteralName =
      !app.opt.RestoreMode && params.DateienCount() == 1 && app.fs.FileExists(app.opt.InFile);

  // On POSIX a plain name that no file has is a typo, not a mask: without
  // the walk through subfolders nothing could ever match it.
  const String name = ExtractFileName(app.opt.InFile, app.style);
  if (app.style == PathStyle::kPosix && !app.opt.RestoreMode && !app.opt.WithSubfolders &&
      !name.empty() && name.find_first_of(u"*?[") == String::npos && !app.opt.LiteralName) {
    Halt(app, RunStatus::kRefused,
         Format(Tr(u"Die Datei \"%s\" existiert nicht!"), {app.opt.InFile}));
    return false;
  }
  if (name.empty() && !app.opt.RestoreMode) {
    if (app.opt.InFile.empty())
      app.opt.InFile = IncludeTrailingPathDelimiter(app.fs.CurrentDir(), app.style);
    app.opt.InFile += u"*.*";
  }
  // Where every call waits for the network, folders side by side pay.
  if (!app.opt.JobsGiven && !app.opt.RestoreMode)
    app.opt.Jobs = app.fs.OnNetwork(ExtractFilePath(app.opt.InFile, app.style)) ? kNetworkJobs : 1;
  return true;
}

}  // namespace

bool VersionRequested(App& app) {
  if (app.style != PathStyle::kPosix) return false;
  for (const String& arg : app.process.Arguments())
    if (arg == u"--version" || arg == u"-V") return true;
  return false;
}

bool QuietRequested(App& app) {
  if (app.style != PathStyle::kPosix) {
    PosixExtras none;
    const TParamClass params = ReadCommandLine(app, &none);
    for (int index = 1; index <= params.ParameterCount(); ++index)
      if (params.GetParameter(index) == OptionName(app, u'Q')) return true;
    return false;
  }
  for (const String& arg : app.process.Arguments())
    if (arg == u"-q" || arg == u"--quiet") return true;
  return false;
}

bool ReportToOutputRequested(App& app) {
  if (app.style != PathStyle::kPosix) return false;
  for (const String& arg : app.process.Arguments()) {
    if (arg == u"--") break;
    if (arg == u"--json") return true;
  }
  return false;
}

// The steps in the order their refusals take precedence.
bool CheckParameters(App& app) {
  PosixExtras extras;
  const TParamClass params = ReadCommandLine(app, &extras);
  app.opt.CheckMode = extras.check;
  return ApplyOptions(app, params, &extras.nameless) && OptionsFit(app, params, extras.nameless) &&
         LegacyReady(app) && OperandGiven(app, params, extras) && DatFileReady(app) &&
         LogReady(app, extras) && InFileReady(app, params);
}

}  // namespace fnclean
