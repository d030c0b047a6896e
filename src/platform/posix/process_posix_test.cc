#include "platform/posix/process_posix.h"

#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

#include "gtest/gtest.h"
#include "platform/posix/messages_posix.h"
#include "support/codec.h"

namespace fnclean {
namespace {

// Sets an environment variable (or removes it) for the life of the object.
class ScopedEnv {
 public:
  ScopedEnv(const char* name, std::optional<std::string> value) : name_(name) {
    if (const char* old = std::getenv(name)) old_ = old;
    if (value)
      setenv(name, value->c_str(), 1);
    else
      unsetenv(name);
  }
  ~ScopedEnv() {
    if (old_)
      setenv(name_, old_->c_str(), 1);
    else
      unsetenv(name_);
  }
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

 private:
  const char* name_;
  std::optional<std::string> old_;
};

class PosixProcessTest : public testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/fnclean-process-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    char resolved[PATH_MAX];
    ASSERT_NE(realpath(pattern, resolved), nullptr);
    root_ = resolved;
  }
  void TearDown() override { std::filesystem::remove_all(root_); }
  std::string root_;
};

TEST_F(PosixProcessTest, UserFoldersFollowTheBaseDirectoryRules) {
  struct Case {
    const char* what;
    std::optional<std::string> config, state;
    std::string settings, history;  // below root_
  };
  const Case cases[] = {
      {"defaults below HOME", std::nullopt, std::nullopt, "/home/.config/fnclean/",
       "/home/.local/state/fnclean/"},
      {"variables win", root_ + "/cfg", root_ + "/st/", "/cfg/fnclean/", "/st/fnclean/"},
      {"relative values are ignored", "cfg", "", "/home/.config/fnclean/",
       "/home/.local/state/fnclean/"},
  };
  for (const Case& c : cases) {
    ScopedEnv home("HOME", root_ + "/home");
    ScopedEnv config("XDG_CONFIG_HOME", c.config);
    ScopedEnv state("XDG_STATE_HOME", c.state);
    auto process = NewPosixProcess(0, nullptr);
    EXPECT_EQ(process->UserFolder(UserFiles::kSettings), DecodeUtf8Escaped(root_ + c.settings))
        << c.what;
    EXPECT_EQ(process->UserFolder(UserFiles::kHistory), DecodeUtf8Escaped(root_ + c.history))
        << c.what;
    // Created, with the folders above it, private to the user.
    for (const std::string& folder : {c.settings, c.history}) {
      struct stat info {};
      ASSERT_EQ(stat((root_ + folder).c_str(), &info), 0) << c.what << folder;
      EXPECT_TRUE(S_ISDIR(info.st_mode));
      EXPECT_EQ(info.st_mode & 0777, 0700u) << c.what << folder;
    }
    std::filesystem::remove_all(root_);
    ASSERT_EQ(mkdir(root_.c_str(), 0700), 0);
  }
}

TEST_F(PosixProcessTest, FolderOfThisProgramIsWritableHere) {
  // The test binary lives in the build folder, which the build wrote.
  EXPECT_TRUE(NewPosixProcess(0, nullptr)->ProgramFolderWritable());
}

TEST(UserLanguagesTest, AsGettextChoosesThem) {
  struct Case {
    std::string lc_all, lc_messages, lang, language;
    std::vector<std::string> names;
  };
  const Case cases[] = {
      {"", "", "en_US.UTF-8", "", {"en_US", "en"}},
      {"", "", "en", "", {"en"}},
      {"en_GB.UTF-8", "de_DE.UTF-8", "de_DE.UTF-8", "", {"en_GB", "en"}},
      {"", "en_US@euro", "de_DE.UTF-8", "", {"en_US", "en"}},
      {"", "", "de_DE.UTF-8", "fr:en_US", {"fr", "en_US", "en"}},
      {"", "", "en_US.UTF-8", "de:en", {}},  // German first: the program's own
      {"", "", "fr_FR.UTF-8", "fr:de_AT:en", {"fr"}},
      {"", "", "de_DE.UTF-8", "", {}},
      {"", "", "C.UTF-8", "en", {}},  // the C locale hears no LANGUAGE
      {"C", "", "en_US.UTF-8", "en", {}},
      {"", "POSIX", "en_US.UTF-8", "", {}},
      {"", "", "", "en", {}},                   // no locale at all is C
      {"", "", "en_US.UTF-8", "::en", {"en"}},  // empty entries are passed over
  };
  for (const Case& c : cases)
    EXPECT_EQ(UserLanguages(c.lc_all, c.lc_messages, c.lang, c.language), c.names)
        << c.lc_all << "|" << c.lc_messages << "|" << c.lang << "|" << c.language;
}

}  // namespace
}  // namespace fnclean
