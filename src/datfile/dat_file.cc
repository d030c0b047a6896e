#include "datfile/dat_file.h"

#include "support/string_list.h"
#include "system/konsole.h"
#include "system/messages.h"
#include "system/text_file.h"

namespace fnclean {

namespace {

constexpr char16_t kDefaultChars[] =
    u"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789ÄÖÜäöüß .,-_";
constexpr char16_t kEntry[] = u"AllowedChars=";

}  // namespace

StringView DefaultAllowedChars() { return kDefaultChars; }

String DefaultDatFileText() {
  return Format(u"; Erlaubte Zeichen\r\n%s\"%s\"\r\n", {kEntry, kDefaultChars});
}

bool WriteDefaultDatFile(FileSystem& fs, const String& FileName, Failure* failure) {
  return SaveTextFile(fs, FileName, DefaultDatFileText(), kFormatUtf16, failure);
}

TDatFile::TDatFile() : FDaten(kDefaultChars) { Index(); }

// A bit per code unit tells at once, where a search of the list would cost
// a comparison per allowed character.
void TDatFile::Index() {
  units_.fill(0);
  for (char16_t c : FDaten) units_[c >> 6] |= uint64_t{1} << (c & 63);
}

bool TDatFile::FindChar(char16_t C) const { return (units_[C >> 6] >> (C & 63) & 1) != 0; }

bool TDatFile::Load(FileSystem& fs, Console& con, const String& Filename) {
  FDaten.clear();
  Index();
  ConWrite(con, Format(Tr(u"Lade Datendatei \"%s\"..."), {Filename}));
  String text;
  Failure failure;
  if (FileSize64(fs, Filename) > kMaxDatFileBytes || !LoadText(fs, Filename, &text, &failure)) {
    con.Beep();
    ConWriteLn(con, Tr(u"Fehler!"));
    ConWriteLn(con, Format(Tr(u"Die Datendatei \"%s\" konnte nicht geladen werden!"), {Filename}));
    return false;
  }
  const StringView entry = kEntry;
  for (const String& line : SplitLines(text)) {
    const String trimmed = Trim(line);
    const size_t equals = trimmed.find(u'=');
    String key = trimmed.substr(0, equals);
    key += u'=';
    if (!SameText(key, entry)) continue;
    String value = trimmed.size() > entry.size() ? trimmed.substr(entry.size()) : String();
    if (!value.empty() && value.front() == u'"') value.erase(0, 1);
    if (!value.empty() && value.back() == u'"') value.pop_back();
    FDaten = value;
    break;
  }
  Index();
  if (!FDaten.empty()) {
    ConWriteLn(con, u"OK.");
    return true;
  }
  con.Beep();
  ConWriteLn(con, Tr(u"Fehler!"));
  ConWriteLn(con, Format(Tr(u"Kein \"%s\" in der Datendatei \"%s\" gefunden!"), {entry, Filename}));
  return false;
}

}  // namespace fnclean
