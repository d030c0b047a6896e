#include "app/undo/newer_runs.h"

#include <algorithm>

#include "app/record/log_files.h"
#include "app/record/log_format.h"
#include "app/record/restore_record.h"
#include "app/record/run_record.h"
#include "app/undo/line_check.h"
#include "app/undo/log_from_end.h"

namespace fnclean {

namespace {

// `path` as one word of a POSIX shell's command line.
String ShellWord(const String& path) {
  const bool plain = std::all_of(path.begin(), path.end(), [](char16_t c) {
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') ||
           c == u'/' || c == u'.' || c == u'_' || c == u'-';
  });
  if (plain) return path;
  String word = u"'";
  for (const char16_t c : path) word += c == u'\'' ? String(u"'\\''") : String(1, c);
  return word + u"'";
}

}  // namespace

std::vector<NewerRun> NewerRuns(App& app, const String& log) {
  std::vector<NewerRun> runs;
  String base;
  const int number = HistoryNumber(log, &base);
  for (int n = 0; n < number; ++n) {
    const String path = n == 0 ? base : HistoryOf(base, n);
    if (app.fs.FileExists(path)) runs.push_back({n, path});
  }
  return runs;
}

std::vector<int> RunsInTheWay(App& app, const std::vector<NewerRun>& runs,
                              const std::vector<uint64_t>& needed) {
  std::vector<int> in_the_way;
  String line, before, after;
  for (const NewerRun& run : runs) {
    LogFromEnd lines(app.fs, app.record->LogPieceBytes);
    // A log that cannot be read cannot be undone either; its run is not
    // known to be in the way.
    if (!lines.Open(run.path)) continue;
    const RestoreRecord record = ReadRestoreRecord(app, run.path, lines.Fingerprint());
    if (record.found && record.finished) continue;
    while (lines.Previous(&line)) {
      SplitLogPaths(line, app.style, &before, &after);
      if (before == after || CheckLogLine(before, after, app.style) != LineFault::kNone) continue;
      if (!std::binary_search(needed.begin(), needed.end(), PathKey(before, app.style))) continue;
      // Where its new name is gone, the line was undone or its entry moved
      // on: it holds nothing back.
      if (!app.Exists(after)) continue;
      in_the_way.push_back(run.number);
      break;
    }
  }
  return in_the_way;
}

String UndoCommand(App& app, const String& log, int number) {
  String base;
  HistoryNumber(log, &base);
  const String program = ExtractFileName(app.ProgramPath, app.style);
  const bool named = base != app.fs.ResolveLink(app.opt.DefaultLogFileName);
  if (app.style == PathStyle::kPosix) {
    String command = program + u" -r " + IntToStr(number);
    if (named) command += u" -e " + ShellWord(base);
    return command;
  }
  if (number == 0 && !named) return program + u" /R";
  return program + u" /R /E:\"" + (number == 0 ? base : HistoryOf(base, number)) + u"\"";
}

}  // namespace fnclean
