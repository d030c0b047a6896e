// A file of arbitrary bytes through format detection and loading, and the
// loaded text saved again in every format. The lossless formats must load
// back to the same text.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "fakes.h"
#include "support/strings.h"
#include "system/text_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace fnclean;
  const String file = u"C:\\Data\\file.txt";
  FakeFileSystem fs;
  fs.AddFile(file, std::string(reinterpret_cast<const char*>(data), size));

  const uint8_t detected = TextFileFormat(fs, file);
  uint8_t format = 0;
  String text;
  Failure failure;
  if (!LoadTextFile(fs, file, &format, &text, &failure)) std::abort();
  if (format != detected || format == kFormatUnreadable) std::abort();
  // Loaded text is whole lines and stops at the first NUL.
  if (!text.empty() && !text.ends_with(u"\r\n")) std::abort();
  if (text.find(u'\0') != String::npos) std::abort();

  bool has_surrogate = false;
  for (const char16_t c : text) has_surrogate = has_surrogate || IsSurrogate(c);
  const uint8_t formats[] = {kFormatAnsi, kFormatUtf16, kFormatRtf, kFormatUtf8, 9};
  for (const uint8_t saved : formats) {
    if (!SaveTextFile(fs, file, text, saved, &failure)) std::abort();
    String back;
    if (!LoadTextFile(fs, file, &format, &back, &failure)) std::abort();
    // ANSI is lossy; UTF-8 keeps every character but not unpaired surrogates.
    const bool lossless = saved != kFormatAnsi && (saved != kFormatUtf8 || !has_surrogate);
    if (lossless && back != text) std::abort();
  }
  return 0;
}
