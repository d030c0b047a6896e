// The catalog of the user's language on POSIX.
//
// The catalog is read by the program itself rather than through the C
// library's gettext: gettext translates only after setlocale succeeded for a
// locale generated on the machine, and many machines (containers, a minimal
// Debian) have none but C, so LANG=en_US.UTF-8 would still give German there.
// The variables are read as gettext reads them, and the .mo file is simple.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "system/messages.h"

namespace fnclean {

/// The catalogs to look for, best first, as gettext chooses them: the
/// entries of LANGUAGE (a list split at ":"), else the locale of messages
/// (the first set of LC_ALL, LC_MESSAGES, LANG), each as "ll_CC" then "ll",
/// without code set and modifier. None for the C or POSIX locale (LANGUAGE
/// is not heard then), and none from the first German entry on: German is
/// the program's own language.
std::vector<std::string> UserLanguages(const std::string& lc_all, const std::string& lc_messages,
                                       const std::string& lang, const std::string& language);
/// `UserLanguages` of this process's environment.
std::vector<std::string> UserLanguagesOfEnvironment();

/// The first catalog of `languages` found in `locale_folder`
/// (LANGUAGE/LC_MESSAGES/fnclean.mo below it) that reads as one.
std::optional<MessageCatalog> LoadMessageCatalog(const std::string& locale_folder,
                                                 const std::vector<std::string>& languages);

}  // namespace fnclean
