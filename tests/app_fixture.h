// An App wired to the in-memory platform, as the walk and driver tests use it.
#pragma once

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "app/cli/driver.h"
#include "app/record/run_record.h"
#include "app/run/app.h"
#include "fakes.h"

namespace fnclean {

/// The banner of the Windows program at the start of every run, as the
/// fake console records it.
inline std::string WindowsBanner() {
  return "\r\nfnclean.exe V1.0 (D10.3)\r\n"
         "Geschrieben vom fnclean-Team. Copyright (c) 2025\r\n"
         "    E-Mail: fnclean@example.org, Internet: https://fnclean.example.org\r\n\r\n";
}

struct FakeApp {
  explicit FakeApp(PathStyle style = PathStyle::kWindows) : fs(style) {
    if (style == PathStyle::kPosix) {
      process.program_path = u"/opt/fnclean/fnclean";
      process.option_char = u'-';
    }
    app = std::make_unique<App>(fs, con, process);
    app->record = std::make_shared<RunRecord>();
    app->record->LogLines = std::make_unique<StringList>();
    app->DatFile = std::make_unique<TDatFile>();
    app->opt.DatFileName = u"C:\\Tools\\fnclean.dat";
    app->opt.LogFileName = u"C:\\Tools\\fnclean.log";
  }

  FakeFileSystem fs;
  FakeConsole con;
  FakeProcess process;
  std::unique_ptr<App> app;
};

/// The console text of one whole run of the program with `args` on `fs`, as
/// the POSIX program (in /Tools) where `fs` is POSIX, else as the Windows one
/// (in C:\Tools). `status` receives how the run ended; Esc is pressed at the
/// `esc_on_poll`-th poll (0: never).
inline std::string RunOn(FakeFileSystem& fs, std::vector<String> args, RunStatus* status = nullptr,
                         int esc_on_poll = 0) {
  FakeConsole con;
  con.esc_on_poll = esc_on_poll;
  FakeProcess process;
  if (fs.Style() == PathStyle::kPosix) {
    process.program_path = u"/Tools/fnclean";
    process.option_char = u'-';
  }
  process.arguments = std::move(args);
  App app(fs, con, process);
  RunProgram(app);
  if (status) *status = app.Status;
  return con.Text();
}

}  // namespace fnclean
