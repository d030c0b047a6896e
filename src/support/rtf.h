// Rich Text Format: reading a document as plain text and writing plain text
// as a minimal document.
#pragma once

#include <string>
#include <string_view>

#include "support/strings.h"

namespace fnclean {

/// The plain text of an RTF document. Every paragraph end (`\par`, `\line`,
/// `\sect`, `\row`) becomes CR LF, so a final `\par` ends the last line and
/// adds no empty one. `\uN` gives the code unit N (a negative N stands for
/// N + 65536) and skips the `\ucN` fallback characters after it; `\'hh` is
/// decoded in the document's `\ansicpg` (Windows-1252 for any code page this
/// reader does not know). Formatting, tables of fonts, colours and styles,
/// document information, pictures, headers and footers and every `{\* ...}`
/// group are dropped. Missing closing braces at the end are tolerated and
/// whatever follows the brace that closes the document is ignored. False,
/// with a reason in `error` and `text` empty, when the input does not start
/// with "{\rtf" or nests groups deeper than 1000 levels.
bool RtfToText(std::string_view rtf, String* text, std::string* error);

/// A minimal RTF document (Windows-1252, one font) holding `text` split into
/// lines as `SplitLines` does, one paragraph per line, each ending with
/// `\par`. Characters outside printable ASCII are written as `\uN?`, TAB as
/// `\tab`. `RtfToText` gives back `JoinLines(SplitLines(text))`, unpaired
/// surrogates included.
std::string TextToRtf(StringView text);

}  // namespace fnclean
