// Writes what the option table says outside the program: the syntax lines of
// the README, the synopsis of the manual page and the bash, zsh and fish
// completions.
//   fnclean_option_texts readme|man|bash|zsh|fish   the text on stdout
//   fnclean_option_texts --check SOURCE_DIR         README.md and docs/fnclean.1
//                                                   agree with the table
//   fnclean_option_texts --update SOURCE_DIR        make them agree
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "app/cli/options.h"
#include "app/naming/target.h"
#include "support/latin.h"
#include "support/strings.h"

namespace fnclean {
namespace {

std::string Upper(std::string text) {
  for (char& c : text)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return text;
}

// `text` with a backslash before each `special`.
std::string Escaped(std::string_view text, char special) {
  std::string out;
  for (const char c : text) {
    if (c == special) out += '\\';
    out += c;
  }
  return out;
}

bool TakesValue(const Option& option) { return option.takes != Takes::kNothing; }

// The options of a platform's command line in the order of the syntax lines.
std::vector<const Option*> OptionsOf(PathStyle style) {
  std::vector<const Option*> options;
  for (const Option& option : OptionTable())
    if (KnownOn(option, style)) options.push_back(&option);
  return options;
}

// Whether the main syntax line lists it: every option of a cleaning run, and
// the help where the help's own syntax line has it.
bool InMainLine(const Option& option) {
  return option.syntax == Syntax::kOption ||
         (option.syntax == Syntax::kAlone && option.help_syntax != kInNoHelpSyntax);
}

// --- README ---------------------------------------------------------------

std::string ReadmeLine(PathStyle style) {
  const bool posix = style == PathStyle::kPosix;
  std::string operand = posix ? "INFILE" : "Indatei";
  std::string items;
  for (const Option* option : OptionsOf(style)) {
    if (!InMainLine(*option) && option->syntax != Syntax::kOperand) continue;
    // Windows names values in German as its help does; the POSIX line as
    // the manual page, in capitals.
    const String value_name =
        posix ? U16(Upper(U8(option->doc_value_name))) : String(option->value_name);
    std::string spelling = U8(SyntaxSpelling(*option, style, value_name));
    if (option->syntax == Syntax::kOperand) {
      if (posix && option->takes == Takes::kRun) spelling += " [" + U8(value_name) + "]";
      operand += "|" + spelling;
    } else {
      items += " [" + spelling + "]";
    }
  }
  return "fnclean " + (posix ? operand : "[" + operand + "]") + items;
}

// --- manual page -------------------------------------------------------------

std::string Roff(std::string_view text) { return Escaped(text, '-'); }

// "-x" for each short letter of a POSIX option.
std::vector<std::string> ShortSpellings(const Option& option) {
  std::vector<std::string> spellings;
  if (!option.posix_letters.empty()) {
    for (const char16_t letter : option.posix_letters) spellings.push_back("-" + U8({&letter, 1}));
    return spellings;
  }
  for (const char16_t letter : LettersOn(option, PathStyle::kPosix)) {
    const char16_t posix = PosixLetter(letter);
    spellings.push_back("-" + U8({&posix, 1}));
  }
  return spellings;
}

// An option in the synopsis, the GNU way: "-c[=datfile]", "-e logfile",
// "--legacy=codepage".
std::string ManItem(const Option& option) {
  const std::vector<std::string> shorts = ShortSpellings(option);
  const std::string value = U8(option.doc_value_name);
  if (shorts.empty()) {
    const std::string name = Roff(U8(option.long_form));
    if (option.value == Value::kOptional) return ".RB [ " + name + " [ =\\fI" + value + "\\fP ]]\n";
    if (option.value == Value::kNeeded) return ".RB [ " + name + "=\\fI" + value + "\\fP ]\n";
    return ".RB [ " + name + " ]\n";
  }
  std::string names;
  for (const std::string& name : shorts) names += (names.empty() ? "" : " | ") + Roff(name);
  if (option.value == Value::kOptional) return ".RB [ " + names + " [ =\\fI" + value + "\\fP ]]\n";
  if (option.value == Value::kNeeded) return ".RB [ " + names + "\n.IR " + value + " ]\n";
  return ".RB [ " + names + " ]\n";
}

std::string ManSynopsis() {
  std::string out = ".B fnclean\n";
  std::string alone;
  for (const Option* option : OptionsOf(PathStyle::kPosix)) {
    if (option->syntax == Syntax::kOperand) {
      out += ".RI { infile | \\fB" + Roff(ShortSpellings(*option).front()) + "\\fP";
      if (option->takes == Takes::kRun) out += " \" [\" " + U8(option->doc_value_name) + " ]";
      out += "}\n";
      continue;
    }
    if (InMainLine(*option)) out += ManItem(*option);
    if (option->syntax != Syntax::kAlone) continue;
    // A command line of its own: every spelling, then the options it takes.
    std::vector<std::string> names = ShortSpellings(*option);
    names.push_back(U8(option->long_form));
    alone += ".br\n.B fnclean\n";
    if (names.size() == 1) {
      alone += ".B " + Roff(names.front()) + "\n";
    } else {
      alone += ".BR";
      for (size_t i = 0; i < names.size(); ++i) alone += (i > 0 ? " | " : " ") + Roff(names[i]);
      alone += "\n";
    }
    for (const char16_t letter : option->alone_with)
      if (const Option* with = OptionByLetter(letter)) alone += ManItem(*with);
  }
  return out + alone;
}

// --- completions -------------------------------------------------------------

std::string Words(Takes takes) {
  std::string words;
  if (takes == Takes::kTarget) {
    for (const Target target : {Target::kWindows, Target::kOneDrive, Target::kMac, Target::kLinux})
      words += (words.empty() ? "" : " ") + U8(TargetName(target));
  } else if (takes == Takes::kRun) {
    // The log and the nine runs of its history.
    for (int run = 0; run <= 9; ++run) words += (words.empty() ? "" : " ") + std::to_string(run);
  } else if (takes == Takes::kLanguage) {
    words = U8(LatinLanguages());
  }
  return words;
}

// Every spelling of an option a POSIX user types alone: "-e", "--log".
std::vector<std::string> Spellings(const Option& option) {
  std::vector<std::string> names = ShortSpellings(option);
  if (!option.long_form.empty()) names.push_back(U8(option.long_form));
  return names;
}

// The shell patterns of a value written into the option's argument:
// "-e:*", "-e=*", "--log=*".
std::vector<std::string> AttachedPatterns(const Option& option) {
  std::vector<std::string> patterns;
  // The run of -r follows only its long form: "-r N", "--restore=N".
  if (option.value != Value::kNone) {
    for (const std::string& name : ShortSpellings(option)) {
      patterns.push_back(name + ":*");
      patterns.push_back(name + "=*");
    }
  }
  if (!option.long_form.empty()) patterns.push_back(U8(option.long_form) + "=*");
  return patterns;
}

std::string Join(const std::vector<std::string>& parts, std::string_view with) {
  std::string out;
  for (const std::string& part : parts) out += (out.empty() ? "" : std::string(with)) + part;
  return out;
}

// Quotes the `?` of "-?" for a shell pattern.
std::string Pattern(std::string_view text) { return Escaped(text, '?'); }

std::string Bash() {
  std::string words, prev_cases, cur_cases;
  for (const Option* option : OptionsOf(PathStyle::kPosix)) {
    for (const std::string& name : Spellings(*option)) words += (words.empty() ? "" : " ") + name;
    if (!TakesValue(*option)) continue;
    // A number or a code page has nothing to offer.
    const std::string offered = Words(option->takes);
    const std::string takes = option->takes == Takes::kFile ? "compgen -f -- \"$value\"; "
                              : offered.empty()             ? ""
                                                : "compgen -W '" + offered + "' -- \"$value\"; ";
    // "-c FILE" takes FILE as the in-file: a file all the same.
    if (option->value != Value::kOptional && option->takes != Takes::kFile)
      prev_cases +=
          "    " + Join(Spellings(*option), "|") + ") value=$cur; " + takes + "return ;;\n";
    cur_cases += "    " + Join(AttachedPatterns(*option), "|") + ") " + takes + "return ;;\n";
  }
  words += " --";
  return "# bash completion for fnclean\n"
         "# Written by fnclean_option_texts from the option table; do not edit.\n"
         "\n"
         "# The names to offer, one per line: the options, their values, files.\n"
         "_fnclean_offer() {\n"
         "  local cur=$1 prev=$2 value\n"
         "  case $prev in\n" +
         prev_cases +
         "  esac\n"
         "  value=${cur#*[:=]}\n"
         "  case $cur in\n" +
         cur_cases + "    -*) compgen -W '" + words +
         "' -- \"$cur\" ;;\n"
         "    *) compgen -f -- \"$cur\" ;;\n"
         "  esac\n"
         "}\n"
         "\n"
         "_fnclean() {\n"
         "  # The words as the user typed them: bash splits \"-c:FILE\" and\n"
         "  # \"--log=FILE\" at \":\" and \"=\".\n"
         "  local line=${COMP_LINE:0:COMP_POINT} cur prev\n"
         "  local -a typed\n"
         "  read -ra typed <<<\"$line\"\n"
         "  if [[ -z $line || $line == *[[:space:]] ]]; then\n"
         "    cur=\n"
         "    prev=${typed[${#typed[@]}-1]}\n"
         "  else\n"
         "    cur=${typed[${#typed[@]}-1]}\n"
         "    prev=${typed[${#typed[@]}-2]:-}\n"
         "  fi\n"
         "  # After \"--\" every word is the folder or mask.\n"
         "  local -a before=(\"${typed[@]:1}\")\n"
         "  [[ -n $cur ]] && unset 'before[${#before[@]}-1]'\n"
         "  local word\n"
         "  for word in \"${before[@]}\"; do\n"
         "    if [[ $word == -- ]]; then\n"
         "      mapfile -t COMPREPLY < <(compgen -f -- \"$cur\")\n"
         "      return\n"
         "    fi\n"
         "  done\n"
         "  local -a offer\n"
         "  mapfile -t offer < <(_fnclean_offer \"$cur\" \"$prev\")\n"
         "  # The part of the word before its last \":\" or \"=\" is not replaced:\n"
         "  # bash completes only what follows it, and the offer keeps no prefix.\n"
         "  local keep=\n"
         "  [[ $cur == *[:=]* ]] && keep=${cur%\"${cur##*[:=]}\"}\n"
         "  local prefix=${cur%\"${cur#*[:=]}\"}\n"
         "  COMPREPLY=()\n"
         "  for word in \"${offer[@]}\"; do\n"
         "    [[ $cur == -*[:=]* ]] && word=$prefix$word\n"
         "    COMPREPLY+=(\"${word#\"$keep\"}\")\n"
         "  done\n"
         "}\n"
         "complete -o filenames -F _fnclean fnclean\n";
}

std::string Zsh() {
  std::string names, descs, prev_cases, cur_cases;
  for (const Option* option : OptionsOf(PathStyle::kPosix)) {
    for (const std::string& name : Spellings(*option)) {
      names += " '" + name + "'";
      descs += " '" + name + " -- " + U8(option->summary) + "'";
    }
    if (!TakesValue(*option)) continue;
    const std::string takes = option->takes == Takes::kFile ? "_files"
                              : Words(option->takes).empty()
                                  ? "_message " + U8(option->doc_value_name)
                                  : "compadd -- " + Words(option->takes);
    if (option->value != Value::kOptional && option->takes != Takes::kFile)
      prev_cases +=
          "    (" + Pattern(Join(Spellings(*option), "|")) + ") " + takes + "; return ;;\n";
    cur_cases += "    (" + Pattern(Join(AttachedPatterns(*option), "|")) +
                 ") compset -P '*[:=]'; " + takes + "; return ;;\n";
  }
  return "#compdef fnclean\n"
         "# zsh completion for fnclean\n"
         "# Written by fnclean_option_texts from the option table; do not edit.\n"
         "\n"
         "_fnclean() {\n"
         "  local cur=${words[CURRENT]} prev=${words[CURRENT-1]}\n"
         "  # After \"--\" every word is the folder or mask.\n"
         "  if (( ${words[(I)--]} > 1 && ${words[(I)--]} < CURRENT )); then\n"
         "    _files\n"
         "    return\n"
         "  fi\n"
         "  case $prev in\n" +
         prev_cases +
         "  esac\n"
         "  case $cur in\n" +
         cur_cases +
         "  esac\n"
         "  if [[ $cur == -* ]]; then\n"
         "    local -a names descs\n"
         "    names=(" +
         names.substr(1) + " '--')\n    descs=(" + descs.substr(1) +
         " '-- -- ends the options')\n"
         "    compadd -l -d descs -- $names\n"
         "    return\n"
         "  fi\n"
         "  _files\n"
         "}\n"
         "\n"
         "_fnclean \"$@\"\n";
}

std::string FishQuote(std::string_view text) {
  std::string out = "'";
  for (const char c : text) {
    if (c == '\'' || c == '\\') out += '\\';
    out += c;
  }
  return out + "'";
}

std::string Fish() {
  std::string out =
      "# fish completion for fnclean\n"
      "# Written by fnclean_option_texts from the option table; do not edit.\n";
  for (const Option* option : OptionsOf(PathStyle::kPosix)) {
    std::string line = "complete -c fnclean";
    for (const std::string& name : ShortSpellings(*option))
      line += " -s " + FishQuote(name.substr(1));
    if (!option->long_form.empty()) line += " -l " + U8(option->long_form.substr(2));
    if (option->takes == Takes::kFile) {
      line += " -r -F";
    } else if (TakesValue(*option)) {
      line += " -x";
      if (!Words(option->takes).empty()) line += " -a " + FishQuote(Words(option->takes));
    }
    out += line + " -d " + FishQuote(U8(option->summary)) + "\n";
  }
  return out;
}

// --- checks ------------------------------------------------------------------

bool ReadFile(const std::string& path, std::string* text) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  std::ostringstream buffer;
  buffer << in.rdbuf();
  *text = buffer.str();
  return true;
}

bool WriteFile(const std::string& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary);
  out << text;
  return static_cast<bool>(out);
}

