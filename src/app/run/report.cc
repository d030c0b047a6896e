/*
 * Turns each decision of a run into one JSON line and counts it by action. An entry is built as a
 * string, counted and handed to one output step, which adds the line end and writes to the report
 * file if one is set, else to the console. The summary reads the same counters, so it belongs
 * after the last entry, when no thread is still adding.
 */
#include "app/run/report.h"

#include "support/codec.h"
#include "support/json.h"

namespace fnclean {

namespace {

// Both tables are indexed by the value of `ReportAction`, as is `counts_`: a new action needs its
// place in all three and in the loop of `Summary`.
constexpr const char* kActionNames[] = {"rename", "preview", "restore", "skip", "fail"};
constexpr const char* kCountNames[] = {"renamed", "previewed", "restored", "skipped", "failed"};

}  // namespace

String ReportReason(StringView reason) {
  // A match has at least three characters, so the length cannot wrap: " (in use)" has 9, and 6 are
  // kept from index 2. Other text comes back unchanged.
  if (reason.starts_with(u" (") && reason.ends_with(u")"))
    return String(reason.substr(2, reason.size() - 3));
  return String(reason);
}

// Only the value is escaped; `key` goes in raw and must need no escaping.
void Report::AddPath(std::string* line, const char* key, StringView path) const {
  line->append(",\"");
  line->append(key);
  line->append("\":");
  AppendJsonString(path, line);
}

std::string Report::EntryLine(ReportAction action, StringView old_path, StringView new_path,
                              bool folder, StringView reason) const {
  std::string line = "{\"action\":\"";
  line += kActionNames[static_cast<int>(action)];
  line += '"';
  AddPath(&line, "old", old_path);
  if (!new_path.empty()) AddPath(&line, "new", new_path);
  line += folder ? ",\"kind\":\"folder\"" : ",\"kind\":\"file\"";
  if (!reason.empty()) AddPath(&line, "reason", reason);
  // The exact name where the string could not hold it.
  const auto bytes = [&](const char* key, StringView path) {
    if (path.empty() || !HoldsLoneSurrogate(path)) return;
    line += ",\"";
    line += key;
    line += "\":\"";
    // On POSIX the unit DCE9 gives back the byte E9; on Windows the unit D83D becomes the bytes 3D
    // D8.
    line += Base64(style_ == PathStyle::kPosix ? EncodeUtf8Escaped(path)
                                               : EncodeUtf16(path, /*big_endian=*/false));
    line += '"';
  };
  bytes("old_bytes", old_path);
  bytes("new_bytes", new_path);
  line += '}';
  return line;
}

void Report::Entry(Console& con, ReportAction action, StringView old_path, StringView new_path,
                   bool folder, StringView reason) {
  // Counted before the write, so the summary includes an entry whose line failed to reach the
  // file.
  ++counts_[static_cast<int>(action)];
  Put(con, EntryLine(action, old_path, new_path, folder, reason));
}

void Report::Summary(Console& con, int exit_status, StringView log) {
  std::string line = "{\"action\":\"summary\"";
  for (int i = 0; i < 5; ++i) {
    line += ",\"";
    line += kCountNames[i];
    line += "\":";
    line += std::to_string(counts_[i].load());
  }
  line += ",\"exit\":" + std::to_string(exit_status) + ",\"log\":";
  if (log.empty())
    line += "null";
  else
    AppendJsonString(log, &line);
  line += '}';
  Put(con, std::move(line));
}

void Report::Put(Console& con, std::string line) {
  line += '\n';
  if (!file_) {
    // The line is valid UTF-8 without a CR: the console writes it as it is.
    con.WriteOutput(U16(line));
    return;
  }
  // Keeps lines from several threads apart in the file; console output relies on the console's own
  // lock.
  const std::lock_guard hold(file_lock_);
  if (!file_->Append(line)) failed_ = true;
}

}  // namespace fnclean
