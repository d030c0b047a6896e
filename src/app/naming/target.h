// The rules a name keeps so that it works where it goes: on Windows (always
// for the names a run changes there) and on the file system a tree is meant
// for (-z windows, onedrive, mac, linux).
#pragma once

#include <cstddef>

#include "support/paths.h"
#include "support/strings.h"

namespace fnclean {

/// Where the cleaned names are meant to work.
enum class Target { kNone, kWindows, kOneDrive, kMac, kLinux };

/// The target named `text` ("windows", "onedrive", "mac", "linux", in any
/// case). False, with `target` unchanged, for any other text.
bool ParseTarget(StringView text, Target* target);

/// The name of `target` as the command line takes it; empty for kNone.
StringView TargetName(Target target);

/// How the length of a name is counted.
enum class NameUnit { kNone, kUtf16, kUtf8 };

/// The rules of one target (or of the Windows system itself).
struct NameRules {
  /// No < > : " / \ | ? * and no character U+0000..U+001F.
  bool windows_chars = false;
  /// No ":" and no "/".
  bool mac_chars = false;
  /// No device name (CON, PRN, AUX, NUL, COM0-9, LPT0-9, COM/LPT with ¹²³),
  /// in any case, with any extension.
  bool device_names = false;
  /// No ".lock", "desktop.ini" (any case), no "~$" at the start, no "_vti_"
  /// anywhere, no blank at the start.
  bool cloud_names = false;
  /// The whole name ends in neither a blank nor a dot.
  bool trim_end = false;
  /// Names that differ only in letter case, or in normalization form, name
  /// the same entry.
  bool fold_case = false;
  bool fold_forms = false;
  /// Names are written in their composed form (NFC), as the tools of the
  /// system expect them; a system that compares forms alike keeps the form
  /// it finds.
  bool compose = false;
  /// The longest name, counted in `unit`; 0: no limit of its own.
  NameUnit unit = NameUnit::kNone;
  size_t max_name = 0;
  /// The longest path below the start folder, in UTF-16 units; 0: none.
  size_t max_path = 0;
  /// Every name of the walk keeps the rules, also one the cleaning leaves
  /// as it is (a target). Otherwise only names the cleaning changes do.
  bool whole_names = false;
};

/// The rules of `target` on a system that spells paths in `host` style.
/// Without a target, Windows still asks of every name a run changes what it
/// enforces itself: no device name, no blank or dot at the end. POSIX asks
/// nothing then.
NameRules RulesFor(Target target, PathStyle host);

/// True when the rules refuse `name` as a whole although each of its
/// characters may stand: a device name, ".lock", "desktop.ini", "_vti_".
bool NameRefused(StringView name, const NameRules& rules);

/// Mends the cleaned `stem` and extension `ext` (with its dot; empty for a
/// folder) of one name to keep `rules`:
/// - with `compose` both are brought to NFC first;
/// - every character the rules forbid goes, from the stem and the extension;
///   where that brings blanks together in the stem one stays, and the stem
///   is trimmed;
/// - with `cloud_names` a "~$" at the start goes, and so does the "_" that
///   starts a "_vti_";
/// - with `trim_end` blanks and dots at the end of the whole name go;
/// - a stem left empty becomes "_";
/// - a name longer than `max_name` loses clusters (grapheme clusters) from
///   the end of its stem until it fits, its extension kept whole.
void MendName(String* stem, String* ext, const NameRules& rules);

/// True when `name` is not longer than the rules allow (always without a
/// limit).
bool NameFitsRules(StringView name, const NameRules& rules);

/// The length of the longest start of `stem` that ends on a cluster boundary
/// and makes `stem` + `tail` fit the rules; at least one cluster when the
/// stem has any, even where that does not fit.
size_t FittingStemLength(StringView stem, StringView tail, const NameRules& rules);

/// The stem and extension that numbered names ("_1", "_2", ...) are built
/// on, so that no number gives a name the rules refuse: `stem` and `ext` as
/// they are, but a device name's stem ends at its first dot (the rest joins
/// the extension: "nul.tar" + ".gz" numbers as "nul_1.tar.gz"), and a "_vti"
/// at the end of the stem loses its "_".
void NumberedParts(StringView stem, StringView ext, const NameRules& rules, String* base,
                   String* tail);

/// The form in which two names compare equal exactly when they name the same
/// entry under the rules: letter case folded as NTFS and exFAT fold it (each
/// UTF-16 unit by its simple upper case) where the rules fold case alone,
/// case and normalization form folded as APFS folds them (the canonical
/// caseless form) where they fold both. `fold_case` (the folders of a
/// Windows host) also folds each unit by its upper case.
String NameKey(StringView name, const NameRules& rules, bool fold_case);

}  // namespace fnclean