// Replaces the line of `text` that starts with `start` by `line`; false
// when there is none.
bool PutLine(std::string* text, std::string_view start, const std::string& line) {
  for (size_t at = 0; at < text->size();) {
    const size_t end = std::min(text->find('\n', at), text->size());
    if (std::string_view(*text).substr(at, end - at).starts_with(start)) {
      text->replace(at, end - at, line);
      return true;
    }
    at = end + 1;
  }
  return false;
}

// Replaces the body of the manual page's SYNOPSIS by `synopsis`.
bool PutSynopsis(std::string* page, const std::string& synopsis) {
  const std::string head = ".SH SYNOPSIS\n";
  const size_t begin = page->find(head);
  if (begin == std::string::npos) return false;
  const size_t body = begin + head.size();
  const size_t end = page->find("\n.SH ", body);
  if (end == std::string::npos) return false;
  page->replace(body, end + 1 - body, synopsis);
  return true;
}

// Checks or updates the README and the manual page below `root`.
int CheckDocs(const std::string& root, bool update) {
  struct Doc {
    std::string path;
    std::string text;
    std::string wanted;
  };
  Doc docs[] = {{root + "/README.md", {}, {}}, {root + "/docs/fnclean.1", {}, {}}};
  for (Doc& doc : docs) {
    if (!ReadFile(doc.path, &doc.text)) {
      std::fprintf(stderr, "option_texts: cannot read %s\n", doc.path.c_str());
      return 2;
    }
    doc.wanted = doc.text;
  }
  const bool found =
      PutLine(&docs[0].wanted, "fnclean [Indatei|", ReadmeLine(PathStyle::kWindows)) &&
      PutLine(&docs[0].wanted, "fnclean INFILE|", ReadmeLine(PathStyle::kPosix)) &&
      PutSynopsis(&docs[1].wanted, ManSynopsis());
  if (!found) {
    std::fprintf(stderr, "option_texts: a syntax line or the SYNOPSIS is missing\n");
    return 2;
  }
  int status = 0;
  for (const Doc& doc : docs) {
    if (doc.wanted == doc.text) continue;
    if (update) {
      if (!WriteFile(doc.path, doc.wanted)) return 2;
      std::printf("option_texts: updated %s\n", doc.path.c_str());
      continue;
    }
    std::fprintf(stderr,
                 "option_texts: %s does not match the option table; "
                 "run fnclean_option_texts --update %s\n",
                 doc.path.c_str(), root.c_str());
    status = 1;
  }
  return status;
}

}  // namespace
}  // namespace fnclean

int main(int argc, char** argv) {
  using namespace fnclean;
  const std::string what = argc > 1 ? argv[1] : "";
  if ((what == "--check" || what == "--update") && argc == 3)
    return CheckDocs(argv[2], what == "--update");
  std::string text;
  if (what == "readme")
    text = ReadmeLine(PathStyle::kWindows) + "\n" + ReadmeLine(PathStyle::kPosix) + "\n";
  else if (what == "man")
    text = ManSynopsis();
  else if (what == "bash")
    text = Bash();
  else if (what == "zsh")
    text = Zsh();
  else if (what == "fish")
    text = Fish();
  if (argc != 2 || text.empty()) {
    std::fprintf(stderr, "usage: %s readme|man|bash|zsh|fish | --check|--update SOURCE_DIR\n",
                 argc > 0 ? argv[0] : "fnclean_option_texts");
    return 2;
  }
  std::fputs(text.c_str(), stdout);
  return 0;
}
