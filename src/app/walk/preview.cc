#include "app/walk/preview.h"

#include <memory>

#include "app/record/log_files.h"
#include "app/record/run_record.h"
#include "app/walk/preview_fs.h"
#include "system/konsole.h"
#include "system/messages.h"

namespace fnclean {

void RunAsPreview(App& app, void (*job)(App&)) {
  PreviewFileSystem overlay(app.fs);
  // The preview's console is the run's own console below its counter, so
  // that a quiet run stays quiet the same way, and its streams stay the run's.
  App preview(overlay, app.progress.Underlying(), app.process);
  preview.ShareRunOf(app);
  // The preview records nothing and notes no placeholder of the overlay:
  // a record of its own, empty, keeps it from the run's.
  preview.record = std::make_shared<RunRecord>();
  preview.progress.Follow(app.progress);
  try {
    job(preview);
  } catch (...) {
    app.NoteStatus(preview.Status);
    throw;
  }
  app.NoteStatus(preview.Status);
  app.Aborted = preview.Aborted;
  app.FileCount = preview.FileCount;
}

void ShowPlannedRename(App& app, const String& from, const String& to) {
  // Each line starts a new one, as a failure message does; the walk's end
  // closes the last.
  const InVoice answer(app.progress, Voice::kAnswer);
  ConWriteLn(app.con, u"");
  // A folder shows with its delimiter, both before and after.
  const String delimiter(app.fs.DirectoryExists(to) ? 1 : 0, PathDelimiter(app.style));
  ConWrite(app.con, Format(u"\"%s%s\" -> \"%s%s\"",
                           {from, delimiter, ExtractFileName(to, app.style), delimiter}));
}

bool PreviewLogCheck(App& app) {
  String log;
  if (app.fs.ExpandFileName(app.opt.LogFileName, &log)) {
    const String folder = ExtractFilePath(log, app.style);
    if ((folder.empty() || app.fs.DirectoryExists(folder)) && !app.fs.DirectoryExists(log))
      return LogMayBeReplaced(app);
  }
  app.NoteStatus(RunStatus::kFailed);
  app.con.Beep();
  ConWriteLn(app.con, Format(Tr(u"Die Logdatei \"%s\" konnte nicht erstellt werden!"),
                             {app.opt.LogFileName}));
  return false;
}

}  // namespace fnclean
