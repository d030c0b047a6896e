// The record of a restore under way beside the log ("<log>.undo"): which log
// it belongs to, how many of its lines, counted from the last, are done, and
// whether the whole log was undone. A restore that is stopped leaves it, so
// that the next one continues where it stopped. A restore that renames in
// several folders at once may have done lines beyond that count, and names
// them too.
#pragma once

#include <cstdint>
#include <vector>

#include "app/run/app.h"

namespace fnclean {

struct RestoreRecord {
  bool found = false;  ///< a record of this very log was there
  int64_t done = 0;    ///< lines done, counted from the last
  /// Lines beyond `done` that are done as well, as positions counted from
  /// the last line (0), ascending.
  std::vector<int64_t> also_done;
  bool finished = false;  ///< every line was undone
  bool failed = false;    ///< a line could not be undone
};

/// A fingerprint of a log's text, so that a record never applies to
/// another log at the same path. The text may come in pieces: the value is
/// the same however it was cut.
class LogFingerprint {
 public:
  void Add(StringView text);
  uint64_t Value() const { return hash_ ^ size_; }

 private:
  uint64_t hash_ = 0xCBF29CE484222325u;
  uint64_t size_ = 0;
};

/// The record beside the log `log` (the file the log path leads to), when it
/// belongs to the log of `fingerprint`.
RestoreRecord ReadRestoreRecord(App& app, const String& log, uint64_t fingerprint);

/// Writes the record in one step; false when it cannot be written.
bool WriteRestoreRecord(App& app, const String& log, uint64_t fingerprint,
                        const RestoreRecord& record);

/// Removes the record, where there is one.
void DropRestoreRecord(App& app, const String& log);

/// The record's path beside `log`.
String RestoreRecordOf(const String& log);

}  // namespace fnclean
