// Folders of the Windows platform tests.
#pragma once

#include "platform/win32/windows_support.h"
#include "support/strings.h"

namespace fnclean::win32 {

/// Creates a new, empty folder under the system's temporary folder, named
/// `stem` followed by the process id and a number, and returns its path
/// (without a trailing "\"); empty when none could be made. Process ids come
/// again (under Wine with every new server), so a name already taken, e.g.
/// by a folder that a crashed run left behind, is passed over, never reused.
inline String NewTestFolder(const String& stem) {
  wchar_t temp[MAX_PATH + 1];
  const DWORD length = ::GetTempPathW(MAX_PATH + 1, temp);
  if (length == 0 || length > MAX_PATH) return String();
  const String base = FromWide(temp, length) + stem + IntToStr(::GetCurrentProcessId()) + u"-";
  static int counter = 0;
  for (int attempt = 0; attempt < 10000; ++attempt) {
    const String folder = base + IntToStr(++counter);
    if (::CreateDirectoryW(Wide(folder), nullptr)) return folder;
    if (::GetLastError() != ERROR_ALREADY_EXISTS) break;
  }
  return String();
}

}  // namespace fnclean::win32
