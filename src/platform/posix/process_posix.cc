#include "platform/posix/process_posix.h"

#include <errno.h>
#include <langinfo.h>
#include <locale.h>
#include <pwd.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>

#include "platform/posix/code_page_posix.h"
#include "platform/posix/console_posix.h"
#include "platform/posix/file_system_posix.h"
#include "platform/posix/messages_posix.h"
#include "platform/posix/posix_platform.h"
#include "platform/posix/terminal_posix.h"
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

/// The user's home folder: $HOME when it is absolute, else the password
/// database's entry; empty when neither knows one.
std::string HomeFolder() {
  const char* home = std::getenv("HOME");
  if (home != nullptr && home[0] == '/') return home;
  const passwd* entry = getpwuid(getuid());
  if (entry != nullptr && entry->pw_dir != nullptr && entry->pw_dir[0] == '/') return entry->pw_dir;
  return std::string();
}

/// Creates `folder` and the folders above it that are missing, private to
/// the user as the base directory rules ask. Failures show later, when a
/// file is written there.
void MakeFolders(const std::string& folder) {
  for (size_t at = folder.find('/', 1);; at = folder.find('/', at + 1)) {
    const std::string part = folder.substr(0, at);
    if (mkdir(part.c_str(), 0700) != 0 && errno != EEXIST) return;
    if (at == std::string::npos) return;
  }
}

class PosixProcess : public Process {
 public:
  PosixProcess(int argc, char** argv) {
    if (argc > 0 && argv[0] != nullptr) argv0_ = argv[0];
    for (int i = 1; i < argc; ++i) arguments_.push_back(DecodeUtf8Escaped(argv[i]));
    const std::vector<std::string> languages = UserLanguagesOfEnvironment();
    if (!languages.empty()) catalog_ = LoadMessageCatalog(LocaleFolder(), languages);
  }

  String Translate(StringView german) override {
    if (!catalog_) return String(german);
    std::optional<String> text = catalog_->Find(german);
    return text ? std::move(*text) : String(german);
  }

  String ProgramPath() override {
    // /proc knows the file even when the program was started through PATH
    // or a link; argv[0] is only what the caller said.
    std::string path = RealPath("/proc/self/exe");
    if (path.empty() && !argv0_.empty()) path = RealPath(argv0_.c_str());
    if (path.empty()) path = argv0_;
    return DecodeUtf8Escaped(path);
  }

  bool ProgramFolderWritable() override {
    std::string path = RealPath("/proc/self/exe");
    if (path.empty() && !argv0_.empty()) path = RealPath(argv0_.c_str());
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos) return true;  // unknown: keep the files beside it
    const std::string folder = slash == 0 ? std::string("/") : path.substr(0, slash);
    return access(folder.c_str(), W_OK) == 0;
  }

  String ShippedFolder() override {
    // <prefix>/bin/fnclean ships its files in <prefix>/share/fnclean.
    const std::string path = RealPath("/proc/self/exe");
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos) return String();
    const std::string folder = path.substr(0, slash);
    if (!folder.ends_with("/bin")) return String();
    return DecodeUtf8Escaped(folder.substr(0, folder.size() - 4) + "/share/fnclean/");
  }

  // The catalogs of the languages: <prefix>/share/locale for a program in
  // <prefix>/bin, else (a build folder, a portable copy) the folder "locale"
  // beside the program.
  static std::string LocaleFolder() {
    const std::string path = RealPath("/proc/self/exe");
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos) return std::string();
    const std::string folder = path.substr(0, slash);
    if (folder.ends_with("/bin")) return folder.substr(0, folder.size() - 4) + "/share/locale";
    return folder + "/locale";
  }

  String UserFolder(UserFiles kind) override {
    // The XDG base directories; a relative value is to be ignored.
    const bool settings = kind == UserFiles::kSettings;
    const char* given = std::getenv(settings ? "XDG_CONFIG_HOME" : "XDG_STATE_HOME");
    std::string base;
    if (given != nullptr && given[0] == '/') {
      base = given;
    } else {
      const std::string home = HomeFolder();
      if (home.empty()) return String();
      base = home + (settings ? "/.config" : "/.local/state");
    }
    while (base.size() > 1 && base.back() == '/') base.pop_back();
    const std::string folder = (base == "/" ? std::string() : base) + "/fnclean";
    MakeFolders(folder);
    return DecodeUtf8Escaped(folder + "/");
  }

  std::vector<String> Arguments() override { return arguments_; }

  char16_t OptionChar() const override { return u'-'; }

  std::unique_ptr<CodePage> OpenCodePage(StringView name) override {
    return OpenIconvCodePage(name);
  }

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
  std::optional<MessageCatalog> catalog_;
};

}  // namespace

std::unique_ptr<Process> NewPosixProcess(int argc, char** argv) {
  return std::make_unique<PosixProcess>(argc, argv);
}

NativeSystem OpenNativeSystem(int argc, char** argv) {
  HoldInterruptSignals();
  // A reader that goes away (output piped into head) makes writes fail with
  // EPIPE, which the console reports, instead of ending the process unseen.
  signal(SIGPIPE, SIG_IGN);
  NativeSystem native;
  native.fs = NewPosixFileSystem();
  native.console = NewPosixConsole(STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO);
  native.process = NewPosixProcess(argc, argv);
  return native;
}

}  // namespace fnclean
