// The RTF reader on arbitrary bytes. Whatever text it reads must come back
// unchanged through the writer and the reader.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "support/rtf.h"
#include "support/string_list.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace fnclean;
  const std::string_view rtf(reinterpret_cast<const char*>(data), size);
  String text;
  std::string error;
  if (!RtfToText(rtf, &text, &error)) {
    if (!text.empty() || error.empty()) std::abort();
    return 0;
  }
  String back;
  if (!RtfToText(TextToRtf(text), &back, &error)) std::abort();
  if (back != JoinLines(SplitLines(text))) std::abort();
  return 0;
}
