#include "support/rtf.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <vector>

#include "support/codec.h"
#include "support/string_list.h"

namespace fnclean {

namespace {

// Deeper nesting is no document any writer produces; the limit keeps the
// group stack small whatever the input.
constexpr size_t kMaxDepth = 1000;

// Groups whose content is not part of the plain text. Each of them starts
// with its own control word, which switches its group to skipping. Sorted,
// for the binary search: a document has a control word every few bytes.
// clang-format off
constexpr std::string_view kSkippedDestinations[] = {
    "aftnsep", "aftnsepc", "annotation", "atnauthor", "atnid", "author",
    "bkmkend", "bkmkstart", "colorschememapping", "colortbl", "comment", "company",
    "datastore", "docvar", "falt", "fchars", "filetbl", "fldinst",
    "fonttbl", "footer", "footerf", "footerl", "footerr", "footnote",
    "ftncn", "ftnsep", "ftnsepc", "generator", "header", "headerf",
    "headerl", "headerr", "info", "keywords", "latentstyles", "lchars",
    "levelnumbers", "leveltext", "listoverridetable", "listtable", "listtext", "mmathPr",
    "nonshppict", "objdata", "object", "operator", "panose", "pgdsctbl",
    "pict", "pn", "pntext", "pntxta", "pntxtb", "revtbl",
    "rsidtbl", "shp", "shpinst", "shppict", "stylesheet", "subject",
    "template", "themedata", "title", "userprops", "wgrffmtfilter", "xe",
    "xmlnsstbl", "xmlnstbl",
};
// clang-format on
static_assert(std::ranges::is_sorted(kSkippedDestinations));

struct NamedChar {
  std::string_view word;
  char16_t c;
};

constexpr NamedChar kNamedChars[] = {
    {"tab", u'\t'},         {"cell", u'\t'},          {"emdash", u'\u2014'},
    {"endash", u'\u2013'},  {"emspace", u'\u2003'},   {"enspace", u'\u2002'},
    {"qmspace", u'\u2005'}, {"bullet", u'\u2022'},    {"lquote", u'\u2018'},
    {"rquote", u'\u2019'},  {"ldblquote", u'\u201C'}, {"rdblquote", u'\u201D'},
    {"ltrmark", u'\u200E'}, {"rtlmark", u'\u200F'},   {"zwj", u'\u200D'},
    {"zwnj", u'\u200C'},    {"zwbo", u'\u200B'},
};

// Control words that end a line of the plain text.
constexpr std::string_view kLineEnds[] = {"par", "line", "sect", "row"};

template <typename List>
bool Contains(const List& list, std::string_view word) {
  return std::find(std::begin(list), std::end(list), word) != std::end(list);
}

bool IsLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Every byte of Windows-1252, the code page of `\'hh` and of raw bytes above
// 0x7F. Documents in other code pages are read as if they were in this one.
const std::array<char16_t, 256>& Cp1252() {
  static const std::array<char16_t, 256> table = [] {
    std::array<char16_t, 256> t{};
    for (size_t b = 0; b < t.size(); ++b) {
      const String one = DecodeCp1252(std::string(1, static_cast<char>(b)));
      t[b] = one.empty() ? u'?' : one[0];
    }
    return t;
  }();
  return table;
}

class Reader {
 public:
  explicit Reader(std::string_view rtf) : in_(rtf), code_page_(Cp1252()) {}

  bool Run(String* text, std::string* error);

 private:
  struct Group {
    int32_t uc = 1;     // fallback characters that follow each \uN
    bool skip = false;  // a destination whose text is dropped
  };

  void Control();
  void Symbol(char c);
  void Word(std::string_view word, bool has_param, int32_t param);
  void Text(char16_t c);
  void Unicode(int32_t param);
  // True when the item just read is a fallback character of the last \uN,
  // which then counts as dropped.
  bool Fallback();

