// The allowed-characters data file.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "support/strings.h"
#include "system/console.h"
#include "system/file_system.h"

namespace fnclean {

/// The characters a name may keep when the filter is on.
/// The largest data file that is loaded (16 MiB); an allowed-characters list
/// never comes near it.
inline constexpr int64_t kMaxDatFileBytes = 16 * 1024 * 1024;

class TDatFile {
 public:
  /// Starts with the built-in default set.
  TDatFile();
  /// Starts with `allowed` as the allowed characters.
  explicit TDatFile(StringView allowed) : FDaten(allowed) { Index(); }

  /// True when `C` is one of the allowed characters (exact, case counts).
  bool FindChar(char16_t C) const;

  /// Loads the allowed characters from the first "AllowedChars=" entry of
  /// `Filename`, writing its progress line and any failure to `con`. True
  /// when the entry was found with a value; false, with no characters left,
  /// otherwise. A file larger than `kMaxDatFileBytes`, or one that is not a
  /// regular file, fails to load.
  bool Load(FileSystem& fs, Console& con, const String& Filename);

  const String& Daten() const { return FDaten; }

 private:
  void Index();

  String FDaten;
  std::array<uint64_t, 0x10000 / 64> units_{};  // bit c: the code unit c is allowed
};

/// The built-in default set of allowed characters.
StringView DefaultAllowedChars();

/// The default content of a new data file: its two lines.
String DefaultDatFileText();

/// Writes the default content to `FileName` as UTF-16 with mark, in one step.
bool WriteDefaultDatFile(FileSystem& fs, const String& FileName, Failure* failure);

}  // namespace fnclean
