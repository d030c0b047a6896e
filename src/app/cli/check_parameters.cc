#include "app/cli/check_parameters.h"

#include "app/cli/driver.h"
#include "app/cli/help.h"
#include "app/cli/options.h"
#include "app/record/log_files.h"
#include "support/paths.h"
#include "system/konsole.h"
#include "system/messages.h"
#include "system/text_file.h"

namespace fnclean {
namespace {

// A run that ends before it starts, with `message` saying why.
void Halt(App& app, RunStatus status, StringView message) {
  app.NoteStatus(status);
  app.con.Beep();
  ConWriteLn(app.con, message);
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

}  // namespace

CommandLineSetting CommandLineSettingOf(App& app) {
  CommandLineSetting setting;
  setting.style = app.style;
  setting.option_char = app.OptionChar();
  setting.program_name = ExtractFileName(app.ProgramPath, app.style);
  setting.syntax = HelpSyntax(app);
  setting.defaults = app.opt;
  Process& process = app.process;
  setting.open_code_page = [&process](StringView name) { return process.OpenCodePage(name); };
  return setting;
}

void ShowRefusal(App& app, const Refusal& refusal) {
  app.NoteStatus(RunStatus::kRefused);
  if (refusal.help_first)
    ShowHelp(app, true);
  else
    app.con.Beep();
  for (const String& line : refusal.lines) ConWriteLn(app.con, line);
}

bool DatFileReady(App& app) {
  if (app.opt.RestoreMode || !DatFileWanted(app) || app.fs.FileExists(app.opt.DatFileName))
    return true;
  if (!app.con.CanAsk()) {
    // Nobody can answer: say how to get the file instead of asking.
    Halt(app, RunStatus::kFailed,
         Format(Tr(u"Die Datendatei \"%s\" existiert nicht! Zum Erstellen \"%s %s\" einmal "
                   u"in einem Terminal aufrufen und mit J bestätigen."),
                {app.opt.DatFileName, ExtractFileName(app.ProgramPath, app.style),
                 OptionName(app.style, app.OptionChar(), u'C')}));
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

bool RestoreLogReady(App& app, int run) {
  if (run > 0) app.opt.LogFileName = LogOfRun(app, run);
  if (app.opt.RestoreMode && !app.fs.FileExists(app.opt.LogFileName)) {
    Halt(app, RunStatus::kFailed,
         Format(Tr(u"Die Logdatei \"%s\" existiert nicht!"), {app.opt.LogFileName}));
    return false;
  }
  return true;
}

bool InFileReady(App& app, const std::vector<String>& in_files, const CommandLineSetting& setting) {
  if (!in_files.empty()) {
    const String& given = in_files[0];
    if (!app.fs.ExpandFileName(given, &app.opt.InFile)) app.opt.InFile = given;
  }
  if (in_files.size() >= 2) {
    // On POSIX, several in-files are mostly a mask the shell expanded.
    ShowRefusal(
        app, RefusalOf(setting, Tr(u"Es darf nur eine Indatei oder Wildcards angegeben werden!"),
                       Format(Tr(u"Bitte die Maske in Anführungszeichen setzen, z. B. %s '*.txt'"),
                              {ExtractFileName(app.ProgramPath, app.style)})));
    return false;
  }
  // An empty argument (POSIX) names no file: taken for none, it would clean
  // the folder the shell stands in.
  if (in_files.size() == 1 && in_files[0].empty()) {
    Halt(app, RunStatus::kRefused, Tr(u"Die Datei \"\" existiert nicht!"));
    return false;
  }
  if (!FolderReachable(app)) return false;
  if (app.fs.DirectoryExists(app.opt.InFile))
    app.opt.InFile = IncludeTrailingPathDelimiter(app.opt.InFile, app.style);

  // A given name that an existing file has is that file, however much of it
  // reads as a mask: "Foto [1].jpg" is not "Foto 1.jpg".
  app.opt.LiteralName =
      !app.opt.RestoreMode && in_files.size() == 1 && app.fs.FileExists(app.opt.InFile);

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
  return true;
}

}  // namespace fnclean
