#include "support/string_list.h"

namespace fnclean {

StringList SplitLines(StringView text) {
  const size_t nul = text.find(u'\0');
  if (nul != StringView::npos) text = text.substr(0, nul);
  StringList lines;
  size_t start = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] != u'\r' && text[i] != u'\n') continue;
    lines.emplace_back(text.substr(start, i - start));
    if (text[i] == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n') ++i;
    start = i + 1;
  }
  if (start < text.size()) lines.emplace_back(text.substr(start));
  return lines;
}

String JoinLines(const StringList& lines) {
  size_t size = 0;
  for (const String& line : lines) size += line.size() + 2;
  String out;
  out.reserve(size);
  for (const String& line : lines) {
    out += line;
    out += u"\r\n";
  }
  return out;
}

}  // namespace fnclean
