#include "app/record/placeholders.h"

#include <initializer_list>
#include <mutex>
#include <string>
#include <vector>

#include "app/record/log_format.h"
#include "support/codec.h"

namespace fnclean {

namespace {

// One note a line, UTF-16 LE, its fields parted by TAB and each ending in
// CR LF: "+ from to" before a placeholder is made, "= to identity" once it
// is, "- to" once it is gone. POSIX paths are escaped as in the log.
constexpr StringView kMaking = u"+", kMade = u"=", kGone = u"-";
constexpr size_t kMostBytes = size_t{64} << 20;

class PlaceholderRecord final : public PlaceholderNotes {
 public:
  PlaceholderRecord(FileSystem& fs, PathStyle style, String path)
      : fs_(fs), style_(style), path_(std::move(path)) {}

  ~PlaceholderRecord() override {
    if (!file_) return;
    file_->Close();
    file_.reset();
    // A note left open stands for a placeholder that may still be there.
    if (open_ == 0) fs_.DeleteFile(path_);
  }

  bool Making(const String& from, const String& to) override {
    const std::lock_guard hold(mutex_);
    if (!file_ && !unusable_) {
      Failure failure;
      file_ = fs_.OpenAppend(path_, AppendMode::kEmpty, &failure);
      unusable_ = !file_;
    }
    if (!file_) return true;
    if (!Write({String(kMaking), Path(from), Path(to)})) return false;
    ++open_;
    return true;
  }

  bool Made(const String& to, const String& identity) override {
    const std::lock_guard hold(mutex_);
    return !file_ || Write({String(kMade), Path(to), identity});
  }

  void Gone(const String& to) override {
    const std::lock_guard hold(mutex_);
    if (!file_) return;
    // With no placeholder left the notes are cut to nothing, so they never
    // grow with the run; a note that cannot be written leaves a note that
    // the next run finds answered by a name that is no placeholder.
    if (--open_ == 0)
      file_->Truncate();
    else
      Write({String(kGone), Path(to)});
  }

 private:
  String Path(const String& path) const {
    return style_ == PathStyle::kPosix && LogPathNeedsEscape(path) ? EscapeLogPath(path) : path;
  }

  bool Write(std::initializer_list<String> fields) {
    String line;
    for (const String& field : fields) {
      if (!line.empty()) line += u'\t';
      line += field;
    }
    line += u"\r\n";
    return file_->Append(EncodeUtf16(line, false));
  }

  FileSystem& fs_;
  const PathStyle style_;
  const String path_;
  std::mutex mutex_;
  std::unique_ptr<AppendFile> file_;
  bool unusable_ = false;
  int open_ = 0;  // placeholders noted and not gone
};

struct Noted {
  String from, to, identity;
  bool gone = false;
};

// The notes of `bytes`, complete lines only.
std::vector<Noted> ReadNotes(const std::string& bytes, PathStyle style) {
  std::vector<Noted> notes;
  const String text =
      DecodeUtf16(std::string_view(bytes).substr(0, bytes.size() & ~size_t{1}), false);
  size_t start = 0;
  for (size_t end = text.find(u"\r\n"); end != String::npos;
       start = end + 2, end = text.find(u"\r\n", start)) {
    std::vector<String> fields;
    for (size_t at = start;;) {
      const size_t tab = text.find(u'\t', at);
      if (tab == String::npos || tab > end) {
        fields.push_back(text.substr(at, end - at));
        break;
      }
      fields.push_back(text.substr(at, tab - at));
      at = tab + 1;
    }
    if (fields.size() < 2) continue;
    if (style == PathStyle::kPosix)
      for (size_t i = 1; i < fields.size(); ++i) UnescapeLogPath(&fields[i]);
    const String& kind = fields[0];
    if (kind == kMaking && fields.size() == 3) {
      notes.push_back({fields[1], fields[2], String(), false});
      continue;
    }
    // The newest open note of that placeholder.
    for (auto it = notes.rbegin(); it != notes.rend(); ++it) {
      if (it->gone || it->to != fields[1]) continue;
      if (kind == kMade && fields.size() == 3) it->identity = fields[2];
      if (kind == kGone) it->gone = true;
      break;
    }
  }
  return notes;
}

}  // namespace

String PlaceholdersOf(const String& log) { return log + u".placeholders"; }

std::shared_ptr<PlaceholderNotes> NewPlaceholderRecord(FileSystem& fs, PathStyle style,
                                                       const String& log) {
  return std::make_shared<PlaceholderRecord>(fs, style, PlaceholdersOf(log));
}

void RemoveKilledPlaceholders(App& app, const String& log) {
  const String path = PlaceholdersOf(log);
  if (!app.fs.FileExists(path)) return;
  std::string bytes;
  Failure failure;
  if (!app.fs.ReadFile(path, kMostBytes, &bytes, &failure)) return;
  for (const Noted& note : ReadNotes(bytes, app.style)) {
    if (note.gone) continue;
    // Made and not yet noted: the rename over it has not begun, so its
    // source is still there unless someone else moved it.
    if (note.identity.empty() && !app.Exists(note.from)) continue;
    app.fs.RemovePlaceholder(note.to, note.identity);
  }
  app.fs.DeleteFile(path);
}

}  // namespace fnclean
