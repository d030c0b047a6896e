// The program's texts in the user's language.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "support/strings.h"

namespace fnclean {

class Process;

/// The text `german` in the user's language: every text a user reads is
/// written in German where it is used and passes through here, so that the
/// German text is the key of its translation. Where the running process knows
/// no translation (a German or C locale, Windows, no process installed by
/// `SpeakTheUsersLanguage`), the text comes back as it is, byte for byte.
/// A "%s" of the text stays in its translation.
String Tr(StringView german);

/// Marks a text that `Tr` is asked for later, where it is used: a table of
/// texts, a constant. Gives the text as it is.
constexpr StringView TrLater(StringView german) { return german; }

/// While it lives, `Tr` asks `process` for its translations; the one before
/// comes back after. Made before any worker starts and ended after the last.
class SpeakTheUsersLanguage {
 public:
  explicit SpeakTheUsersLanguage(Process& process);
  ~SpeakTheUsersLanguage();
  SpeakTheUsersLanguage(const SpeakTheUsersLanguage&) = delete;
  SpeakTheUsersLanguage& operator=(const SpeakTheUsersLanguage&) = delete;

 private:
  Process* before_;
};

/// The translations of one compiled message catalog (a GNU .mo file). Its
/// texts end lines with LF; the program's with CR LF, and either way round
/// the lookup turns one into the other.
class MessageCatalog {
 public:
  /// The catalog in `bytes`, or nothing where they are no .mo file (too
  /// short, a wrong mark, tables outside the file). A message without a
  /// translation, or with an empty one, is left out; so is the header.
  static std::optional<MessageCatalog> FromMo(std::string_view bytes);

  /// The translation of `german`, or nothing where the catalog has none.
  std::optional<String> Find(StringView german) const;

  /// How many messages it translates.
  size_t size() const { return texts_.size(); }

 private:
  std::map<std::string, String, std::less<>> texts_;
};

}  // namespace fnclean
