#include "app/naming/target.h"

#include <iterator>

#include "support/unicode.h"
#include "support/unicode_case.h"

namespace fnclean {

namespace {

constexpr StringView kTargetNames[] = {u"", u"windows", u"onedrive", u"mac", u"linux"};

char16_t AsciiUpper(char16_t c) {
  return (c >= u'a' && c <= u'z') ? static_cast<char16_t>(c - 0x20) : c;
}

// `text` equals `upper` (ASCII capitals) without regard to ASCII case.
bool EqualsUpper(StringView text, StringView upper) {
  if (text.size() != upper.size()) return false;
  for (size_t i = 0; i < text.size(); ++i)
    if (AsciiUpper(text[i]) != upper[i]) return false;
  return true;
}

// Where `upper` (ASCII capitals) first stands in `text` without regard to
// ASCII case, from `from` on; npos for nowhere.
size_t FindUpper(StringView text, StringView upper, size_t from = 0) {
  for (size_t i = from; i + upper.size() <= text.size(); ++i)
    if (EqualsUpper(text.substr(i, upper.size()), upper)) return i;
  return StringView::npos;
}

bool IsDeviceName(StringView name) {
  // Windows takes the part before the first dot, less blanks at its end, for
  // the device: "nul.tar.gz" and "CON .txt" are devices too.
  StringView base = name.substr(0, name.find(u'.'));
  while (!base.empty() && base.back() == u' ') base.remove_suffix(1);
  if (base.size() == 3)
    return EqualsUpper(base, u"CON") || EqualsUpper(base, u"PRN") || EqualsUpper(base, u"AUX") ||
           EqualsUpper(base, u"NUL");
  if (base.size() != 4 ||
      !(EqualsUpper(base.substr(0, 3), u"COM") || EqualsUpper(base.substr(0, 3), u"LPT")))
    return false;
  const char16_t n = base[3];
  return (n >= u'0' && n <= u'9') || n == u'\u00B9' || n == u'\u00B2' || n == u'\u00B3';
}

bool Forbidden(char16_t c, const NameRules& rules) {
  if (rules.windows_chars && (c < 0x20 || c == u'<' || c == u'>' || c == u':' || c == u'"' ||
                              c == u'/' || c == u'\\' || c == u'|' || c == u'?' || c == u'*'))
    return true;
  return rules.mac_chars && (c == u':' || c == u'/');
}

// `text` less every character the rules forbid. Where a removal brings
// blanks together one of them stays, as the cleaning of a stem does it.
void DropForbidden(String* text, const NameRules& rules) {
  size_t n = 0;
  bool removed = false;
  for (const char16_t c : *text) {
    if (Forbidden(c, rules)) {
      removed = true;
      continue;
    }
    if (c == u' ' && removed && n > 0 && (*text)[n - 1] == u' ') continue;
    (*text)[n++] = c;
    removed = false;
  }
  text->resize(n);
}

// Every "_vti_" loses its "_"; the rest of the name stays.
void BreakVti(String* text) {
  for (size_t at = FindUpper(*text, u"_VTI_"); at != String::npos;
       at = FindUpper(*text, u"_VTI_", at))
    text->erase(at, 1);
}

bool EndsBadly(const String& text) {
  return !text.empty() && (text.back() == u' ' || text.back() == u'.');
}

// Units of one code point in `unit`: a lone surrogate U+DC80..U+DCFF stands
// for one byte of a POSIX name that is not UTF-8.
size_t Units(char32_t c, NameUnit unit) {
  if (unit == NameUnit::kUtf16) return c >= 0x10000 ? 2 : 1;
  if (c < 0x80 || (c >= 0xDC80 && c <= 0xDCFF)) return 1;
  if (c < 0x800) return 2;
  return c < 0x10000 ? 3 : 4;
}

size_t Length(StringView text, NameUnit unit) {
  if (unit == NameUnit::kUtf16) return text.size();
  size_t length = 0;
  for (size_t i = 0; i < text.size();) length += Units(NextCodePoint(text, &i), unit);
  return length;
}

}  // namespace

bool ParseTarget(StringView text, Target* target) {
  for (size_t i = 1; i < std::size(kTargetNames); ++i) {
    if (SameText(text, kTargetNames[i])) {
      *target = static_cast<Target>(i);
      return true;
    }
  }
  return false;
}

StringView TargetName(Target target) { return kTargetNames[static_cast<size_t>(target)]; }

NameRules RulesFor(Target target, PathStyle host) {
  NameRules rules;
  // Windows itself refuses device names and drops a blank or dot at the end.
  rules.device_names = rules.trim_end = host == PathStyle::kWindows;
  switch (target) {
    case Target::kNone:
      return rules;
    case Target::kOneDrive:
      rules.cloud_names = true;
      rules.max_path = 400;
      [[fallthrough]];
    case Target::kWindows:
      rules.windows_chars = rules.device_names = rules.trim_end = rules.fold_case = true;
      rules.compose = true;
      rules.unit = NameUnit::kUtf16;
      rules.max_name = 255;
      // MAX_PATH with the closing null.
      if (rules.max_path == 0) rules.max_path = 259;
      break;
    case Target::kMac:
      rules.mac_chars = rules.fold_case = rules.fold_forms = true;
      rules.unit = NameUnit::kUtf8;
      rules.max_name = 255;
      break;
    case Target::kLinux:
      rules.compose = true;
      rules.unit = NameUnit::kUtf8;
      rules.max_name = 255;
      break;
  }
  rules.whole_names = true;
  return rules;
}

bool NameRefused(StringView name, const NameRules& rules) {
  if (rules.device_names && IsDeviceName(name)) return true;
  if (!rules.cloud_names) return false;
  return EqualsUpper(name, u".LOCK") || EqualsUpper(name, u"DESKTOP.INI") ||
         name.starts_with(u"~$") || FindUpper(name, u"_VTI_") != StringView::npos;
}

void MendName(String* stem, String* ext, const NameRules& rules) {
  if (rules.compose) {
    String composed;
    for (String* part : {stem, ext}) {
      if (IsPlainNfc(*part)) continue;
      ToNfc(*part, &composed);
      part->swap(composed);
    }
  }
  if (rules.windows_chars || rules.mac_chars) {
    DropForbidden(stem, rules);
    DropForbidden(ext, rules);
  }
  if (rules.cloud_names) {
    while (stem->starts_with(u"~$")) stem->erase(0, 2);
    BreakVti(stem);
    BreakVti(ext);
  }
  TrimInPlace(stem);
  if (rules.trim_end) {
    while (EndsBadly(*ext)) ext->pop_back();
    // An extension of dots and blanks alone is gone now; the stem ends the name.
    if (ext->empty())
      while (EndsBadly(*stem)) stem->pop_back();
  }
  if (rules.max_name != 0 && !NameFitsRules(*stem + *ext, rules)) {
    stem->resize(FittingStemLength(*stem, *ext, rules));
    // The cut may end the stem in a blank, or the name in a dot.
    while (!stem->empty() &&
           (stem->back() <= 0x20 || (rules.trim_end && ext->empty() && stem->back() == u'.')))
      stem->pop_back();
  }
  if (stem->empty()) *stem = u"_";
}

bool NameFitsRules(StringView name, const NameRules& rules) {
  return rules.max_name == 0 || Length(name, rules.unit) <= rules.max_name;
}

size_t FittingStemLength(StringView stem, StringView tail, const NameRules& rules) {
  if (rules.max_name == 0) return stem.size();
  const size_t tail_length = Length(tail, rules.unit);
  GraphemeBreaker breaker;
  size_t fitting = 0;  // the last boundary found that fits
  size_t length = tail_length;
  for (size_t i = 0; i < stem.size();) {
    const size_t at = i;
    const char32_t c = NextCodePoint(stem, &i);
    if (breaker.BreakBefore(c) && at > 0) {
      if (length > rules.max_name) break;
      fitting = at;
    }
    length += Units(c, rules.unit);
  }
  if (length <= rules.max_name) return stem.size();
  if (fitting > 0) return fitting;
  // Not even the first cluster fits: it stays, and the name is refused where
  // it is used.
  GraphemeBreaker first;
  size_t end = 0;
  for (size_t i = 0; i < stem.size();) {
    const size_t at = i;
    if (first.BreakBefore(NextCodePoint(stem, &i)) && at > 0) break;
    end = i;
  }
  return end;
}

void NumberedParts(StringView stem, StringView ext, const NameRules& rules, String* base,
                   String* tail) {
  base->assign(stem);
  tail->assign(ext);
  const size_t dot = stem.find(u'.');
  if (rules.device_names && dot != StringView::npos && dot > 0 && IsDeviceName(stem)) {
    base->resize(dot);
    tail->insert(0, stem.substr(dot));
  }
  if (rules.cloud_names && base->size() >= 4 &&
      EqualsUpper(StringView(*base).substr(base->size() - 4), u"_VTI"))
    base->erase(base->size() - 4, 1);
}

String NameKey(StringView name, const NameRules& rules, bool fold_case) {
  String key;
  if (rules.fold_forms && rules.fold_case) {
    // APFS compares names in their canonical caseless form (full folding:
    // "ß" is "ss" there). HFS+ folds simply, by older tables; every pair
    // that simple folding joins, full folding joins too.
    ToCaselessForm(name, &key);
  } else if (rules.fold_forms && !IsPlainNfc(name)) {
    ToNfc(name, &key);
  } else {
    key = name;
  }
  // NTFS and exFAT compare names unit by unit through their up-case tables.
  if (fold_case || (rules.fold_case && !rules.fold_forms)) ToUpperCaseUnits(&key);
  return key;
}

}  // namespace fnclean
