#include "app/record/restore_record.h"

#include "support/codec.h"
#include "support/string_list.h"

namespace fnclean {

namespace {

constexpr std::string_view kMark = "\xFF\xFE";
constexpr StringView kLogKey = u"Logdatei=";
constexpr StringView kDoneKey = u"Erledigt=";
constexpr StringView kFinishedKey = u"Fertig=";
constexpr StringView kFailedKey = u"Fehler=";

String Hex(uint64_t value) {
  static constexpr char16_t kDigits[] = u"0123456789ABCDEF";
  String hex(16, u'0');
  for (int i = 15; i >= 0; --i, value >>= 4) hex[static_cast<size_t>(i)] = kDigits[value & 0xF];
  return hex;
}

// A count of decimal digits only; -1 for anything else.
int64_t Count(StringView text) {
  if (text.empty() || text.size() > 18) return -1;
  int64_t n = 0;
  for (char16_t c : text) {
    if (c < u'0' || c > u'9') return -1;
    n = n * 10 + (c - u'0');
  }
  return n;
}

}  // namespace

String RestoreRecordOf(const String& log) { return log + u".undo"; }

void LogFingerprint::Add(StringView text) {
  // FNV-1a over the code units, and the length.
  uint64_t hash = hash_;
  for (char16_t c : text) {
    hash = (hash ^ (c & 0xFF)) * 0x100000001B3u;
    hash = (hash ^ (c >> 8)) * 0x100000001B3u;
  }
  hash_ = hash;
  size_ += text.size();
}

RestoreRecord ReadRestoreRecord(App& app, const String& log, uint64_t fingerprint) {
  RestoreRecord record;
  std::string bytes, error;
  if (!app.fs.ReadFile(RestoreRecordOf(log), 4096, &bytes, &error) || !bytes.starts_with(kMark))
    return record;
  bool ours = false, counted = false;
  for (const String& line : SplitLines(DecodeUtf16(std::string_view(bytes).substr(2), false))) {
    const StringView l(line);
    if (l.starts_with(kLogKey)) ours = l.substr(kLogKey.size()) == Hex(fingerprint);
    if (l.starts_with(kDoneKey)) {
      record.done = Count(l.substr(kDoneKey.size()));
      counted = record.done >= 0;
    }
    if (l.starts_with(kFinishedKey)) record.finished = l.substr(kFinishedKey.size()) == u"Ja";
    if (l.starts_with(kFailedKey)) record.failed = l.substr(kFailedKey.size()) == u"Ja";
  }
  if (!ours || !counted) return RestoreRecord();
  record.found = true;
  return record;
}

bool WriteRestoreRecord(App& app, const String& log, uint64_t fingerprint,
                        const RestoreRecord& record) {
  const String text = String(kLogKey) + Hex(fingerprint) + u"\r\n" + String(kDoneKey) +
                      IntToStr(record.done) + u"\r\n" + String(kFinishedKey) +
                      (record.finished ? u"Ja" : u"Nein") + u"\r\n" + String(kFailedKey) +
                      (record.failed ? u"Ja" : u"Nein") + u"\r\n";
  std::string error;
  return app.fs.WriteFileAtomic(RestoreRecordOf(log), std::string(kMark) + EncodeUtf16(text, false),
                                &error);
}

void DropRestoreRecord(App& app, const String& log) {
  const String path = RestoreRecordOf(log);
  if (app.fs.FileExists(path)) app.fs.DeleteFile(path);
}

}  // namespace fnclean
