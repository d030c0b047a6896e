#include "system/text_file.h"

#include <cstdint>
#include <string_view>

#include "support/codec.h"
#include "support/rtf.h"
#include "support/string_list.h"

namespace fnclean {

namespace {

constexpr size_t kMaxNameLength = 259;

constexpr std::string_view kMarkUtf8 = "\xEF\xBB\xBF";
constexpr std::string_view kMarkUtf16Le = "\xFF\xFE";
constexpr std::string_view kMarkUtf16Be = "\xFE\xFF";
constexpr std::string_view kMarkUtf32Le{"\xFF\xFE\0\0", 4};
constexpr std::string_view kMarkUtf32Be{"\0\0\xFE\xFF", 4};

// True when `bytes` hold a byte above 0x7F and are valid UTF-8 throughout.
// Editors save UTF-8 without a mark by default; ANSI text with umlauts is
// almost never valid UTF-8, and ASCII reads the same either way. ANSI bytes
// that happen to form valid UTF-8 ("Ã¤" in cp1252) are read as UTF-8.
bool IsUnmarkedUtf8(std::string_view bytes) {
  for (const char c : bytes)
    if (static_cast<unsigned char>(c) > 0x7F) return IsValidUtf8(bytes);
  return false;
}

// Decodes the bytes of a text file by its byte-order mark; without one they
// are UTF-8 when they are valid UTF-8 beyond ASCII, else in the system's ANSI
// code page. A UTF-32 mark would otherwise be read as UTF-16 or ANSI text
// that starts with NUL, which loads as nothing.
String DecodeText(FileSystem& fs, std::string_view bytes) {
  if (bytes.starts_with(kMarkUtf8)) return DecodeUtf8Escaped(bytes.substr(kMarkUtf8.size()));
  if (bytes.starts_with(kMarkUtf32Le)) return DecodeUtf32(bytes.substr(4), false);
  if (bytes.starts_with(kMarkUtf32Be)) return DecodeUtf32(bytes.substr(4), true);
  if (bytes.starts_with(kMarkUtf16Le)) return DecodeUtf16(bytes.substr(2), false);
  if (bytes.starts_with(kMarkUtf16Be)) return DecodeUtf16(bytes.substr(2), true);
  if (IsUnmarkedUtf8(bytes)) return DecodeUtf8Escaped(bytes);
  return fs.DecodeAnsi(bytes);
}

// True when every line already ends with CR LF and no NUL cuts the text, so
// splitting and joining would give it back unchanged (a large log, say).
bool IsNormal(StringView text) {
  if (text.empty()) return true;
  if (text.size() < 2 || text[text.size() - 2] != u'\r' || text.back() != u'\n') return false;
  for (size_t i = 0; i < text.size(); ++i) {
    const char16_t c = text[i];
    if (c > u'\r') continue;
    if (c == 0) return false;
    if (c == u'\r' && (i + 1 == text.size() || text[i + 1] != u'\n')) return false;
    if (c == u'\n' && (i == 0 || text[i - 1] != u'\r')) return false;
  }
  return true;
}

String NormalLines(String text) { return IsNormal(text) ? text : JoinLines(SplitLines(text)); }

// The format of a file whose first bytes are `bytes` (at most four looked at).
uint8_t FormatOfHead(std::string_view bytes) {
  // Bytes past the end of a shorter file count as 0.
  std::string head(bytes.substr(0, 4));
  head.resize(4, '\0');
  const std::string_view b = head;
  if (b.starts_with(kMarkUtf8)) return kFormatUtf8;
  if (b.starts_with(kMarkUtf32Le) || b.starts_with(kMarkUtf32Be)) return kFormatUtf16;
  if (b.starts_with(kMarkUtf16Le) || b.starts_with(kMarkUtf16Be)) return kFormatUtf16;
  if (b.starts_with("{\\r")) return kFormatRtf;
  return kFormatAnsi;
}

}  // namespace

uint8_t TextFileFormat(FileSystem& fs, const String& FileName) {
  if (FileName.size() > kMaxNameLength) return kFormatUnreadable;
  std::string head;
  Failure failure;
  if (!fs.ReadFile(FileName, 4, &head, &failure)) return kFormatUnreadable;
  return FormatOfHead(head);
}

bool LoadTextFile(FileSystem& fs, const String& FileName, uint8_t* Format, String* Text,
                  Failure* failure) {
  Text->clear();
  std::string bytes;
  if (!fs.ReadFile(FileName, SIZE_MAX, &bytes, failure)) {
    // What the first bytes alone still tell, if anything.
    *Format = TextFileFormat(fs, FileName);
    return false;
  }
  // The format from the bytes just read, rather than a read of its own.
  *Format = FileName.size() > kMaxNameLength ? uint8_t{kFormatUnreadable} : FormatOfHead(bytes);
  if (*Format == kFormatRtf) {
    String plain;
    std::string rtf_error;
    if (RtfToText(bytes, &plain, &rtf_error)) {
      *Text = NormalLines(std::move(plain));
      return true;
    }
    // Not a document after all: the same bytes are read as plain text.
  }
  *Text = NormalLines(DecodeText(fs, bytes));
  return true;
}

bool LoadText(FileSystem& fs, const String& FileName, String* Text, Failure* failure) {
  uint8_t format = kFormatUnreadable;
  return LoadTextFile(fs, FileName, &format, Text, failure);
}

bool SaveTextFile(FileSystem& fs, const String& FileName, StringView Text, uint8_t Format,
                  Failure* failure) {
  std::string bytes;
  if (Format == kFormatRtf) {
    bytes = TextToRtf(Text);
  } else {
    const String text = NormalLines(String(Text));
    if (Format <= kFormatAnsi) {
      bytes = fs.EncodeAnsi(text);
    } else if (Format == kFormatUtf8) {
      bytes = std::string(kMarkUtf8) + EncodeUtf8Escaped(text);
    } else {
      bytes = std::string(kMarkUtf16Le) + EncodeUtf16(text, false);
    }
  }
  return fs.WriteFileAtomic(FileName, bytes, failure);
}

int64_t FileSize64(FileSystem& fs, const String& FileName) { return fs.FileSize(FileName); }

int64_t DiskSize(FileSystem& fs, const String& Path) { return fs.DiskSize(Path); }

bool DriveReady(FileSystem& fs, const String& Path) { return DiskSize(fs, Path) > -1; }

}  // namespace fnclean
