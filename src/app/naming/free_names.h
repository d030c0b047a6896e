// The names taken in the folder the walk is working in, so that the free
// numbered name of a cleaned file is found without asking the file system
// once per candidate.
#pragma once

#include <cstdint>
#include <unordered_map>
#include <vector>

#include "app/naming/target.h"
#include "support/strings.h"
#include "system/file_system.h"

namespace fnclean {

/// Taken names of one folder: read once from a listing when the first
/// collision there needs them, then kept up to date with the renames of this
/// run. Names compare as the file system compares them: exactly on POSIX,
/// without regard to letter case on Windows; and as the rules of a target
/// compare them where those fold more. Only the FileSystem interface is
/// asked, so any implementation of it gives the same names.
class FreeNames {
 public:
  /// The rules every name handed out keeps: a name they refuse counts as
  /// taken, and numbered names fit their length. Under a target
  /// (`whole_names`) a file also takes no name a folder has.
  void SetRules(const NameRules& rules) {
    rules_ = rules;
    Forget();
  }

  /// Makes `folder` (a folder path ending with a delimiter) the one the
  /// answers are about; forgets what was known when it is another one.
  void Enter(const String& folder);

  /// Forgets everything known; the next `Enter` starts afresh.
  void Forget() { Enter(String()); }

  /// True once the taken names of the folder have been read.
  bool Known() const { return state_ == State::kListed; }

  /// Reads the taken names of the folder afresh (the first time, or after a
  /// rename found a name taken that was thought free).
  void Reload(FileSystem& fs);

  /// True when `name` in the folder must not be used as a target: the rules
  /// refuse it, an entry that is not a folder answers to it (with
  /// `any_entry`, any entry at all: the target of a folder), or it is one of
  /// `own` (full paths, compared with SameText).
  bool Taken(FileSystem& fs, const String& name, const std::vector<String>& own,
             bool any_entry = false);

  /// True when the listing shows a folder by `name`: a target no suffix
  /// search would move away from.
  bool HoldsFolder(const String& name) const;

  /// Notes that the file system refused `name` as taken although the
  /// listing did not show it (another process, or a file system that folds
  /// letter case where the listing cannot tell).
  void MarkTaken(const String& name);

  /// The lowest free name of `stem` + `ext`: the name itself, else
  /// `stem_1` + `ext`, `stem_2` + `ext`, ..., the stem shortened as far as
  /// needed for the name to fit the file system and the rules. Reads the
  /// folder first if not yet done.
  /// `any_entry` as for `Taken`.
  String Find(FileSystem& fs, StringView stem, StringView ext, const std::vector<String>& own,
              bool any_entry = false);

  /// Notes a rename of this run inside the folder; `folder` when the entry
  /// renamed is a folder.
  void Moved(StringView from, StringView to, bool folder = false);

 private:
  enum class State { kUnknown, kListed, kUnlisted };

  String Key(StringView name) const;
  bool OwnFile(StringView name, const std::vector<String>& own) const;

  String folder_;
  bool fold_case_ = false;
  State state_ = State::kUnknown;
  NameRules rules_;
  // Keys of entries that are not folders, and of folders, each with the
  // number of entries that answer to it (more than one where the rules fold
  // names the file system keeps apart).
  std::unordered_map<String, int> taken_;
  std::unordered_map<String, int> folders_;
  // Per stem and extension (as keys): every numbered name below this number
  // is taken, so a search starts here. Cleared when a numbered name is freed.
  std::unordered_map<String, int64_t> next_;
};

/// `stem` + `suffix` + `ext`, with as many characters taken from the end of
/// the stem as it takes for the name to fit `rules` (whole grapheme
/// clusters) and the file system (never half of a surrogate pair, never all
/// of the stem; never the extension).
String FittedName(const FileSystem& fs, StringView stem, StringView suffix, StringView ext,
                  const NameRules& rules = NameRules());

}  // namespace fnclean
