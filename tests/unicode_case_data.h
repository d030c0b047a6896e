// Letter case as Unicode's own files state it (Debian package unicode-data,
// /usr/share/unicode), read at test time, so that the tests of name
// comparison cover every character the files know and none picked by hand.
#pragma once

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "code_points.h"
#include "support/strings.h"
#include "support/unicode.h"

namespace fnclean {

inline const char kUnicodeFolder[] = "/usr/share/unicode/";

/// The data fields of each line of one of Unicode's files (comments
/// dropped, fields trimmed); empty when the file cannot be read.
inline std::vector<std::vector<std::string>> UnicodeFields(const std::string& name) {
  std::ifstream in(kUnicodeFolder + name, std::ios::binary);
  std::vector<std::vector<std::string>> out;
  for (std::string line; std::getline(in, line);) {
    line = line.substr(0, line.find('#'));
    if (line.find(';') == std::string::npos) continue;
    std::vector<std::string> fields;
    std::istringstream parts(line);
    for (std::string field; std::getline(parts, field, ';');) {
      const size_t first = field.find_first_not_of(" \t\r");
      const size_t last = field.find_last_not_of(" \t\r");
      fields.push_back(first == std::string::npos ? "" : field.substr(first, last - first + 1));
    }
    out.push_back(fields);
  }
  return out;
}

/// The simple upper case of every code point that has one (UnicodeData.txt,
/// field 12).
inline std::map<char32_t, char32_t> UpperCases() {
  std::map<char32_t, char32_t> upper;
  for (const auto& f : UnicodeFields("UnicodeData.txt"))
    if (f.size() >= 13 && !f[12].empty())
      upper[static_cast<char32_t>(std::stoul(f[0], nullptr, 16))] =
          static_cast<char32_t>(std::stoul(f[12], nullptr, 16));
  return upper;
}

/// Every unit of `text` in its simple upper case where the unit is a code
/// point of the Basic Multilingual Plane that has one in `upper`.
inline String UnitsInUpperCase(StringView text, const std::map<char32_t, char32_t>& upper) {
  String out(text);
  for (char16_t& c : out) {
    const auto it = upper.find(c);
    if (it != upper.end() && it->second < 0x10000) c = static_cast<char16_t>(it->second);
  }
  return out;
}

/// The groups of two or more code units of the Basic Multilingual Plane
/// that share one simple upper case (a unit without one is its own), each
/// in order of its units: {A, a}, {I, i, ı}, {Ǆ, ǅ, ǆ}, ...
inline std::vector<String> UpperCaseGroups() {
  const std::map<char32_t, char32_t> upper = UpperCases();
  std::map<String, String> by_upper;
  for (char32_t c = 0; c < 0x10000; ++c) {
    const String unit(1, static_cast<char16_t>(c));
    by_upper[UnitsInUpperCase(unit, upper)] += unit;
  }
  std::vector<String> groups;
  for (const auto& [key, members] : by_upper)
    if (members.size() > 1) groups.push_back(members);
  return groups;
}

/// A code point and the text it folds to, with the status of the line of
/// CaseFolding.txt (C common, S simple, F full, T Turkic).
struct CaseFolding {
  char32_t code;
  char status;
  String folded;
};

inline std::vector<CaseFolding> CaseFoldings() {
  std::vector<CaseFolding> out;
  for (const auto& f : UnicodeFields("CaseFolding.txt")) {
    if (f.size() < 3 || f[1].size() != 1) continue;
    out.push_back({static_cast<char32_t>(std::stoul(f[0], nullptr, 16)), f[1][0], FromCodes(f[2])});
  }
  return out;
}

/// The groups of texts that fold to one text under full case folding
/// (CaseFolding.txt, statuses C and F), each with that text first and then
/// every code point that folds to it: {"a", A}, {"ss", ß, ẞ}, {"i̇", İ}, ...
inline std::vector<std::vector<String>> FullFoldingGroups() {
  std::map<String, std::vector<String>> by_folding;
  for (const CaseFolding& f : CaseFoldings()) {
    if (f.status != 'C' && f.status != 'F') continue;
    std::vector<String>& group = by_folding[f.folded];
    if (group.empty()) group.push_back(f.folded);
    group.emplace_back();
    AppendCodePoint(f.code, &group.back());
  }
  std::vector<std::vector<String>> groups;
  for (auto& [folded, members] : by_folding) groups.push_back(std::move(members));
  return groups;
}

/// The full canonical decomposition of every code point that has one
/// (UnicodeData.txt field 5 without a <tag>, applied again to its parts;
/// Hangul syllables by their arithmetic), not reordered.
inline std::map<char32_t, String> CanonicalDecompositions() {
  std::map<char32_t, std::vector<char32_t>> one;
  for (const auto& f : UnicodeFields("UnicodeData.txt")) {
    if (f.size() < 6 || f[5].empty() || f[5][0] == '<') continue;
    std::istringstream in(f[5]);
    std::vector<char32_t>& parts = one[static_cast<char32_t>(std::stoul(f[0], nullptr, 16))];
    for (std::string code; in >> code;)
      parts.push_back(static_cast<char32_t>(std::stoul(code, nullptr, 16)));
  }
  std::map<char32_t, String> full;
  const auto expand = [&](char32_t c, String* out, auto& self) -> void {
    const auto it = one.find(c);
    if (it == one.end()) {
      AppendCodePoint(c, out);
      return;
    }
    for (const char32_t part : it->second) self(part, out, self);
  };
  for (const auto& [code, parts] : one) expand(code, &full[code], expand);
  for (char32_t s = 0; s < 11172; ++s) {
    String& out = full[0xAC00 + s];
    AppendCodePoint(0x1100 + s / 588, &out);
    AppendCodePoint(0x1161 + s % 588 / 28, &out);
    if (s % 28 != 0) AppendCodePoint(0x11A7 + s % 28, &out);
  }
  return full;
}

/// The canonical caseless form of a text as Unicode defines it, worked out
/// from the files alone: the NFD of the full case folding of its NFD.
class CaselessForms {
 public:
  CaselessForms() : decompositions_(CanonicalDecompositions()) {
    for (const auto& f : UnicodeFields("UnicodeData.txt"))
      if (f.size() > 3 && f[3] != "0")
        classes_[static_cast<char32_t>(std::stoul(f[0], nullptr, 16))] = std::stoi(f[3]);
    for (const CaseFolding& f : CaseFoldings())
      if (f.status == 'C' || f.status == 'F') folds_[f.code] = f.folded;
  }

