// The running process on POSIX, and the bundle of the native platform.

#include <langinfo.h>
#include <locale.h>
#include <signal.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>

#include "platform/posix/posix_platform.h"
#include "support/codec.h"

namespace fnclean {
namespace {

/// The resolved path of `path`, or empty when it cannot be resolved.
std::string RealPath(const char* path) {
  char* resolved = realpath(path, nullptr);
  if (resolved == nullptr) return std::string();
  std::string result(resolved);
  std::free(resolved);
  return result;
}

class PosixProcess : public Process {
 public:
  PosixProcess(int argc, char** argv) {
    if (argc > 0 && argv[0] != nullptr) argv0_ = argv[0];
    for (int i = 1; i < argc; ++i) arguments_.push_back(DecodeUtf8Escaped(argv[i]));
  }

  String ProgramPath() override {
    // /proc knows the file even when the program was started through PATH
    // or a link; argv[0] is only what the caller said.
    std::string path = RealPath("/proc/self/exe");
    if (path.empty() && !argv0_.empty()) path = RealPath(argv0_.c_str());
    if (path.empty()) path = argv0_;
    return DecodeUtf8Escaped(path);
  }

  std::vector<String> Arguments() override { return arguments_; }

  char16_t OptionChar() const override { return u'-'; }

  FormatSettings LocaleFormatSettings() override {
    // A locale object of its own rather than setlocale: the process-wide C
    // locale stays "C", so no number or character handling changes with it.
    locale_t user = newlocale(LC_TIME_MASK, "", static_cast<locale_t>(nullptr));
    locale_t names = user != static_cast<locale_t>(nullptr)
                         ? user
                         : newlocale(LC_TIME_MASK, "C", static_cast<locale_t>(nullptr));
    FormatSettings settings;
    if (names == static_cast<locale_t>(nullptr)) return settings;
    const auto name = [names](nl_item item) {
      return DecodeSystemText(nl_langinfo_l(item, names));
    };
    for (int i = 0; i < 7; ++i) settings.ShortDayNames[i] = name(ABDAY_1 + i);
    for (int i = 0; i < 12; ++i) {
      settings.ShortMonthNames[i] = name(ABMON_1 + i);
      settings.LongMonthNames[i] = name(MON_1 + i);
    }
    freelocale(names);
    return settings;
  }

  void QuietCriticalErrors() override {}
  void RestoreErrorMode() override {}
  int ExitStatus(RunStatus status) const override { return static_cast<int>(status); }

 private:
  std::string argv0_;
  std::vector<String> arguments_;
};

}  // namespace

std::unique_ptr<Process> NewPosixProcess(int argc, char** argv) {
  return std::make_unique<PosixProcess>(argc, argv);
}

NativeSystem OpenNativeSystem(int argc, char** argv) {
  // A reader that goes away (output piped into head) makes writes fail with
  // EPIPE, which the console reports, instead of ending the process unseen.
  signal(SIGPIPE, SIG_IGN);
  NativeSystem native;
  native.fs = NewPosixFileSystem();
  native.console = NewPosixConsole(STDIN_FILENO, STDOUT_FILENO);
  native.process = NewPosixProcess(argc, argv);
  return native;
}

}  // namespace fnclean
