#include "platform/posix/messages_posix.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>

#include "platform/posix/posix_platform.h"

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
  const UniqueFd fd(OpenRegular(path, O_RDONLY));
  if (fd.get() < 0) return std::nullopt;
  std::string bytes;
  char buffer[65536];
  for (;;) {
    const ssize_t got = read(fd.get(), buffer, sizeof buffer);
    if (got < 0) {
      if (errno == EINTR) continue;
      return std::nullopt;
    }
    if (got == 0) return bytes;
    bytes.append(buffer, static_cast<size_t>(got));
    if (bytes.size() > (64u << 20)) return std::nullopt;  // no catalog is that large
  }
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
    std::optional<MessageCatalog> catalog = MessageCatalog::FromMo(*bytes);
    if (catalog) return catalog;
  }
  return std::nullopt;
}

}  // namespace fnclean
