// The usage text, paged by the console window's height.
#include "app/cli/help.h"

#include <algorithm>
#include <vector>

#include "app/cli/options.h"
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

// An option as this platform spells it, with what follows its letter: "/R:"
// or "-r:". POSIX options are lower case.
String Opt(const App& app, StringView letter_and_rest) {
  if (letter_and_rest.empty()) return String();
  return OptionName(app.style, app.OptionChar(), letter_and_rest.front()) +
         String(letter_and_rest.substr(1));
}

// The value's name as the help writes it: POSIX writes a word in capitals.
String HelpValueName(const Option& option, bool posix) {
  String name = Tr(option.value_name);
  if (posix && option.takes != Takes::kFile)
    for (char16_t& c : name)
      if (c >= u'a' && c <= u'z') c = static_cast<char16_t>(c - u'a' + u'A');
  return name;
}

// What the help texts name besides the options.
struct HelpFiles {
  String dat, log, folder;
};

// A help text of the table with its stand-ins filled: "{C}", "{C:}" the
// options, "{dat}", "{log}", "{folder}" the files, "{net}" the folders
// cleaned at once on a network share; every line after the first starts
// below the text's column.
String ExpandHelp(const App& app, StringView text, const HelpFiles& files) {
  String out;
  for (size_t at = 0; at < text.size(); ++at) {
    const char16_t c = text[at];
    if (c == u'\r') continue;
    if (c == u'\n') {
      out += u"\r\n" + String(15, u' ');
      continue;
    }
    const size_t close = c == u'{' ? text.find(u'}', at) : StringView::npos;
    if (close == StringView::npos) {
      out += c;
      continue;
    }
    const StringView token = text.substr(at + 1, close - at - 1);
    if (token == u"dat")
      out += files.dat;
    else if (token == u"log")
      out += files.log;
    else if (token == u"folder")
      out += files.folder;
    else if (token == u"net")
      out += IntToStr(kNetworkJobs);
    else
      out += Opt(app, token);
    at = close;
  }
  return out;
}

// One entry of the help: the option, the value of a word, "=" in column 13,
// the text.
String HelpEntry(const App& app, const Option& option, const HelpFiles& files) {
  const bool posix = app.style == PathStyle::kPosix;
  String head;
  for (const char16_t letter : LettersOn(option, app.style)) {
    if (!head.empty()) head += Tr(u" oder ");
    head += Opt(app, StringView(&letter, 1));
  }
  if (head.empty()) head = option.long_form;
  if (option.value != Value::kNone && option.takes != Takes::kFile && option.value_in_help)
    head += (posix ? u" " : u":") + HelpValueName(option, posix);
  if (head.size() < 12) head.resize(12, u' ');
  const StringView text = posix && !option.posix_help.empty() ? option.posix_help : option.help;
  return head + u"=  " + ExpandHelp(app, Tr(text), files);
}

}  // namespace

String HelpSyntax(const App& app) {
  const bool posix = app.style == PathStyle::kPosix;
  const unsigned listed = posix ? kInPosixHelpSyntax : kInWindowsHelpSyntax;
  String operand = Tr(u"Indatei");
  std::vector<String> items;
  for (const Option& option : OptionTable()) {
    if ((option.help_syntax & listed) == 0 || !KnownOn(option, app.style)) continue;
    Option shown = option;
    if (!option.value_in_help) shown.value = Value::kNone;
    const String spelling = SyntaxSpelling(shown, app.style, HelpValueName(option, posix));
    if (option.syntax == Syntax::kOperand)
      operand += u"|" + spelling;
    else
      items.push_back(u"[" + spelling + u"]");
  }
  // A POSIX cleaning run names its in-file.
  if (!posix) operand = u"[" + operand + u"]";
  // The lines break where they would pass 80 columns with the program's
  // usual name, so that a renamed copy shows the same lines.
  const String ProgramName = ExtractFileName(app.ProgramPath, app.style);
  const StringView usual = posix ? StringView(u"fnclean") : StringView(u"fnclean.exe");
  String syntax = Tr(u"Syntax:") + u" " + ProgramName + u" " + operand;
  size_t column = 9 + usual.size() + operand.size();
  for (const String& item : items) {
    if (column + 1 + item.size() > 80) {
      syntax += u"\r\n" + String(ProgramName.size() + 9, u' ') + item;
      column = 9 + usual.size() + item.size();
    } else {
      syntax += u" " + item;
      column += 1 + item.size();
    }
  }
  return syntax;
}

void ShowHelp(App& app, bool Beep) {
  const InVoice answer(app.progress, Voice::kAnswer);
  HelpPager pager(app.con);
  if (Beep) app.con.Beep();

  const bool posix = app.style == PathStyle::kPosix;
  const String ProgramName = ExtractFileName(app.ProgramPath, app.style);
  const HelpFiles files = {ExtractFileName(app.opt.DatFileName, app.style),
                           ExtractFileName(app.opt.LogFileName, app.style),
                           // POSIX keeps them in the user's folders (or beside a portable copy).
                           posix ? Tr(u"Benutzerordner") : Tr(u"Programmordner")};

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
  std::vector<const Option*> entries;
  for (const Option& option : OptionTable())
    if (option.help_place > 0 && KnownOn(option, app.style)) entries.push_back(&option);
  std::stable_sort(entries.begin(), entries.end(),
                   [](const Option* a, const Option* b) { return a->help_place < b->help_place; });
  for (const Option* option : entries) pager.HelpLine(HelpEntry(app, *option, files));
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
             {u"-e", u"-e", Opt(app, u"E:"), u"-c", Opt(app, u"C:"), u"-c"}));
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
