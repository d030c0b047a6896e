// Text files in the formats the program reads and writes, file sizes and
// drive checks.
#pragma once

#include <cstdint>
#include <string>

#include "support/strings.h"
#include "system/file_system.h"

namespace fnclean {

/// Format codes of a text file.
enum : uint8_t {
  kFormatUnreadable = 0,
  kFormatAnsi = 1,
  kFormatUtf16 = 2,
  kFormatRtf = 3,
  kFormatUtf8 = 4,
};

/// The format of a file judged from its first four bytes; 0 when it cannot
/// be read or its name is longer than 259 characters. Never fails otherwise.
uint8_t TextFileFormat(FileSystem& fs, const String& FileName);

/// Reads a text file of any format as plain text, every line followed by
/// CR LF. `Format` holds the code of `TextFileFormat` even when the load
/// fails; `Text` is empty on failure. False, with the reason in `failure`,
/// when the file cannot be opened, read or decoded.
bool LoadTextFile(FileSystem& fs, const String& FileName, uint8_t* Format, String* Text,
                  Failure* failure);

/// `LoadTextFile` without the format.
bool LoadText(FileSystem& fs, const String& FileName, String* Text, Failure* failure);

/// Writes `Text` in `Format` (0 and 1 ANSI, 3 RTF, 4 UTF-8 with mark, every
/// other code UTF-16 LE with mark), every line followed by CR LF and nothing
/// after a NUL. Replaces the file in one step: on failure the earlier file
/// stays as it was. False, with the reason in `failure`, when it cannot be
/// written.
bool SaveTextFile(FileSystem& fs, const String& FileName, StringView Text, uint8_t Format,
                  Failure* failure);

/// Size in bytes; -1 when nothing is there.
int64_t FileSize64(FileSystem& fs, const String& FileName);

/// Total bytes of the drive that holds `Path`; -1 when it does not answer.
int64_t DiskSize(FileSystem& fs, const String& Path);

/// True when `DiskSize` of `Path` is greater than -1.
bool DriveReady(FileSystem& fs, const String& Path);

}  // namespace fnclean
