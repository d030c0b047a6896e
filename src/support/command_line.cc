#include "support/command_line.h"

namespace fnclean {

namespace {

bool IsBlank(char16_t c) { return c <= u' '; }

// Position just behind the program name.
size_t SkipProgramName(StringView line) {
  size_t i = 0;
  while (i < line.size() && IsBlank(line[i])) ++i;
  if (i < line.size() && line[i] == u'"') {
    size_t close = line.find(u'"', i + 1);
    return close == StringView::npos ? line.size() : close + 1;
  }
  while (i < line.size() && !IsBlank(line[i])) ++i;
  return i;
}

}  // namespace

std::vector<String> SplitWindowsCommandLine(StringView line) {
  std::vector<String> args;
  size_t i = SkipProgramName(line);
  while (i < line.size()) {
    while (i < line.size() && IsBlank(line[i])) ++i;
    if (i == line.size()) break;
    String arg;
    bool quoted = false;
    for (; i < line.size() && (quoted || !IsBlank(line[i])); ++i) {
      if (line[i] == u'"') {
        quoted = !quoted;
      } else {
        arg += line[i];
      }
    }
    if (!arg.empty()) args.push_back(std::move(arg));
  }
  return args;
}

}  // namespace fnclean