  bool Empty() const { return decompositions_.empty() || folds_.empty(); }

  String operator()(StringView text) const {
    String folded;
    for (const char32_t c : Nfd(text)) {
      const auto it = folds_.find(c);
      if (it == folds_.end())
        AppendCodePoint(c, &folded);
      else
        folded += it->second;
    }
    String out;
    for (const char32_t c : Nfd(folded)) AppendCodePoint(c, &out);
    return out;
  }

 private:
  std::vector<char32_t> Nfd(StringView text) const {
    std::vector<char32_t> out;
    for (size_t i = 0; i < text.size();) {
      const char32_t c = NextCodePoint(text, &i);
      const auto it = decompositions_.find(c);
      if (it == decompositions_.end()) {
        out.push_back(c);
        continue;
      }
      for (size_t j = 0; j < it->second.size();) out.push_back(NextCodePoint(it->second, &j));
    }
    // Marks between two starters in the order of their classes, stably.
    for (size_t i = 1; i < out.size(); ++i)
      for (size_t j = i; j > 0 && Class(out[j]) != 0 && Class(out[j - 1]) > Class(out[j]); --j)
        std::swap(out[j], out[j - 1]);
    return out;
  }

  int Class(char32_t c) const {
    const auto it = classes_.find(c);
    return it == classes_.end() ? 0 : it->second;
  }

  std::map<char32_t, String> decompositions_;
  std::map<char32_t, int> classes_;
  std::map<char32_t, String> folds_;
};

}  // namespace fnclean
