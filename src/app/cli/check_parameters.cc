#include <memory>
#include <utility>

#include "app/cli/driver.h"
#include "app/cli/history.h"
#include "app/record/log_files.h"
#include "app/record/save_log.h"
#include "support/parameter.h"
#include "system/konsole.h"
#include "system/text_file.h"

namespace fnclean {

namespace {

// The value of a "/C" or "/E" item: from its third character, less one ":".
String OptionValue(const String& item) {
  String value = item.substr(2);
  if (!value.empty() && value.front() == u':') value.erase(0, 1);
  return value;
}

// The POSIX spellings of an option that takes a file, as the option "-e:" or
// "-c:" they stand for; empty for any other argument. `-e` and `--log` take
// the next argument as their file unless it is an option; `-c` and `--data`
// take a file only after "=", so "-c FILE" stays the default data file with
// FILE as the in-file.
String FileOption(StringView arg, StringView next, bool* takes_next) {
  *takes_next = false;
  for (const auto& [spelling, option] : {std::pair<StringView, StringView>{u"-e=", u"-e:"},
                                         {u"-E=", u"-e:"},
                                         {u"--log=", u"-e:"},
                                         {u"-c=", u"-c:"},
                                         {u"-C=", u"-c:"},
                                         {u"--data=", u"-c:"}}) {
    if (arg.starts_with(spelling)) return String(option) + String(arg.substr(spelling.size()));
  }
  if (arg == u"--data") return u"-c";
  if (arg == u"-e" || arg == u"-E" || arg == u"--log") {
    *takes_next = !next.empty() && next.front() != u'-';
    return *takes_next ? u"-e:" + String(next) : u"-e";
  }
  return String();
}

// The command line as in-files and options. Windows splits inside arguments
// at "/" and "|"; POSIX takes every argument whole, since its names may hold
// both.
// What only the POSIX command line says besides the options proper.
struct PosixExtras {
  String nameless;       ///< the first option that needs a file name and has none
  int run = -1;          ///< "-r N": the run of the history to undo
  bool history = false;  ///< "--history"
};

// A history number: one or two digits.
int RunNumber(StringView text) {
  if (text.empty() || text.size() > 2) return -1;
  int n = 0;
  for (const char16_t c : text) {
    if (c < u'0' || c > u'9') return -1;
    n = n * 10 + (c - u'0');
  }
  return n;
}

TParamClass ReadCommandLine(App& app, PosixExtras* extras) {
  const std::vector<String> args = app.process.Arguments();
  if (app.style == PathStyle::kWindows)
    return TParamClass(SplitParams(args), TCharSet{app.OptionChar()}, true);
  std::vector<String> spelled;
  spelled.reserve(args.size());
  for (size_t i = 0; i < args.size(); ++i) {
    const String& arg = args[i];
    bool takes_next = false;
    const String file_option =
        FileOption(arg, i + 1 < args.size() ? StringView(args[i + 1]) : StringView(), &takes_next);
    // Long spellings of the switches that need no value.
    if (!file_option.empty()) {
      if (extras->nameless.empty() && OptionValue(file_option).empty() && file_option != u"-c")
        extras->nameless = arg;
      spelled.push_back(file_option);
      if (takes_next) ++i;
    } else if (arg == u"--help") {
      spelled.push_back(u"-H");
    } else if (arg == u"--history") {
      extras->history = true;
    } else if (arg.starts_with(u"--restore=") && RunNumber(StringView(arg).substr(10)) >= 0) {
      extras->run = RunNumber(StringView(arg).substr(10));
      spelled.push_back(u"-R");
    } else if ((arg == u"-r" || arg == u"-R" || arg == u"--restore") && i + 1 < args.size() &&
               RunNumber(args[i + 1]) >= 0) {
      extras->run = RunNumber(args[++i]);
      spelled.push_back(u"-R");
    } else if (arg == u"--restore") {
      spelled.push_back(u"-R");
    } else if (arg == u"--recursive") {
      spelled.push_back(u"-V");
    } else if (arg == u"--dry-run") {
      spelled.push_back(u"-N");
    } else if (arg == u"--dirs") {
      spelled.push_back(u"-D");
    } else if (arg == u"--transliterate") {
      spelled.push_back(u"-T");
    } else if (arg == u"--all-emoji") {
      spelled.push_back(u"-A");
    } else {
      spelled.push_back(arg);
    }
  }
  return TParamClass::WholeArguments(spelled, app.OptionChar());
}

// A refused command line. Windows shows the help and then the reason; POSIX
// the reason, an optional hint and where the help is.
void Refuse(App& app, StringView reason, StringView posix_hint = StringView()) {
  app.NoteStatus(RunStatus::kRefused);
  if (app.style == PathStyle::kWindows) {
    ShowHelp(app, true);
    ConWriteLn(app.con, reason);
    return;
  }
  app.con.Beep();
  ConWriteLn(app.con, reason);
  if (!posix_hint.empty()) ConWriteLn(app.con, posix_hint);
  ConWriteLn(app.con, Format(u"Hilfe: %s -h", {ExtractFileName(app.ProgramPath, app.style)}));
}

// Whether the run needs the data file to exist. Windows asks for it on every
// cleaning run; POSIX only when -c uses it, and a packaged copy first takes
// the data file it ships.
bool DatFileWanted(App& app) {
  if (app.style != PathStyle::kPosix) return true;
  if (!app.UseDatFile) return false;
  if (!app.DatFileGiven && !app.fs.FileExists(app.DatFileName)) {
    const String shipped = app.process.ShippedFolder();
    const String dat = shipped + ExtractFileName(app.DatFileName, app.style);
    if (!shipped.empty() && app.fs.FileExists(dat)) app.DatFileName = dat;
  }
  return true;
}

}  // namespace

bool VersionRequested(App& app) {
  if (app.style != PathStyle::kPosix) return false;
  for (const String& arg : app.process.Arguments())
    if (arg == u"--version") return true;
  return false;
}

bool CheckParameters(App& app) {
  const String opt(1, app.OptionChar());
  const String opt_r = opt + u"R", opt_c = opt + u"C";
  PosixExtras extras;
  const TParamClass params = ReadCommandLine(app, &extras);
  String& nameless = extras.nameless;

  for (int index = 1; index <= params.ParameterCount(); ++index) {
    const String p = params.GetParameter(index);
    if (p == opt + u"?" || p == opt + u"H") {
      ShowHelp(app, false);
      return false;
    } else if (p == opt_r) {
      app.RestoreMode = true;
    } else if (p == opt + u"V") {
      app.WithSubfolders = true;
    } else if (p == opt + u"N") {
      app.PreviewMode = true;
    } else if (p == opt + u"D") {
      app.RenameFolders = true;
    } else if (p == opt + u"T") {
      // Transliterating needs the allowed characters: it implies /C.
      app.Transliterate = app.UseDatFile = true;
    } else if (p == opt + u"A") {
      app.AllEmoji = true;
    } else if (p.substr(0, 2) == opt_c) {
      app.UseDatFile = true;
      const String value = OptionValue(p);
      if (!value.empty()) {
        app.DatFileName = value;
        app.DatFileGiven = true;
      }
    } else if (p.substr(0, 2) == opt + u"E") {
      const String value = OptionValue(p);
      if (!value.empty()) app.LogFileName = value;
      // "-e" alone would quietly run with the default log.
      if (value.empty() && app.style == PathStyle::kPosix && nameless.empty()) nameless = p;
    } else {
      Refuse(app, Format(u"Der Parameter \"%s\" existiert nicht!", {p}));
      return false;
    }
  }

  if (!nameless.empty()) {
    Refuse(app, Format(u"Beim Parameter \"%s\" fehlt der Dateiname!", {nameless}));
    return false;
  }

  if (app.RestoreMode && (params.DateienCount() > 0 || app.UseDatFile)) {
    Refuse(app, Format(u"Wenn %s gesetzt ist, darf keine Datei oder %s angegeben werden!",
                       {opt_r, opt_c}));
    return false;
  }

  if (app.RestoreMode && app.PreviewMode) {
    Refuse(app,
           Format(u"Wenn %s gesetzt ist, darf %s nicht angegeben werden!", {opt_r, opt + u"N"}));
    return false;
  }

  if (!app.RestoreMode && DatFileWanted(app) && !app.fs.FileExists(app.DatFileName)) {
    if (!app.con.CanAsk()) {
      // Nobody can answer: say how to get the file instead of asking.
      app.NoteStatus(RunStatus::kFailed);
      app.con.Beep();
      ConWriteLn(app.con,
                 Format(u"Die Datendatei \"%s\" existiert nicht! Zum Erstellen \"%s -c\" einmal "
                        u"in einem Terminal aufrufen und mit J bestätigen.",
                        {app.DatFileName, ExtractFileName(app.ProgramPath, app.style)}));
      return false;
    }
    char16_t answer;
    {
      AtTerminal terminal(app.con);
      app.con.Beep();
      ConWrite(app.con,
               Format(u"Die Datendatei \"%s\" existiert nicht! Soll sie erstellt werden, (J/N)? ",
                      {app.DatFileName}));
      answer = AskChoice(app.con, u"jn", u'j', kKeyEsc);
      ConWriteLn(app.con, u"");
    }
    if (answer != u'J') {
      app.NoteStatus(RunStatus::kStopped);
      ConWriteLn(app.con, u"Es wurde durch den Benutzer abgebrochen!");
      return false;
    }
    std::string error;
    if (!WriteDefaultDatFile(app.fs, app.DatFileName, &error)) {
      app.NoteStatus(RunStatus::kFailed);
      app.con.Beep();
      ConWriteLn(app.con, Format(u"Die Datendatei \"%s\" konnte nicht erstellt werden%s!",
                                 {app.DatFileName, app.FailureReason()}));
      return false;
    }
  }

  // One run per log at a time. A journal left by a killed run is completed
  // into the log before anything else looks at the log.
  if (!LockTheLog(app) || !RecoverJournal(app)) return false;

  if (extras.history) {
    ShowHistory(app);
    return false;
  }
  if (extras.run > 0) app.LogFileName = LogOfRun(app, extras.run);

  if (app.RestoreMode && !app.fs.FileExists(app.LogFileName)) {
    app.NoteStatus(RunStatus::kFailed);
    app.con.Beep();
    ConWriteLn(app.con, Format(u"Die Logdatei \"%s\" existiert nicht!", {app.LogFileName}));
    return false;
  }

  if (params.DateienCount() >= 1) {
    const String given = params.GetDateien(1);
    if (!app.fs.ExpandFileName(given, &app.InFile)) app.InFile = given;
  }

  if (params.DateienCount() >= 2) {
    // On POSIX, several in-files are mostly a mask the shell expanded.
    Refuse(app, u"Es darf nur eine Indatei oder Wildcards angegeben werden!",
           Format(u"Bitte die Maske in Anführungszeichen setzen, z. B. %s '*.txt'",
                  {ExtractFileName(app.ProgramPath, app.style)}));
    return false;
  }

  if (!DriveReady(app.fs, app.InFile)) {
    app.NoteStatus(RunStatus::kRefused);
    app.con.Beep();
    ConWriteLn(app.con, Format(u"Das Laufwerk %s ist nicht betriebsbereit!",
                               {AnsiUpperCase(ExtractFileDrive(app.InFile, app.style))}));
    return false;
  }

  const String folder = ExtractFilePath(app.InFile, app.style);
  if (!folder.empty() && !app.fs.DirectoryExists(folder)) {
    app.NoteStatus(RunStatus::kRefused);
    app.con.Beep();
    const String reason = app.FailureReason();
    ConWriteLn(app.con, Format(u"Der Ordner \"%s\" existiert nicht%s!",
                               {folder, reason == u" (nicht gefunden)" ? String() : reason}));
    return false;
  }

  if (app.fs.DirectoryExists(app.InFile))
    app.InFile = IncludeTrailingPathDelimiter(app.InFile, app.style);

  // A given name that an existing file has is that file, however much of it
  // reads as a mask: "Foto [1].jpg" is not "Foto 1.jpg".
  app.LiteralName = !app.RestoreMode && params.DateienCount() == 1 && app.fs.FileExists(app.InFile);

  // On POSIX a plain name that no file has is a typo, not a mask: without
  // the walk through subfolders nothing could ever match it.
  const String name = ExtractFileName(app.InFile, app.style);
  if (app.style == PathStyle::kPosix && !app.RestoreMode && !app.WithSubfolders && !name.empty() &&
      name.find_first_of(u"*?[") == String::npos && !app.LiteralName) {
    app.NoteStatus(RunStatus::kRefused);
    app.con.Beep();
    ConWriteLn(app.con, Format(u"Die Datei \"%s\" existiert nicht!", {app.InFile}));
    return false;
  }

  if (name.empty() && !app.RestoreMode) {
    if (app.InFile.empty())
      app.InFile = IncludeTrailingPathDelimiter(app.fs.CurrentDir(), app.style);
    app.InFile += u"*.*";
  }
  return true;
}

}  // namespace fnclean
