#include "platform/win32/process_win32.h"

#include "platform/win32/console_win32.h"
#include "platform/win32/file_system_win32.h"
#include "platform/win32/windows_support.h"
#include "support/command_line.h"
#include "support/strings.h"

namespace fnclean::win32 {

namespace {

String LocaleString(LCTYPE type) {
  wchar_t buffer[128];
  int length = ::GetLocaleInfoEx(LOCALE_NAME_USER_DEFAULT, type, buffer, ARRAYSIZE(buffer));
  // The length counts the terminating NUL.
  return length > 1 ? FromWide(buffer, static_cast<size_t>(length - 1)) : String();
}

class Win32Process : public Process {
 public:
  String ProgramPath() override {
    // Paths may exceed MAX_PATH; grow until the name fits.
    for (DWORD size = MAX_PATH;; size *= 2) {
      std::wstring buffer(size, L'\0');
      DWORD length = ::GetModuleFileNameW(nullptr, buffer.data(), size);
      if (length == 0) return String();
      if (length < size) return FromWide(buffer.data(), length);
      if (size >= 0x10000) return FromWide(buffer.data(), length);
    }
  }

  bool ProgramFolderWritable() override {
    // Access rules on Windows are lists that a permission test cannot read
    // reliably; creating a file is the test that counts.
    const String path = ProgramPath();
    const size_t delimiter = path.find_last_of(u"\\:");
    if (delimiter == String::npos) return true;  // unknown: keep the files beside it
    const String folder = path.substr(0, delimiter + 1);
    const String stem = folder + u"fnclean-" + IntToStr(::GetCurrentProcessId()) + u"-";
    for (int attempt = 0; attempt < 16; ++attempt) {
      const String probe = stem + IntToStr(attempt) + u".tmp";
      HANDLE file = ::CreateFileW(SystemPath(probe), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                  FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
      if (file != INVALID_HANDLE_VALUE) {
        ::CloseHandle(file);
        return true;
      }
      const DWORD error = ::GetLastError();
      if (error != ERROR_FILE_EXISTS && error != ERROR_ALREADY_EXISTS) return false;
    }
    return false;
  }

  String UserFolder(UserFiles) override {
    const DWORD size = ::GetEnvironmentVariableW(L"LOCALAPPDATA", nullptr, 0);
    if (size <= 1) return String();
    std::wstring buffer(size, L'\0');
    const DWORD length = ::GetEnvironmentVariableW(L"LOCALAPPDATA", buffer.data(), size);
    if (length == 0 || length >= size) return String();
    String folder = FromWide(buffer.data(), length);
    if (folder.back() != u'\\') folder += u'\\';
    folder += u"fnclean";
    // A failure shows later, when a file is written there.
    ::CreateDirectoryW(SystemPath(folder), nullptr);
    return folder + u'\\';
  }

  std::vector<String> Arguments() override {
    return SplitWindowsCommandLine(FromWide(::GetCommandLineW()));
  }

  char16_t OptionChar() const override { return u'/'; }

  FormatSettings LocaleFormatSettings() override {
    FormatSettings settings;
    // Sunday first; the system counts its day names from Monday.
    settings.ShortDayNames[0] = LocaleString(LOCALE_SABBREVDAYNAME7);
    for (int day = 1; day < 7; ++day) {
      settings.ShortDayNames[day] = LocaleString(LOCALE_SABBREVDAYNAME1 + day - 1);
    }
    for (int month = 0; month < 12; ++month) {
      settings.ShortMonthNames[month] = LocaleString(LOCALE_SABBREVMONTHNAME1 + month);
      settings.LongMonthNames[month] = LocaleString(LOCALE_SMONTHNAME1 + month);
    }
    return settings;
  }

  void QuietCriticalErrors() override {
    UINT previous = ::SetErrorMode(SEM_FAILCRITICALERRORS);
    if (!quiet_) saved_mode_ = previous;
    quiet_ = true;
  }

  void RestoreErrorMode() override {
    if (!quiet_) return;
    ::SetErrorMode(saved_mode_);
    quiet_ = false;
  }

  // As on POSIX, so that a batch file ("if errorlevel 1", "&&") and a
  // scheduled task see how the run ended.
  int ExitStatus(RunStatus status) const override { return static_cast<int>(status); }

 private:
  bool quiet_ = false;
  UINT saved_mode_ = 0;
};

}  // namespace

std::unique_ptr<Process> NewProcess() { return std::make_unique<Win32Process>(); }

}  // namespace fnclean::win32

namespace fnclean {

NativeSystem OpenNativeSystem(int /*argc*/, char** /*argv*/) {
  // The command line is taken from the system in its wide form, so argv and
  // its code-page conversion are not needed.
  NativeSystem system;
  system.fs = win32::NewFileSystem();
  system.console = win32::NewConsole();
  system.process = win32::NewProcess();
  return system;
}

}  // namespace fnclean
