#include "app/record/restore_record.h"

#include <algorithm>

#include "support/codec.h"
#include "support/string_list.h"

namespace fnclean {

namespace {

constexpr std::string_view kMark = "\xFF\xFE";
constexpr StringView kLogKey = u"Logdatei=";
constexpr StringView kDoneKey = u"Erledigt=";
constexpr StringView kFinishedKey = u"Fertig=";
constexpr StringView kFailedKey = u"Fehler=";
// Lines done beyond the count of "Erledigt": their numbers counted from the
// last line (the last being 1), as "7,9-12".
constexpr StringView kAlsoKey = u"Ebenso=";
// The most a record is read of: the lines beyond the count are at most the
// window of a restore that renames side by side.
constexpr size_t kRecordLimit = size_t{1} << 20;
constexpr int64_t kMostPositions = int64_t{1} << 16;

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

// The positions (from 0) of "7,9-12", ascending and at most
// `kMostPositions`; false for anything else.
bool ReadPositions(StringView text, std::vector<int64_t>* positions) {
  positions->clear();
  for (;;) {
    const size_t comma = text.find(u',');
    const StringView range = text.substr(0, comma);
    const size_t dash = range.find(u'-');
    const int64_t from = Count(range.substr(0, dash));
    const int64_t to = dash == StringView::npos ? from : Count(range.substr(dash + 1));
    if (from < 1 || to < from || (!positions->empty() && from - 1 <= positions->back()) ||
        static_cast<int64_t>(positions->size()) + (to - from) >= kMostPositions)
      return false;
    for (int64_t n = from; n <= to; ++n) positions->push_back(n - 1);
    if (comma == StringView::npos) return true;
    text.remove_prefix(comma + 1);
  }
}

String WritePositions(const std::vector<int64_t>& positions) {
  String text;
  for (size_t i = 0; i < positions.size();) {
    size_t last = i;
    while (last + 1 < positions.size() && positions[last + 1] == positions[last] + 1) ++last;
    if (!text.empty()) text += u',';
    text += IntToStr(positions[i] + 1);
    if (last > i) text += u"-" + IntToStr(positions[last] + 1);
    i = last + 1;
  }
  return text;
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
  std::string bytes;
  Failure failure;
  if (!app.fs.ReadFile(RestoreRecordOf(log), kRecordLimit, &bytes, &failure) ||
      !bytes.starts_with(kMark))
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
    // Where the list cannot be read, a continued restore finds those lines
    // undone by their names instead.
    if (l.starts_with(kAlsoKey) && !ReadPositions(l.substr(kAlsoKey.size()), &record.also_done))
      record.also_done.clear();
  }
  if (!ours || !counted) return RestoreRecord();
  std::erase_if(record.also_done, [&](int64_t position) { return position < record.done; });
  record.found = true;
  return record;
}

bool WriteRestoreRecord(App& app, const String& log, uint64_t fingerprint,
                        const RestoreRecord& record) {
  const String text =
      String(kLogKey) + Hex(fingerprint) + u"\r\n" + String(kDoneKey) + IntToStr(record.done) +
      u"\r\n" + String(kFinishedKey) + (record.finished ? u"Ja" : u"Nein") + u"\r\n" +
      String(kFailedKey) + (record.failed ? u"Ja" : u"Nein") + u"\r\n" +
      (record.also_done.empty() ? String()
                                : String(kAlsoKey) + WritePositions(record.also_done) + u"\r\n");
  Failure failure;
  return app.fs.WriteFileAtomic(RestoreRecordOf(log), std::string(kMark) + EncodeUtf16(text, false),
                                &failure);
}

void DropRestoreRecord(App& app, const String& log) {
  const String path = RestoreRecordOf(log);
  if (app.fs.FileExists(path)) app.fs.DeleteFile(path);
}

}  // namespace fnclean