  std::string_view in_;
  size_t pos_ = 0;
  std::vector<Group> groups_;
  int64_t pending_fallback_ = 0;
  const std::array<char16_t, 256>& code_page_;
  String out_;
};

bool Reader::Run(String* text, std::string* error) {
  text->clear();
  if (!in_.starts_with("{\\rtf")) {
    *error = "not an RTF document";
    return false;
  }
  while (pos_ < in_.size()) {
    const char c = in_[pos_++];
    switch (c) {
      case '{':
        if (groups_.size() >= kMaxDepth) {
          *error = "RTF groups nested too deeply";
          return false;
        }
        pending_fallback_ = 0;
        groups_.push_back(groups_.empty() ? Group{} : groups_.back());
        break;
      case '}':
        pending_fallback_ = 0;
        groups_.pop_back();
        // The brace that closes the document ends it; whatever follows is
        // not part of it.
        if (groups_.empty()) {
          *text = std::move(out_);
          return true;
        }
        break;
      case '\\':
        Control();
        break;
      case '\r':
      case '\n':
      case '\0':
        break;
      default:
        if (!Fallback()) Text(code_page_[static_cast<unsigned char>(c)]);
        break;
    }
  }
  // Closing braces missing at the end: the text read so far is the document.
  *text = std::move(out_);
  return true;
}

void Reader::Control() {
  if (pos_ >= in_.size()) return;
  if (!IsLetter(in_[pos_])) {
    Symbol(in_[pos_++]);
    return;
  }
  const size_t start = pos_;
  while (pos_ < in_.size() && IsLetter(in_[pos_])) ++pos_;
  const std::string_view word = in_.substr(start, pos_ - start);

  bool negative = false;
  if (pos_ + 1 < in_.size() && in_[pos_] == '-' && IsDigit(in_[pos_ + 1])) {
    negative = true;
    ++pos_;
  }
  bool has_param = false;
  int64_t value = 0;
  while (pos_ < in_.size() && IsDigit(in_[pos_])) {
    has_param = true;
    // Saturates well above the int32 range; the rest of the digits still
    // belong to the parameter.
    if (value < 10'000'000'000) value = value * 10 + (in_[pos_] - '0');
    ++pos_;
  }
  if (negative) value = -value;
  value = std::clamp<int64_t>(value, INT32_MIN, INT32_MAX);
  if (pos_ < in_.size() && in_[pos_] == ' ') ++pos_;
  Word(word, has_param, static_cast<int32_t>(value));
}

void Reader::Symbol(char c) {
  if (c == '\'') {
    // Two hex digits make a byte; a single one is dropped with the symbol.
    int byte = 0;
    int digits = 0;
    while (digits < 2 && pos_ < in_.size() && HexValue(in_[pos_]) >= 0) {
      byte = byte * 16 + HexValue(in_[pos_++]);
      ++digits;
    }
    if (!Fallback() && digits == 2) Text(code_page_[static_cast<size_t>(byte)]);
    return;
  }
  if (Fallback()) return;
  switch (c) {
    case '\\':
    case '{':
    case '}':
      Text(static_cast<char16_t>(c));
      break;
    case '~':
      Text(u'\u00A0');
      break;
    case '_':
      Text(u'\u2011');
      break;
    case '*':
      // Destinations marked like this are ones a reader may ignore; none of
      // them holds text of the document.
      groups_.back().skip = true;
      break;
    case '\r':
    case '\n':
      Text(u'\r');
      Text(u'\n');
      break;
    default:  // \- optional hyphen, \: index entry, \| formula and others
      break;
  }
}

void Reader::Word(std::string_view word, bool has_param, int32_t param) {
  if (word == "bin") {
    // Binary data follows as raw bytes that may hold braces and backslashes.
    const size_t length = has_param && param > 0 ? static_cast<size_t>(param) : 0;
    pos_ += std::min(length, in_.size() - pos_);
    Fallback();
    return;
  }
  if (Fallback()) return;
  Group& group = groups_.back();
  if (word == "u") {
    if (!has_param) return;
    Unicode(param);
    pending_fallback_ = group.uc;
  } else if (word == "uc") {
    group.uc = has_param ? std::max<int32_t>(param, 0) : 1;
  } else if (Contains(kLineEnds, word)) {
    Text(u'\r');
    Text(u'\n');
  } else if (std::ranges::binary_search(kSkippedDestinations, word)) {
    group.skip = true;
  } else {
    for (const NamedChar& named : kNamedChars) {
      if (named.word == word) {
        Text(named.c);
        break;
      }
    }
  }
}

void Reader::Unicode(int32_t param) {
  int64_t unit = param;
  if (unit < 0) unit += 65536;
  if (unit >= 0 && unit <= 0xFFFF) {
    Text(static_cast<char16_t>(unit));
  } else if (unit > 0xFFFF && unit <= 0x10FFFF) {
    // Not what writers produce, but the character is plain enough.
    unit -= 0x10000;
    Text(static_cast<char16_t>(0xD800 + (unit >> 10)));
    Text(static_cast<char16_t>(0xDC00 + (unit & 0x3FF)));
  } else {
    Text(u'\uFFFD');
  }
}

void Reader::Text(char16_t c) {
  if (!groups_.back().skip) out_ += c;
}

bool Reader::Fallback() {
  if (pending_fallback_ <= 0) return false;
  --pending_fallback_;
  return true;
}

}  // namespace

bool RtfToText(std::string_view rtf, String* text, std::string* error) {
  return Reader(rtf).Run(text, error);
}

std::string TextToRtf(StringView text) {
  std::string out =
      "{\\rtf1\\ansi\\ansicpg1252\\deff0{\\fonttbl{\\f0\\fnil Segoe UI;}}\r\n"
      "\\uc1\\pard\\plain\\f0\r\n";
  for (const String& line : SplitLines(text)) {
    for (const char16_t c : line) {
      if (c == u'\\' || c == u'{' || c == u'}') {
        out += '\\';
        out += static_cast<char>(c);
      } else if (c == u'\t') {
        out += "\\tab ";
      } else if (c >= 0x20 && c < 0x7F) {
        out += static_cast<char>(c);
      } else {
        // \u takes a signed 16-bit value; "?" is the fallback for readers
        // without Unicode.
        out += "\\u" + std::to_string(static_cast<int16_t>(c)) + "?";
      }
    }
    out += "\\par\r\n";
  }
  out += "}\r\n";
  return out;
}

}  // namespace fnclean
