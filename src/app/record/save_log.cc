#include "app/record/save_log.h"

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "app/record/journal.h"
#include "app/record/log_files.h"
#include "app/record/log_format.h"
#include "app/record/placeholders.h"
#include "app/record/restore_record.h"
#include "app/record/run_record.h"
#include "support/codec.h"
#include "system/konsole.h"
#include "system/messages.h"
#include "system/text_file.h"

namespace fnclean {

namespace {

// The lines of a log's bytes: where each starts and where its line end
// starts (a code unit boundary), first to last. `bytes` holds complete
// lines behind the mark.
struct LineSpan {
  size_t start, end;
};
std::vector<LineSpan> LineSpans(const std::string& bytes) {
  std::vector<LineSpan> spans;
  size_t start = kLogMark.size();
  for (size_t at = bytes.find(kLogLineEnd, start); at != std::string::npos;
       at = bytes.find(kLogLineEnd, at + 1)) {
    if (at % 2 != 0) continue;
    spans.push_back({start, at});
    start = at + kLogLineEnd.size();
  }
  return spans;
}

String LineText(const std::string& bytes, const LineSpan& span) {
  return DecodeUtf16(std::string_view(bytes).substr(span.start, span.end - span.start), false);
}

// Every line is written before its rename, so the last line of a killed
// run's journal may stand for a rename that never took place. It stays only
// when the rename did: the earlier name is gone and the new one is there.
void DropLastLineNotDone(App& app, std::string* bytes) {
  const std::vector<LineSpan> spans = LineSpans(*bytes);
  if (spans.empty()) return;
  String before, after;
  SplitLogPaths(LineText(*bytes, spans.back()), app.style, &before, &after);
  if (before.empty() || after.empty()) return;
  if (app.Exists(before) || !app.Exists(after)) bytes->resize(spans.back().start);
}

// A line of nothing but blanks: a line withdrawn while others followed it,
// or the first line of a journal of several workers. Every reader passes
// over it, and a log never keeps one.
bool IsBlankLine(const std::string& bytes, const LineSpan& span) {
  for (size_t i = span.start; i + 1 < span.end; i += 2)
    if (bytes[i] != ' ' || bytes[i + 1] != 0) return false;
  return true;
}

void DropBlankLines(std::string* bytes) {
  const std::vector<LineSpan> spans = LineSpans(*bytes);
  for (auto it = spans.rbegin(); it != spans.rend(); ++it)
    if (IsBlankLine(*bytes, *it)) bytes->erase(it->start, it->end + kLogLineEnd.size() - it->start);
}

// The journal of a run of several workers, where up to one line per worker
// may be pending at once, anywhere among the last `kPendingSpan` lines
// (record/journal.h). Each of those lines stays when it is known done: a
// newer one renames in the same folder (the renames of one folder never
// overlap: a line there is staged only once the one before it was
// confirmed or withdrawn), or renames a folder that holds it (a folder is
// renamed only once every rename below it is recorded). Any other stays
// only when its rename took place, as the last line of a run of one does.
void DropTailLinesNotDone(App& app, std::string* bytes) {
  const std::vector<LineSpan> spans = LineSpans(*bytes);
  const size_t first = spans.size() > static_cast<size_t>(kPendingSpan)
                           ? spans.size() - static_cast<size_t>(kPendingSpan)
                           : 0;
  const char16_t delimiter = PathDelimiter(app.style);
  std::vector<String> folders_after;  // folders of the newer lines
  std::vector<String> renamed_after;  // their earlier paths, with a delimiter
  for (size_t i = spans.size(); i-- > first;) {
    if (IsBlankLine(*bytes, spans[i])) continue;
    String before, after;
    SplitLogPaths(LineText(*bytes, spans[i]), app.style, &before, &after);
    if (before.empty() || after.empty()) continue;
    const String folder = ExtractFilePath(before, app.style);
    const bool known_done =
        std::find(folders_after.begin(), folders_after.end(), folder) != folders_after.end() ||
        std::any_of(renamed_after.begin(), renamed_after.end(),
                    [&](const String& f) { return before.starts_with(f); });
    folders_after.push_back(folder);
    renamed_after.push_back(before + delimiter);
    if (!known_done && (app.Exists(before) || !app.Exists(after)))
      bytes->erase(spans[i].start, spans[i].end + kLogLineEnd.size() - spans[i].start);
  }
}

// True for a journal whose first line is empty: written by a run of
// several workers (record/journal.cc).
bool SeveralPending(const std::string& bytes) {
  return bytes.size() >= kLogMark.size() + kLogLineEnd.size() &&
         bytes.compare(kLogMark.size(), kLogLineEnd.size(), kLogLineEnd) == 0;
}

// True for a journal of 0 bytes, or of nothing but the zero bytes of room
// the system reserved ahead of its first record.
bool NothingButRoom(App& app, const String& journal) {
  const int64_t size = app.fs.FileSize(journal);
  if (size == 0) return true;
  constexpr int64_t kMostRoom = int64_t{64} << 20;
  std::string bytes;
  Failure failure;
  if (size < 0 || size > kMostRoom || !app.fs.ReadFile(journal, kMostRoom, &bytes, &failure))
    return false;
  return std::all_of(bytes.begin(), bytes.end(), [](char c) { return c == 0; });
}

// Makes the journal the log. The journal becomes the log's exact bytes
// first: where it holds more than complete lines (a killed run's tail, lines
// withdrawn among others, the first line of several workers), those bytes go
// to a temporary file beside it, are flushed, and that file takes the
// journal's place. Only then does the earlier log move into the history, and
// the journal is renamed over the log: one step that no signal can cut in
// half, so the journal is gone exactly when its log is there. `wrote` tells
// whether a log was made; a journal without a line is only removed. False on
// failure, with the journal left for the next run; a failure before the
// rotation leaves the history and the log as they were.
bool JournalToLog(App& app, const String& journal, const String& log, bool complete, bool blanks,
                  bool* wrote) {
  *wrote = false;
  if (!complete || blanks) {
    std::string bytes;
    Failure failure;
    if (!app.fs.ReadFile(journal, SIZE_MAX, &bytes, &failure)) return false;
    const size_t read = bytes.size();
    bytes = CompleteLines(bytes);
    if (!complete) {
      if (SeveralPending(bytes))
        DropTailLinesNotDone(app, &bytes);
      else
        DropLastLineNotDone(app, &bytes);
    }
    DropBlankLines(&bytes);
    if (bytes.size() <= kLogMark.size()) {
      app.fs.DeleteFile(journal);
      return true;
    }
    if (bytes.size() != read && !app.fs.WriteFileAtomic(journal, bytes, &failure)) return false;
  }
  // The new log keeps the earlier one's owner and mode, taken before the
  // earlier one moves into the history.
  app.fs.TakeOwnerAndMode(journal, log);
  // The earlier log moves into the history, its record of an undo with it;
  // where it cannot, it stays as it is, and so does the journal.
  if (!RotateHistory(app, log) || !app.fs.ReplaceFile(journal, log)) return false;
  *wrote = true;
  return true;
}

// Writes the lines kept in `LogLines`; a log of 0 bytes is removed. `wrote`
// tells whether there were lines to write.
bool WriteLogFile(App& app, Failure* failure, bool* wrote) {
  const String text = JoinLines(*app.record->LogLines);
  const bool blank = std::all_of(text.begin(), text.end(), [](char16_t c) { return c <= 0x20; });
  *wrote = !blank;
  if (!blank && !SaveTextFile(app.fs, app.opt.LogFileName, text, kFormatUtf16, failure))
    return false;
  if (FileSize64(app.fs, app.opt.LogFileName) == 0) app.fs.DeleteFile(app.opt.LogFileName);
  return true;
}

// Closes the record of the run and makes it the log. True when the log holds
// every recorded rename (or nothing was recorded and the log is untouched).
// `wrote` tells whether a log was written.
bool FinishRecord(App& app, bool* wrote) {
  RenameRecord& r = app.record->Renames;
  *wrote = false;
  if (!r.file) {
    Failure failure;
    return WriteLogFile(app, &failure, wrote);
  }
  if (r.lines == 0) {
    // Nothing was recorded, so nothing needs to reach the disk: a journal, or
    // a log made only to prove the place writable, goes again unflushed.
    r.file.reset();
    if (!r.in_place || r.created) app.fs.DeleteFile(r.path);
    // A log of 0 bytes goes, as it always has.
    if (app.fs.FileSize(RealLog(app)) == 0) app.fs.DeleteFile(RealLog(app));
    return true;
  }
  const bool closed = r.file->Close();
  r.file.reset();
  if (r.in_place) {
    *wrote = true;
    if (closed) return true;
    // The file could not be closed: it is written again whole, from its
    // complete lines, in one step (a log cut to nothing and written again
    // could stop half way on a full disk). What cannot be read back or
    // written again stays as it is: the lines on the disk are still the only
    // record of the run.
    std::string bytes;
    Failure failure;
    if (!app.fs.ReadFile(r.path, SIZE_MAX, &bytes, &failure)) return false;
    return app.fs.WriteFileAtomic(r.path, CompleteLines(bytes), &failure);
  }
  return JournalToLog(app, r.path, RealLog(app), closed, r.blanks > 0, wrote);
}

}  // namespace

bool RecoverJournal(App& app) {
  // The journal of a run that holds the lock of the log is still being
  // written: only the run that holds the lock may complete it, and a run
  // without the lock cannot know that no other holds it.
  if (app.record->LogLockResult != LockResult::kLocked) return true;
  const String log = RealLog(app);
  const String journal = JournalOf(log);
  // The placeholders of a killed run go first: the rename each belonged to
  // then counts as not done, and its line is weighed as such. A preview
  // renames nothing and leaves the tree as it is.
  if (!app.opt.PreviewMode) {
    RemoveKilledPlaceholders(app, log);
    app.record->Placeholders = NewPlaceholderRecord(app.fs, app.style, log);
  }
  // Only a file in the log format (or still empty) is a journal; anything
  // else at that name is not the program's and is left alone.
  if (!app.fs.FileExists(journal)) return true;
  if (NothingButRoom(app, journal)) {
    // Killed before the journal's mark was written: nothing was recorded.
    app.fs.DeleteFile(journal);
    return true;
  }
  if (!IsLogFormat(app.fs, journal)) return true;
  // As before any run that writes the log: attributes must not block it.
  app.fs.SetAttributes(log, 0);
  bool wrote = false;
  if (!JournalToLog(app, journal, log, false, true, &wrote)) {
    app.NoteStatus(RunStatus::kFailed);
    app.con.Beep();
    ConWriteLn(app.con, Format(Tr(u"Das Journal \"%s\" konnte nicht in die Logdatei \"%s\" "
                                  u"übernommen werden!"),
                               {journal, app.opt.LogFileName}));
    return false;
  }
  if (wrote) {
    ConWriteLn(app.con, Format(Tr(u"Die Logdatei \"%s\" wurde aus dem Journal einer abgebrochenen "
                                  u"Umbenennung vervollständigt."),
                               {app.opt.LogFileName}));
    ConWriteLn(app.con, u"");
  }
  return true;
}

void SaveLog(App& app) {
  bool wrote = false;
  const bool saved = FinishRecord(app, &wrote);
  const String saving = Format(Tr(u"Speichere Logdatei \"%s\"..."), {app.opt.LogFileName});
  if (saved) {
    // On POSIX the line stands only for a log that was written; a run that
    // renamed nothing says so in its summary.
    if (wrote || app.style != PathStyle::kPosix) {
      const InVoice chatter(app.progress, Voice::kChatter);
      ConWriteLn(app.con, saving + u"OK.");
    }
    return;
  }
  app.NoteStatus(RunStatus::kFailed);
  ConWrite(app.con, saving);
  app.con.Beep();
  ConWriteLn(app.con, Tr(u"Fehler!"));
  ConWriteLn(app.con, Format(Tr(u"Die Logdatei \"%s\" konnte nicht erstellt werden%s!"),
                             {app.opt.LogFileName, app.FailureReason()}));
}

void SaveLogAfterError(App& app) {
  bool wrote = false;
  FinishRecord(app, &wrote);
}

}  // namespace fnclean
