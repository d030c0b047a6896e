#include "app/cli/parse_command_line.h"

#include "app/cli/options.h"
#include "support/parameter.h"
#include "system/messages.h"

namespace fnclean {
namespace {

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
const Option* FindOption(const CommandLineSetting& setting, const String& item) {
  for (const Option& option : OptionTable()) {
    if (option.apply == nullptr || !KnownOn(option, setting.style)) continue;
    if (IsLongItem(option, item, setting.style)) return &option;
    for (const char16_t letter : LettersOn(option, setting.style)) {
      const String key = OptionName(setting, letter);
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

// The run of the history that "--restore=N", "-r N" or "--restore N" asks to
// undo; -1 when `arg` names none.
int RestoreRun(StringView arg, StringView next, bool* takes_next) {
  *takes_next = false;
  if (arg.starts_with(u"--restore=")) return TwoDigitNumber(arg.substr(10));
  if (!IsShortSpelling(arg, u'R') && arg != u"--restore") return -1;
  *takes_next = TwoDigitNumber(next) >= 0;
  return TwoDigitNumber(next);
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
TParamClass ReadCommandLine(const std::vector<String>& args, PathStyle style, char16_t option_char,
                            PosixExtras* extras) {
  if (style == PathStyle::kWindows)
    return TParamClass(SplitParams(args), TCharSet{option_char}, true);
  return TParamClass::WholeArguments(PosixItems(args, extras), option_char);
}

// On POSIX, the lower-case option that an unknown item in upper case ("-C",
// "-E:x.log") most likely meant; empty for none.
String CaseHint(const CommandLineSetting& setting, const String& item) {
  if (setting.style != PathStyle::kPosix || item.size() < 2 || PosixLetter(item[1]) == item[1])
    return String();
  // Elsewhere "-R" walks the subfolders.
  if (item[1] == u'R')
    return Tr(
        u"Meinten Sie -r (Rücksetzen) oder -v (Unterordner)? Kurze Optionen werden klein "
        u"geschrieben.");
  for (const Option& option : OptionTable()) {
    if (LettersOn(option, setting.style).find(item[1]) != StringView::npos)
      return Format(Tr(u"Meinten Sie %s? Kurze Optionen werden klein geschrieben."),
                    {OptionName(setting, item[1])});
  }
  return String();
}

// Sets the options one by one in the order given. Stops at the help and at
// the first unknown option, which it refuses.
bool ApplyOptions(Reading& reading, const TParamClass& params, String* nameless) {
  const CommandLineSetting& setting = reading.setting;
  for (int index = 1; index <= params.ParameterCount(); ++index) {
    const String item = params.GetParameter(index);
    const Option* option = FindOption(setting, item);
    if (option == nullptr)
      return Refuse(reading, Format(Tr(u"Der Parameter \"%s\" existiert nicht!"), {item}),
                    CaseHint(setting, item));
    const String value =
        option->value == Value::kNone ? String() : OptionValue(*option, item, setting.style);
    // "-e" alone would quietly run with the default log.
    const bool needs_file = option->value == Value::kNeeded && setting.style == PathStyle::kPosix;
    if (needs_file && value.empty() && nameless->empty()) *nameless = item;
    if (!option->apply(reading, value)) return false;
  }
  return true;
}

// Refuses an option without its file name, then options that exclude each
// other.
bool OptionsFit(Reading& reading, const TParamClass& params, StringView nameless) {
  const Options& opt = reading.line.opt;
  const String opt_r = OptionName(reading.setting, u'R'), opt_c = OptionName(reading.setting, u'C');
  if (!nameless.empty())
    return Refuse(reading, Format(Tr(u"Beim Parameter \"%s\" fehlt der Dateiname!"), {nameless}));
  if (opt.RestoreMode && (params.DateienCount() > 0 || opt.UseDatFile))
    return Refuse(reading,
                  Format(Tr(u"Wenn %s gesetzt ist, darf keine Datei oder %s angegeben werden!"),
                         {opt_r, opt_c}));
  if (opt.RestoreMode && opt.PreviewMode)
    return Refuse(reading, Format(Tr(u"Wenn %s gesetzt ist, darf %s nicht angegeben werden!"),
                                  {opt_r, OptionName(reading.setting, u'N')}));
  return true;
}

// Under a target the bytes of a POSIX name that are not UTF-8 are read in a
// code page of old names: Windows-1252 unless --legacy names another.
bool LegacyReady(Reading& reading) {
  Options& opt = reading.line.opt;
  const CommandLineSetting& setting = reading.setting;
  if (opt.NameTarget == Target::kNone) {
    if (opt.LegacyName.empty()) return true;
    return Refuse(reading, Format(Tr(u"Wenn --legacy gesetzt ist, muss auch %s angegeben werden!"),
                                  {OptionName(setting, u'Z')}));
  }
  if (setting.style == PathStyle::kPosix && opt.Legacy == nullptr && setting.open_code_page)
    opt.Legacy = setting.open_code_page(kDefaultLegacyCodePage);
  return true;
}

// A POSIX cleaning run names its folder or mask: a bare command would rename
// in whatever folder the shell stands in.
bool OperandGiven(Reading& reading, const TParamClass& params) {
  if (reading.setting.style != PathStyle::kPosix || reading.line.opt.RestoreMode ||
      reading.line.history || params.DateienCount() > 0)
    return true;
  return Refuse(reading, reading.setting.syntax);
}

}  // namespace

int TwoDigitNumber(StringView text) {
  if (text.empty() || text.size() > 2) return -1;
  int n = 0;
  for (const char16_t c : text) {
    if (c < u'0' || c > u'9') return -1;
    n = n * 10 + (c - u'0');
  }
  return n;
}

bool Refuse(Reading& reading, StringView reason, StringView posix_hint) {
  reading.line.refusal = RefusalOf(reading.setting, reason, posix_hint);
  return false;
}

String OptionName(const CommandLineSetting& setting, char16_t letter) {
  return OptionName(setting.style, setting.option_char, letter);
}

Refusal RefusalOf(const CommandLineSetting& setting, StringView reason, StringView posix_hint) {
  Refusal refusal;
  refusal.lines.emplace_back(reason);
  if (setting.style == PathStyle::kWindows) {
    refusal.help_first = true;
    return refusal;
  }
  if (!posix_hint.empty()) refusal.lines.emplace_back(posix_hint);
  refusal.lines.push_back(Format(Tr(u"Hilfe: %s -h"), {setting.program_name}));
  return refusal;
}

bool VersionRequested(const std::vector<String>& args, PathStyle style) {
  if (style != PathStyle::kPosix) return false;
  for (const String& arg : args)
    if (arg == u"--version" || arg == u"-V") return true;
  return false;
}

bool QuietRequested(const std::vector<String>& args, PathStyle style, char16_t option_char) {
  if (style != PathStyle::kPosix) {
    PosixExtras none;
    const TParamClass params = ReadCommandLine(args, style, option_char, &none);
    const String quiet{option_char, u'Q'};
    for (int index = 1; index <= params.ParameterCount(); ++index)
      if (params.GetParameter(index) == quiet) return true;
    return false;
  }
  for (const String& arg : args)
    if (arg == u"-q" || arg == u"--quiet") return true;
  return false;
}

bool ReportToOutputRequested(const std::vector<String>& args, PathStyle style) {
  if (style != PathStyle::kPosix) return false;
  for (const String& arg : args) {
    if (arg == u"--") break;
    if (arg == u"--json") return true;
  }
  return false;
}

// The steps in the order their refusals take precedence.
CommandLine ParseCommandLine(const std::vector<String>& args, const CommandLineSetting& setting) {
  CommandLine line;
  line.opt = setting.defaults;
  PosixExtras extras;
  const TParamClass params = ReadCommandLine(args, setting.style, setting.option_char, &extras);
  line.opt.CheckMode = extras.check;
  line.history = extras.history;
  line.run = extras.run;
  for (int index = 1; index <= params.DateienCount(); ++index)
    line.in_files.push_back(params.GetDateien(index));
  Reading reading{line, setting};
  if (ApplyOptions(reading, params, &extras.nameless) &&
      OptionsFit(reading, params, extras.nameless) && LegacyReady(reading))
    OperandGiven(reading, params);
  return line;
}

}  // namespace fnclean
