// The legacy code pages that the bytes of old names are read in, and how a
// name's bytes that are not UTF-8 become text through one.
#pragma once

#include <string_view>

#include "support/strings.h"

namespace fnclean {

/// One code page of the system's converter (Windows-1252, KOI8-R,
/// Shift_JIS, ...). Safe for several threads.
class CodePage {
 public:
  virtual ~CodePage() = default;

  /// Appends to `out` the text of `bytes` read in this code page, up to a
  /// sequence at their end that is not complete; a byte (or a sequence) the
  /// code page cannot map is left out. Returns how many bytes were read: all
  /// but such an incomplete end.
  virtual size_t Decode(std::string_view bytes, String* out) const = 0;
};

/// The code page a name's bytes that are not UTF-8 are read in unless the
/// command line names another.
inline constexpr StringView kDefaultLegacyCodePage = u"CP1252";

/// True when `name` holds a byte that is not UTF-8: a U+DC80..U+DCFF that
/// does not follow a high surrogate.
bool HoldsLegacyBytes(StringView name);

/// `name` with its bytes that are not UTF-8 read in `code_page` (what it
/// cannot map left out), into `out`. Each run of characters beyond ASCII that
/// holds such a byte is read whole in the code page: among old bytes some
/// happen to form UTF-8 (the Big5 bytes EA A3 81 F6 start with a valid
/// "\uA8C1"). A sequence left incomplete there goes on in what follows, as
/// the trail bytes of Shift_JIS, GBK and Big5 may be ASCII. All else
/// stays as it is. A NUL or "/" the code page makes goes too: no name holds
/// either.
void DecodeLegacyBytes(StringView name, const CodePage& code_page, String* out);

}  // namespace fnclean
