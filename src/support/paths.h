// Splitting and joining of path strings. Windows paths separate folders with
// "\" and end a drive part with ":"; POSIX paths use "/" alone.
#pragma once

#include "support/strings.h"

namespace fnclean {

enum class PathStyle { kWindows, kPosix };

/// The folder delimiter of `style`: "\" or "/".
char16_t PathDelimiter(PathStyle style);

/// True for a character that ends a folder or drive part: "\" and ":" on
/// Windows, "/" on POSIX.
bool IsPathBreak(char16_t c, PathStyle style);

/// The part up to and including the last path break; empty when there is none.
String ExtractFilePath(StringView path, PathStyle style);

/// The part behind the last path break.
String ExtractFileName(StringView path, PathStyle style);

/// The drive part: "C:" for a lettered drive, "\\server\share" for a network
/// path, empty otherwise (always empty on POSIX).
String ExtractFileDrive(StringView path, PathStyle style);

/// `path` with the delimiter appended unless it already ends with one.
String IncludeTrailingPathDelimiter(StringView path, PathStyle style);

/// Position of the extension's "." in `name`: the last "." that has no path
/// break after it. `npos` when the name has no extension. On POSIX the dots
/// that begin a name mark a hidden file and belong to the stem, as POSIX
/// tools split names: ".bashrc" and "..x" have no extension, ".config.old"
/// has ".old". Windows counts every dot, so ".htaccess" is all extension.
size_t ExtensionStart(StringView name, PathStyle style);

/// True for a cleaned stem that cannot stand for a name and takes "_" in its
/// place: the empty stem, and on POSIX also "." and "..", which would name
/// a folder and its parent.
bool NeedsPlaceholderStem(StringView stem, PathStyle style);

/// `path` with its extension replaced by `ext` (which includes its "."), or
/// with `ext` appended when it has none.
String ChangeFileExt(StringView path, StringView ext, PathStyle style);

}  // namespace fnclean
