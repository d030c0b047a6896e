// The files the program reads back, made of arbitrary bytes: the rename log
// split into lines and each line into its two paths, the way the undo reads
// it, and the allowed-characters data file.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "app/record/log_format.h"
#include "datfile/dat_file.h"
#include "fakes.h"
#include "support/string_list.h"
#include "system/text_file.h"

namespace {

// A path taken from a log line is trimmed and holds no separator: no TAB,
// and no "|" either unless its line holds a TAB and is read as POSIX (a
// POSIX name may hold "|", so only a run with a TAB separates there).
bool IsCleanField(fnclean::StringView field, bool tabbed) {
  if (!field.empty() && (field.front() <= 0x20 || field.back() <= 0x20)) return false;
  return field.find_first_of(tabbed ? u"\t" : u"\t|") == fnclean::StringView::npos;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace fnclean;
  const String file = u"C:\\Tools\\fnclean.dat";
  FakeFileSystem fs;
  fs.AddFile(file, std::string(reinterpret_cast<const char*>(data), size));

  String text;
  Failure failure;
  if (!LoadText(fs, file, &text, &failure)) std::abort();
  for (const String& line : SplitLines(text)) {
    String before, after;
    SplitLogLine(line, PathStyle::kPosix, &before, &after);
    const bool tabbed = line.find(u'\t') != String::npos;
    if (!IsCleanField(before, tabbed) || !IsCleanField(after, tabbed)) std::abort();
    SplitLogLine(line, PathStyle::kWindows, &before, &after);
    if (!IsCleanField(before, false) || !IsCleanField(after, false)) std::abort();
  }

  FakeConsole con;
  TDatFile dat;
  if (!dat.Load(fs, con, file) && !dat.Daten().empty()) std::abort();
  return 0;
}
