// The usage text, paged by the console window's height.
#include <vector>

#include "app/cli/driver.h"
#include "support/paths.h"
#include "support/strings.h"
#include "system/konsole.h"
#include "system/messages.h"

namespace fnclean {
namespace {

/// Writes the help texts one by one and waits for a key before a text that
/// would fill the window. A text is never split across a pause.
class HelpPager {
 public:
  explicit HelpPager(Console& con) : con_(con) {}

  void HelpLine(StringView Text) {
    const int k = CountLineEnds(Text);
    LineCount += k + 1;
    if (!con_.NoScreen() && LineCount >= con_.WindowHeight() - 2) {
      ConWrite(con_, Tr(u"Taste drücken zum Fortsetzen..."));
      con_.ReadKey();
      ConWrite(con_, u"\r\n");
      LineCount = k + 1;
    }
    ConWriteLn(con_, Text);
  }

 private:
  // Only CR LF pairs count; a lone CR or LF does not start a line here.
  static int CountLineEnds(StringView text) {
    int count = 0;
    for (size_t at = text.find(u"\r\n"); at != StringView::npos; at = text.find(u"\r\n", at + 2))
      ++count;
    return count;
  }

  Console& con_;
  // The banner stands above the help.
  int LineCount = 4;
};

struct Example {
  StringView windows_mask;
  StringView posix_mask;            // quoted for the shell
  std::vector<StringView> options;  // without the option character
};

// An option as this platform spells it: "/R:" or "-r:". POSIX options are
// lower case.
String Opt(const App& app, StringView letter_and_rest) {
  String option = app.OptionChar() + String(letter_and_rest);
  if (app.style == PathStyle::kPosix && option[1] >= u'A' && option[1] <= u'Z')
    option[1] = static_cast<char16_t>(option[1] - u'A' + u'a');
  return option;
}

}  // namespace

String HelpSyntax(const App& app) {
  const String ProgramName = ExtractFileName(app.ProgramPath, app.style);
  const String indent(ProgramName.size() + 9, u' ');
  if (app.style != PathStyle::kPosix) {
    // The switches of the preview and of the folders have entries of their
    // own below; the help goes on a line of its own, so that no line passes
    // 80 columns.
    return Format(
        Tr(u"Syntax: %s [Indatei|%s] [%s[:Datendatei]] [%s:Logdatei] [%s] [%s]\r\n%s[%s|%s]"),
        {ProgramName, Opt(app, u"R"), Opt(app, u"C"), Opt(app, u"E"), Opt(app, u"V"),
         Opt(app, u"Q"), indent, Opt(app, u"?"), Opt(app, u"H")});
  }
  // A cleaning run names its in-file; every switch is listed.
  return Format(Tr(u"Syntax: %s Indatei|-r [-c[:Datendatei]] [-e:Logdatei] [-v] [-d] [-n] [-t]\r\n"
                   u"%s[-a] [-z ZIEL] [-q] [-?|-h]"),
                {ProgramName, indent});
}

void ShowHelp(App& app, bool Beep) {
  const InVoice answer(app.progress, Voice::kAnswer);
  HelpPager pager(app.con);
  if (Beep) app.con.Beep();

  const bool posix = app.style == PathStyle::kPosix;
  const String R = Opt(app, u"R"), C = Opt(app, u"C"), E = Opt(app, u"E"), V = Opt(app, u"V");
  const String N = Opt(app, u"N"), D = Opt(app, u"D"), T = Opt(app, u"T"), A = Opt(app, u"A");
  const String Ask = Opt(app, u"?"), H = Opt(app, u"H"), CColon = Opt(app, u"C:"),
               EColon = Opt(app, u"E:");
  const String ProgramName = ExtractFileName(app.ProgramPath, app.style);
  const String DatName = ExtractFileName(app.DatFileName, app.style);
  const String LogName = ExtractFileName(app.LogFileName, app.style);
  // POSIX keeps them in the user's folders (or beside a portable copy).
  const String Folder = posix ? Tr(u"Benutzerordner") : Tr(u"Programmordner");

  pager.HelpLine(
      Tr(u"Dieses Programm entfernt Surrogate- und unerwünschte Zeichen aus Dateinamen."));
  pager.HelpLine(u"");
  pager.HelpLine(HelpSyntax(app));
  pager.HelpLine(u"");
  if (posix)
    pager.HelpLine(
        Tr(u"Indatei     =  Zu verändernder Dateiname oder Wildcards (*?), oder ein Ordner\r\n"
           u"               für alle seine Dateien; \".\" ist der aktuelle Ordner."));
  else
    pager.HelpLine(
        Tr(u"Indatei     =  Zu verändernder Dateiname oder Wildcards (*?).\r\n"
           u"               Standardmäßig wird *.* angenommen."));
  pager.HelpLine(Format(
      Tr(u"%s          =  Entfernt alle Zeichen, welche nicht in der angegebenen Datendatei\r\n"
         u"               im Bereich \"AllowedChars=\" angegeben sind.\r\n"
         u"               Standardmäßig wird die Datendatei \"%s\" im\r\n"
         u"               %s geladen.\r\n"
         u"               Mit %s kann eine andere Datei angegeben werden."),
      {C, DatName, Folder, CColon}));
  pager.HelpLine(Format(
      Tr(u"%s          =  In diese Logdatei werden alle umbenannten Dateinamen gespeichert.\r\n"
         u"               Standardmäßig wird die Logdatei \"%s\"\r\n"
         u"               im %s angelegt.\r\n"
         u"               Mit %s kann eine andere Datei angegeben werden."),
      {E, LogName, Folder, EColon}));
  pager.HelpLine(
      Format(Tr(u"%s          =  Setzt den letzten Ersetzungsdurchgang zurück aus der Datei\r\n"
                u"               \"%s\" im %s. Mit %s kann eine\r\n"
                u"               andere Datei angegeben werden."),
             {R, LogName, Folder, EColon}));
  pager.HelpLine(Format(Tr(u"%s          =  Es werden auch Unterordner durchsucht."), {V}));
  pager.HelpLine(Format(Tr(u"%s          =  Zeigt nur, was umbenannt würde; ändert nichts."), {N}));
  pager.HelpLine(
      Format(Tr(u"%s          =  Bereinigt auch Ordnernamen (ganzer Name, ohne Endung)."), {D}));
  pager.HelpLine(Format(
      Tr(u"%s          =  Wie %s, aber ersetzt z. B. é durch e statt es zu entfernen."), {T, C}));
  pager.HelpLine(
      Format(Tr(u"%s          =  Entfernt alle Emoji, auch die innerhalb der BMP."), {A}));
  pager.HelpLine(posix ? Tr(u"-z ZIEL     =  Namen gültig auf windows/onedrive/mac/linux "
                            u"(--target=, --check).")
                       : Tr(u"/Z:Ziel     =  Namen, die auch auf windows, onedrive, mac oder "
                            u"linux gelten."));
  if (posix)
    pager.HelpLine(
        Tr(u"-q          =  Still: zeigt nur Ablehnungen und Fehler, auf der Fehlerausgabe\r\n"
           u"               (für cron und Skripte)."));
  else
    pager.HelpLine(
        Tr(u"/Q          =  Still: zeigt nur Ablehnungen und Fehler, wartet auf keine Taste."));
  pager.HelpLine(posix ? Tr(u"-j N        =  Bereinigt bis zu N Ordner gleichzeitig, 1 bis 64 "
                            u"(--jobs=N);\r\n"
                            u"               Standard: 1, auf Netzlaufwerken 8.")
                       : Tr(u"/J:N        =  Bereinigt bis zu N Ordner gleichzeitig, 1 bis 64;\r\n"
                            u"               Standard: 1, auf Netzlaufwerken 8."));
  pager.HelpLine(Format(Tr(u"%s oder %s  =  Zeigt diese Hilfe."), {Ask, H}));
  pager.HelpLine(u"");

  // The names of the examples are the user's language's too.
  const Example examples[] = {
      {u"*.txt", u"'*.txt'", {}},
      {u"a:\\Test\\*.txt", u"'/mnt/a/Test/*.txt'", {u"C", u"V"}},
      {TrLater(u"d:\\Musik\\*.mp3"),
       TrLater(u"'/data/Musik/*.mp3'"),
       {TrLater(u"E:Ersetzungen.log"), u"V"}},
      {TrLater(u"h:\\Lieder\\*.*"),
       TrLater(u"'/home/h/Lieder/*'"),
       {TrLater(u"C:Erlaubt.dat"), TrLater(u"E:Umbenannt.txt")}},
      {u"", u"", {u"R", TrLater(u"E:Umbenannt.txt")}},
  };
  int n = 0;
  for (const Example& example : examples) {
    String line = Tr(u"Beispiel") + IntToStr(++n) + u": " + ProgramName;
    const String mask = Tr(posix ? example.posix_mask : example.windows_mask);
    if (!mask.empty()) line += u" " + String(mask);
    for (StringView option : example.options) line += u" " + Opt(app, Tr(option));
    pager.HelpLine(line);
  }
  pager.HelpLine(u"");
  if (!posix) return;
  pager.HelpLine(
      Format(Tr(u"Auch: %s DATEI, %s=DATEI, --log DATEI, --log=DATEI statt %sLogdatei;\r\n"
                u"      %s=DATEI, --data=DATEI statt %sDatendatei. \"%s DATEI\" nimmt die\r\n"
                u"      Standard-Datendatei und DATEI als Indatei."),
             {u"-e", u"-e", EColon, u"-c", CColon, u"-c"}));
  pager.HelpLine(
      Tr(u"Lange Formen: --help, --restore, --recursive, --dry-run, --dirs, --quiet,\r\n"
         u"      --transliterate, --all-emoji, --target, --check, --data, --log, --history;\r\n"
         u"      -V, --version: nur die Version."));
  pager.HelpLine(
      Tr(u"-r N, --restore=N: setzt den Durchgang N der Logdatei zurück (0 den letzten,\r\n"
         u"      1 den davor, ...); --history zeigt die Durchgänge mit ihren Nummern."));
  pager.HelpLine(
      Tr(u"--legacy=CODEPAGE: mit -z die Codepage für Bytes in Namen, die kein UTF-8 sind\r\n"
         u"      (Standard: cp1252; auch cp1251, cp437, koi8-r, shift_jis, gbk, big5 ...)."));
  pager.HelpLine(
      Format(Tr(u"Masken in Anführungszeichen, sonst erweitert die Shell sie: %s '*.txt'"),
             {ProgramName}));
  pager.HelpLine(u"");
}

}  // namespace fnclean
