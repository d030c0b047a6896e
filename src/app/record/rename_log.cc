#include "app/record/rename_log.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>
#include <string>

#include "app/record/restore_record.h"
#include "app/undo/log_from_end.h"
#include "app/walk/preview.h"
#include "app/walk/rename.h"
#include "support/codec.h"
#include "support/error.h"
#include "system/konsole.h"
#include "system/text_file.h"

namespace fnclean {

namespace {

/// The mark at the start of every log and journal (UTF-16 LE).
constexpr std::string_view kMark = "\xFF\xFE";
/// The end of a line in the log, as UTF-16 LE bytes.
constexpr std::string_view kLineEnd{"\r\0\n\0", 4};

bool IsSeparator(char16_t c) { return c == u'\t' || c == u'|'; }

// The file the log path leads to; journal and history live beside it.
String RealLog(const App& app) { return app.fs.ResolveLink(app.LogFileName); }
String JournalOf(const String& log) { return log + u".journal"; }
String LockOf(const String& log) { return log + u".lock"; }
String HistoryOf(const String& log, int n) { return log + u"." + IntToStr(n); }

// The bytes of one log line, into `bytes`, whose room is reused.
void LineBytes(StringView from, StringView to, std::string* out) {
  std::string& bytes = *out;
  bytes.resize((from.size() + to.size() + 3) * 2);
  char* at = bytes.data();
  for (StringView part : {from, StringView(u"\t"), to, StringView(u"\r\n")}) {
    if constexpr (std::endian::native == std::endian::little) {
      std::memcpy(at, part.data(), part.size() * 2);
      at += part.size() * 2;
    } else {
      for (char16_t c : part) {
        *at++ = static_cast<char>(c & 0xFF);
        *at++ = static_cast<char>(c >> 8);
      }
    }
  }
}

// The mark and every complete line of a journal or log; a line cut short by
// a process killed while it wrote is dropped.
std::string CompleteLines(const std::string& bytes) {
  if (!bytes.starts_with(kMark)) return std::string(kMark);
  size_t end = kMark.size();
  for (size_t at = bytes.find(kLineEnd, end); at != std::string::npos;
       at = bytes.find(kLineEnd, at + 1)) {
    // Only a code unit boundary counts: the bytes "\r\0\n\0" can also
    // straddle two other characters.
    if (at % 2 == 0) end = at + kLineEnd.size();
  }
  return bytes.substr(0, end);
}

// True when an entry answers to `path`, file or folder.
bool Exists(App& app, const String& path) { return app.fs.GetAttributes(path) != -1; }

// Every line is written before its rename, so the last line of a killed
// run's journal may stand for a rename that never took place. It stays only
// when the rename did: the earlier name is gone and the new one is there.
void DropLastLineNotDone(App& app, std::string* bytes) {
  if (bytes->size() < kMark.size() + kLineEnd.size()) return;
  const size_t end = bytes->size() - kLineEnd.size();
  size_t start = kMark.size();
  for (size_t at = bytes->rfind(kLineEnd, end - 1); at != std::string::npos && at >= kMark.size();
       at = at == 0 ? std::string::npos : bytes->rfind(kLineEnd, at - 1)) {
    if (at % 2 == 0) {
      start = at + kLineEnd.size();
      break;
    }
  }
  String line;
  line.reserve((end - start) / 2);
  for (size_t i = start; i + 1 < end; i += 2)
    line.push_back(static_cast<char16_t>(static_cast<unsigned char>((*bytes)[i]) |
                                         static_cast<unsigned char>((*bytes)[i + 1]) << 8));
  String before, after;
  SplitLogLine(line, &before, &after);
  if (before.empty() || after.empty()) return;
  if (Exists(app, before) || !Exists(app, after)) bytes->resize(start);
}

// True for a journal of 0 bytes, or of nothing but the zero bytes of room
// the system reserved ahead of its first record.
bool NothingButRoom(App& app, const String& journal) {
  const int64_t size = app.fs.FileSize(journal);
  if (size == 0) return true;
  constexpr int64_t kMostRoom = int64_t{64} << 20;
  std::string bytes, error;
  if (size < 0 || size > kMostRoom || !app.fs.ReadFile(journal, kMostRoom, &bytes, &error))
    return false;
  return std::all_of(bytes.begin(), bytes.end(), [](char c) { return c == 0; });
}

// A file of the program's log format: the mark at its start.
bool IsLogFormat(App& app, const String& path) {
  std::string head, error;
  return app.fs.ReadFile(path, kMark.size(), &head, &error) && head == kMark;
}

// Makes room for a new log: the log becomes history file 1 and the files up
// to the first free number move up one place; with all nine there, the
// oldest is dropped. Every move is a no-replace rename and only a file in the
// log format is ever dropped, so a file of the user's at one of these names
// is never overwritten: the history then stops short of it.
void RotateHistory(App& app, const String& log) {
  if (app.fs.GetAttributes(log) == -1) return;
  int free = 1;
  while (free <= kHistoryDepth && app.fs.GetAttributes(HistoryOf(log, free)) != -1) ++free;
  if (free > kHistoryDepth) {
    free = kHistoryDepth;
    const String oldest = HistoryOf(log, free);
    if (!IsLogFormat(app, oldest) || !app.fs.DeleteFile(oldest)) return;
  }
  for (int n = free; n >= 1; --n)
    if (app.fs.RenameNoReplace(n == 1 ? log : HistoryOf(log, n - 1), HistoryOf(log, n)) !=
        RenameResult::kDone)
      return;
}

// Writes a whole log: replaced in one step where a temporary file can be
// made beside it, written in place where not.
bool WriteLogBytes(App& app, const String& log, const std::string& bytes) {
  std::string error;
  if (app.fs.WriteFileAtomic(log, bytes, &error)) return true;
  std::unique_ptr<AppendFile> file = app.fs.OpenAppend(log, AppendMode::kEmpty, &error);
  return file && file->Append(bytes) && file->Close();
}

// Makes the journal the log. When the journal is known to hold only complete lines, it is renamed
// over the log: one step that no signal can cut in half. Otherwise, or where that rename fails, its
// complete lines are written as the log and the journal is removed. `wrote` tells whether a log was
// made; a journal without a line is only removed. False, with the journal left for the next run, on
// failure.
bool JournalToLog(App& app, const String& journal, const String& log, bool complete, bool* wrote) {
  *wrote = false;
  // The new log keeps the earlier one's owner and mode, taken before the
  // earlier one moves into the history.
  app.fs.TakeOwnerAndMode(journal, log);
  if (complete) {
    RotateHistory(app, log);
    if (app.fs.ReplaceFile(journal, log)) {
      *wrote = true;
      return true;
    }
  }
  std::string bytes, error;
  if (!app.fs.ReadFile(journal, SIZE_MAX, &bytes, &error)) return false;
  const size_t read = bytes.size();
  bytes = CompleteLines(bytes);
  if (!complete) DropLastLineNotDone(app, &bytes);
  const bool clean = bytes.size() == read;
  if (bytes.size() > kMark.size()) {
    if (clean && !complete) {
      // A clean journal left by a killed run: the same single step.
      RotateHistory(app, log);
      if (app.fs.ReplaceFile(journal, log)) {
        *wrote = true;
        return true;
      }
    }
    RotateHistory(app, log);
    if (!WriteLogBytes(app, log, bytes)) return false;
    *wrote = true;
  }
  app.fs.DeleteFile(journal);
  return true;
}

// Writes the lines kept in `LogLines`; a log of 0 bytes is removed.
bool WriteLogFile(App& app, std::string* error) {
  const String text = JoinLines(*app.LogLines);
  const bool blank = std::all_of(text.begin(), text.end(), [](char16_t c) { return c <= 0x20; });
  if (!blank && !SaveTextFile(app.fs, app.LogFileName, text, kFormatUtf16, error)) return false;
  if (FileSize64(app.fs, app.LogFileName) == 0) app.fs.DeleteFile(app.LogFileName);
  return true;
}

// Closes the record of the run and makes it the log. True when the log holds
// every recorded rename (or nothing was recorded and the log is untouched).
bool FinishRecord(App& app) {
  App::RenameRecord& r = app.Record;
  if (!r.file) {
    std::string error;
    return WriteLogFile(app, &error);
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
    if (closed) return true;
    // The file could not be closed: it is written again whole, from its
    // complete lines. What cannot be read back stays as it is: the lines on
    // the disk are still the only record of the run.
    std::string bytes, error;
    if (!app.fs.ReadFile(r.path, SIZE_MAX, &bytes, &error)) return false;
    return WriteLogBytes(app, r.path, CompleteLines(bytes));
  }
  bool wrote = false;
  const bool saved = JournalToLog(app, r.path, RealLog(app), closed, &wrote);
  // A record of an undo belongs to the log that was there before.
  if (wrote) DropRestoreRecord(app, RealLog(app));
  return saved;
}

void ReportLogNotCreated(App& app) {
  app.NoteStatus(RunStatus::kFailed);
  app.con.Beep();
  ConWriteLn(app.con, Format(u"Die Logdatei \"%s\" konnte nicht erstellt werden%s!",
                             {app.LogFileName, app.FailureReason()}));
}

}  // namespace

std::vector<String> LogOwnedPaths(const App& app) {
  const String log = RealLog(app);
  std::vector<String> paths = {log, JournalOf(log), LockOf(log), RestoreRecordOf(log)};
  for (int n = 1; n <= kHistoryDepth; ++n) paths.push_back(HistoryOf(log, n));
  return paths;
}

bool LockTheLog(App& app) {
  app.LogLockResult = app.fs.LockLog(RealLog(app), &app.LogLock);
  if (app.LogLockResult != LockResult::kBusy) return true;
  // A preview changes nothing: it goes on, only the journal is not its to
  // complete.
  if (app.PreviewMode) return true;
  app.NoteStatus(RunStatus::kFailed);
  app.con.Beep();
  ConWriteLn(app.con, Format(u"Die Logdatei \"%s\" wird gerade von einem anderen Lauf benutzt!",
                             {app.LogFileName}));
  return false;
}

bool RecoverJournal(App& app) {
  // The journal of a run that holds the lock of the log is still being
  // written: only the run that holds the lock may complete it.
  if (app.LogLockResult == LockResult::kBusy) return true;
  const String log = RealLog(app);
  const String journal = JournalOf(log);
  // Only a file in the log format (or still empty) is a journal; anything
  // else at that name is not the program's and is left alone.
  if (!app.fs.FileExists(journal)) return true;
  if (NothingButRoom(app, journal)) {
    // Killed before the journal's mark was written: nothing was recorded.
    app.fs.DeleteFile(journal);
    return true;
  }
  if (!IsLogFormat(app, journal)) return true;
  // As before any run that writes the log: attributes must not block it.
  app.fs.SetAttributes(log, 0);
  bool wrote = false;
  if (!JournalToLog(app, journal, log, false, &wrote)) {
    app.NoteStatus(RunStatus::kFailed);
    app.con.Beep();
    ConWriteLn(app.con, Format(u"Das Journal \"%s\" konnte nicht in die Logdatei \"%s\" "
                               u"übernommen werden!",
                               {journal, app.LogFileName}));
    return false;
  }
  if (wrote) {
    DropRestoreRecord(app, log);
    ConWriteLn(app.con, Format(u"Die Logdatei \"%s\" wurde aus dem Journal einer abgebrochenen "
                               u"Umbenennung vervollständigt.",
                               {app.LogFileName}));
    ConWriteLn(app.con, u"");
  }
  return true;
}

bool OpenRenameRecord(App& app) {
  App::RenameRecord& r = app.Record;
  r = App::RenameRecord();
  const String log = RealLog(app);
  if (!app.fs.IsRegularFileOrMissing(log)) {
    ReportLogNotCreated(app);
    return false;
  }
  // Where attributes block renames, a read-only log cannot be replaced.
  const int32_t attributes = app.fs.GetAttributes(log);
  const bool replaceable =
      !app.fs.AttributesBlockRenames() || attributes == -1 || (attributes & kAttrReadOnly) == 0;
  std::string error;
  const String journal = JournalOf(log);
  if (replaceable) {
    r.file = app.fs.OpenAppend(journal, AppendMode::kNew, &error);
    if (r.file && r.file->Append(kMark)) {
      r.path = journal;
      return true;
    }
    if (r.file) {
      r.file.reset();
      app.fs.DeleteFile(journal);
    }
  }
  // No journal beside the log (a folder the user may not write to, a name
  // too long for the journal): the log itself is written in place.
  r.created = attributes == -1;
  r.file = app.fs.OpenAppend(log, AppendMode::kKeep, &error);
  if (r.file) {
    r.path = log;
    r.in_place = true;
    return true;
  }
  ReportLogNotCreated(app);
  return false;
}

String LogOfRun(const App& app, int n) {
  return n == 0 ? app.LogFileName : HistoryOf(RealLog(app), n);
}

void SplitLogLine(StringView line, String* before, String* after) {
  String* fields[2] = {before, after};
  before->clear();
  after->clear();
  size_t i = 0;
  for (String* field : fields) {
    while (i < line.size() && IsSeparator(line[i])) ++i;
    const size_t start = i;
    while (i < line.size() && !IsSeparator(line[i])) ++i;
    *field = Trim(line.substr(start, i - start));
  }
}

namespace {

[[noreturn]] void ThrowLogNotWritten(App& app) {
  throw IoError(
      U8(Format(u"Die Logdatei \"%s\" konnte nicht geschrieben werden", {app.LogFileName})));
}

// In place, the earlier log gives way only to the first rename that takes
// place: it is put back when that one fails.
bool PutEarlierLogBack(App::RenameRecord& r) {
  return r.file->Truncate() && (r.earlier.empty() || r.file->Append(r.earlier));
}

}  // namespace

void StageRename(App& app, const String& from, const String& to) {
  App::RenameRecord& r = app.Record;
  if (app.PreviewMode || !r.file) return;
  std::string& bytes = r.line;
  LineBytes(from, to, &bytes);
  if (r.in_place && r.lines == 0) {
    std::string error;
    if (r.earlier.empty() && !r.created && app.fs.FileSize(r.path) > 0 &&
        !app.fs.ReadFile(r.path, SIZE_MAX, &r.earlier, &error))
      ThrowLogNotWritten(app);
    if (r.file->Truncate() && r.file->Append(kMark) && r.file->Stage(bytes)) return;
    PutEarlierLogBack(r);
    ThrowLogNotWritten(app);
  }
  if (!r.file->Stage(bytes)) ThrowLogNotWritten(app);
}

void RecordRename(App& app, const String& from, const String& to) {
  if (app.PreviewMode) {
    ShowPlannedRename(app, from, to);
    return;
  }
  App::RenameRecord& r = app.Record;
  if (!r.file) {
    app.LogLines->push_back(Format(u"%s\t%s", {from, to}));
    return;
  }
  r.file->Confirm();
  ++r.lines;
  r.earlier = std::string();
}

void WithdrawRename(App& app) {
  App::RenameRecord& r = app.Record;
  if (app.PreviewMode || !r.file) return;
  const bool withdrawn = r.in_place && r.lines == 0 ? PutEarlierLogBack(r) : r.file->Withdraw();
  if (!withdrawn) ThrowLogNotWritten(app);
}

void SaveLog(App& app) {
  ConWrite(app.con, Format(u"Speichere Logdatei \"%s\"...", {app.LogFileName}));
  if (FinishRecord(app)) {
    ConWriteLn(app.con, u"OK.");
    return;
  }
  app.NoteStatus(RunStatus::kFailed);
  app.con.Beep();
  ConWriteLn(app.con, u"Fehler!");
  ConWriteLn(app.con, Format(u"Die Logdatei \"%s\" konnte nicht erstellt werden%s!",
                             {app.LogFileName, app.FailureReason()}));
}

void SaveLogAfterError(App& app) { FinishRecord(app); }

namespace {

// True when the restore is to stop after the line at hand: Esc, or Ctrl+C
// (or a request to end) while it runs.
bool RestoreStopRequested(App& app) {
  if (!app.Aborted && (app.con.EscPressed() || app.con.InterruptRequested())) app.Aborted = true;
  return app.Aborted;
}

// Where a stopped restore left the line undone already: the file is no
// longer under its current name, and its earlier name is there again.
bool LooksUndone(App& app) { return !Exists(app, app.OldName) && Exists(app, app.NewName); }

// Ends the restore as failed with a beep and `text` about the log, after an
// empty line.
void RestoreFails(App& app, const char16_t* text) {
  app.NoteStatus(RunStatus::kFailed);
  app.con.Beep();
  ConWriteLn(app.con, u"");
  ConWriteLn(app.con, Format(text, {app.LogFileName}));
}

}  // namespace

void RestoreFromLog(App& app) {
  LogFromEnd lines(app.fs, app.LogPieceBytes);
  if (!lines.Open(app.LogFileName)) {
    RestoreFails(app, u"Die Logdatei \"%s\" konnte nicht geladen werden!");
    return;
  }
  if (lines.Lines() == 0) {
    RestoreFails(app, u"Die Logdatei \"%s\" ist leer!");
    return;
  }
  const String log = RealLog(app);
  const uint64_t fingerprint = lines.Fingerprint();
  RestoreRecord record = ReadRestoreRecord(app, log, fingerprint);
  const int64_t total = lines.Lines();
  if (record.found && record.finished) {
    RestoreFails(app, u"Die Umbenennungen der Logdatei \"%s\" wurden bereits rückgängig gemacht!");
    return;
  }
  const bool continued = record.found;
  if (continued) {
    record.done = std::min(record.done, total);
    ConWriteLn(app.con, u"");
    ConWrite(app.con, Format(u"Die Rückumbenennung wird fortgesetzt, %s von %s Zeilen waren "
                             u"bereits erledigt...",
                             {IntToStr(record.done), IntToStr(total)}));
  } else {
    // Left behind should the restore be stopped or killed; where it cannot
    // be written, the restore goes on as it always did.
    record = RestoreRecord();
    WriteRestoreRecord(app, log, fingerprint, record);
  }
  int64_t done = record.done;
  String line;
  for (int64_t skipped = 0; skipped < done; ++skipped) lines.Previous(&line);
  for (; done < total; ++done) {
    if (RestoreStopRequested(app)) break;
    if (!lines.Previous(&line)) {
      // The log could not be read on: the record keeps what was done.
      RestoreFails(app, u"Die Logdatei \"%s\" konnte nicht geladen werden!");
      break;
    }
    app.progress.Tick(app.FileCount);
    SplitLogLine(line, &app.NewName, &app.OldName);
    if (app.OldName.empty() || app.NewName.empty() || app.OldName == app.NewName) continue;
    // A restore that continues passes over what a killed one had undone
    // after it last wrote its record.
    if (continued && LooksUndone(app)) continue;
    HeldAttributes held(app.fs, app.OldName);
    if (MoveWithRetries(app.fs, app.OldName, app.NewName, &held) == RenameResult::kDone) {
      ++app.FileCount;
      held.WriteBack(app.NewName);
      continue;
    }
    record.failed = true;
    held.WriteBack(app.OldName);
    app.NoteStatus(RunStatus::kFailed);
    app.con.Beep();
    ConWriteLn(app.con, u"");
    const String message =
        Format(u"Die Datei \"%s\" konnte nicht in \"%s\" rückumbenannt werden%s, (Taste)...",
               {app.OldName, ExtractFileName(app.NewName, app.style), app.FailureReason()});
    ConWrite(app.con, message);
    WaitForKey(app.con, message);
  }
  if (app.Aborted || done < total) {
    record.done = done;
    WriteRestoreRecord(app, log, fingerprint, record);
  } else if (!record.failed && app.style == PathStyle::kPosix) {
    // The log stays as it is; the mark beside it tells the next restore.
    record.done = total;
    record.finished = true;
    WriteRestoreRecord(app, log, fingerprint, record);
  } else {
    DropRestoreRecord(app, log);
  }
}

}  // namespace fnclean
