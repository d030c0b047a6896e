/*
 * Cuts text into lines in one pass and joins them with CR LF, so "a\nb" passed through both
 * becomes "a\r\nb\r\n".
 */
#include "support/string_list.h"

namespace fnclean {

StringList SplitLines(StringView text) {
  // A NUL ends the text.
  StringList lines;
  size_t start = 0, i = 0;
  for (; i < text.size(); ++i) {
    const char16_t c = text[i];
    if (c > u'\r') continue;  // nearly every character: no control at all
    if (c == u'\0') break;
    if (c != u'\r' && c != u'\n') continue;
    lines.emplace_back(text.substr(start, i - start));
    // Steps over the LF of a CR LF pair, which would otherwise add an empty line.
    if (c == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n') ++i;
    start = i + 1;
  }
  if (start < i) lines.emplace_back(text.substr(start, i - start));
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
