/*
 * Picks message catalogs by the locale variables and loads the first that can be read and parsed.
 * UserLanguages works on the values it is given alone, and UserLanguagesOfEnvironment feeds it
 * those of the process. The order of its list is the order in which LoadMessageCatalog tries the
 * files, and an empty list yields no catalog.
 */
#include "platform/posix/messages_posix.h"

#include <cstdlib>

#include "platform/posix/file_content_posix.h"
#include "support/codec.h"

namespace fnclean {
namespace {

std::string Variable(const char* name) {
  const char* value = std::getenv(name);
  return value == nullptr ? std::string() : std::string(value);
}

// "en_US.UTF-8@euro" without its code set and modifier: "en_US".
std::string WithoutCodeSet(std::string name) {
  const size_t cut = name.find_first_of(".@");
  if (cut != std::string::npos) name.resize(cut);
  return name;
}

// The whole file at `path`, or nothing.
std::optional<std::string> ReadWholeFile(const std::string& path) {
  constexpr size_t kMost = 64u << 20;  // no catalog is that large
  std::string bytes;
  Failure failure;
  // One byte more than the limit is asked for, so a file of exactly 64 MiB still passes while a
  // larger one shows by its size.
  if (!PosixReadFile(DecodeUtf8Escaped(path), kMost + 1, &bytes, &failure) || bytes.size() > kMost)
    return std::nullopt;
  return bytes;
}

}  // namespace

std::vector<std::string> UserLanguages(const std::string& lc_all, const std::string& lc_messages,
                                       const std::string& lang, const std::string& language) {
  const std::string locale = !lc_all.empty() ? lc_all : !lc_messages.empty() ? lc_messages : lang;
  // The C locale speaks the program's own language, whatever LANGUAGE says.
  if (locale.empty() || locale == "C" || locale == "POSIX" || locale.starts_with("C.")) return {};
  const std::string wanted = language.empty() ? locale : language;
  std::vector<std::string> names;
  size_t from = 0;
  // "fr_CA:de:en" gives fr_CA and fr, then stops at de, so en is not tried. Empty entries are
  // passed over, and "en_US:en" lists en twice, which merely repeats a lookup.
  for (;;) {
    const size_t colon = wanted.find(':', from);
    const std::string entry = WithoutCodeSet(
        wanted.substr(from, colon == std::string::npos ? std::string::npos : colon - from));
    if (!entry.empty() && entry != "C" && entry != "POSIX") {
      const std::string base = entry.substr(0, entry.find('_'));
      // German is the program's own language: nothing after it is asked.
      if (base == "de") return names;
      names.push_back(entry);
      if (base != entry) names.push_back(base);
    }
    if (colon == std::string::npos) return names;
    from = colon + 1;
  }
}

std::vector<std::string> UserLanguagesOfEnvironment() {
  return UserLanguages(Variable("LC_ALL"), Variable("LC_MESSAGES"), Variable("LANG"),
                       Variable("LANGUAGE"));
}

std::optional<MessageCatalog> LoadMessageCatalog(const std::string& locale_folder,
                                                 const std::vector<std::string>& languages) {
  for (const std::string& name : languages) {
    const std::optional<std::string> bytes =
        ReadWholeFile(locale_folder + "/" + name + "/LC_MESSAGES/fnclean.mo");
    if (!bytes) continue;
    // A file that does not parse counts like a missing one, and the next language gets its turn.
    std::optional<MessageCatalog> catalog = MessageCatalog::FromMo(*bytes);
    if (catalog) return catalog;
  }
  return std::nullopt;
}

}  // namespace fnclean
