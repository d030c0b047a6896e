// An App wired to the in-memory platform, as the walk and driver tests use it.
#pragma once

#include <memory>
#include <string>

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
    app->LogLines = std::make_unique<StringList>();
    app->DatFile = std::make_unique<TDatFile>();
    app->DatFileName = u"C:\\Tools\\fnclean.dat";
    app->LogFileName = u"C:\\Tools\\fnclean.log";
  }

  FakeFileSystem fs;
  FakeConsole con;
  FakeProcess process;
  std::unique_ptr<App> app;
};

}  // namespace fnclean
