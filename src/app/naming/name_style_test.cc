// How the cleaning rule splits and cleans names in each path style: POSIX
// keeps hidden-file dots in the stem and bytes that are not UTF-8; Windows
// keeps the rule it always had.
#include <gtest/gtest.h>

#include "app/walk/rename.h"
#include "app_fixture.h"
#include "support/codec.h"

namespace fnclean {
namespace {

const std::string kGrin = "\xF0\x9F\x98\x80";  // U+1F600, a surrogate pair

struct StyleCase {
  std::string name;  // UTF-8; bytes that are not UTF-8 stand for themselves
  std::string windows;
  std::string posix;
  bool use_dat_file = false;
};

String DirOf(PathStyle style) { return style == PathStyle::kWindows ? u"C:\\D\\" : u"/d/"; }

TEST(NameStyleTest, StemExtensionAndCleanedNameInBothStyles) {
  const StyleCase cases[] = {
      {".bashrc", "_.bashrc", ".bashrc"},
      {".htaccess", "_.htaccess", ".htaccess"},
      {".config.old", ".config.old", ".config.old"},
      {".config" + kGrin + ".old", ".config.old", ".config.old"},
      {"..x" + kGrin, "..x" + kGrin, "..x"},
      {"..", "..", "_"},
      {"." + kGrin, "_." + kGrin, "_"},
      {".." + kGrin, ".." + kGrin, "_"},
      {"." + kGrin + ".txt", "..txt", "_.txt"},  // the stem "." takes "_" on POSIX
      // Windows drops the dots at the end of a name it changes.
      {"." + kGrin + ".", "_", "_."},
      {"..." + kGrin, "..." + kGrin, "..."},
      {kGrin, "_", "_"},
      {"a." + kGrin, "a." + kGrin, "a." + kGrin},
      {"a" + kGrin + ".", "a", "a."},
      // Bytes that are not UTF-8 stay on POSIX; Windows names never hold them.
      {"Gr\xF6\xDF"
       "e.txt",
       "Gre.txt",
       "Gr\xF6\xDF"
       "e.txt"},
      {"caf\xE9" + kGrin, "caf", "caf\xE9"},
      {kGrin + "\xFF", "_", "\xFF"},
      {"\xF0" + kGrin + "\x9F.txt", "_.txt", "\xF0\x9F.txt"},
      {"caf\xE9 (1)" + kGrin + ".txt", "caf 1.txt", "caf 1.txt", true},
      {"\xE9" + kGrin + ".txt", "_.txt", "_.txt", true},
  };
  for (const PathStyle style : {PathStyle::kWindows, PathStyle::kPosix}) {
    for (const StyleCase& c : cases) {
      const bool windows = style == PathStyle::kWindows;
      SCOPED_TRACE((windows ? "Windows: " : "POSIX: ") + c.name);
      FakeApp f(style);
      f.app->opt.UseDatFile = c.use_dat_file;
      EXPECT_EQ(EncodeUtf8Escaped(MakeNewName(*f.app, DirOf(style), DecodeUtf8Escaped(c.name))),
                windows ? c.windows : c.posix);
    }
  }
}

TEST(NameStyleTest, PosixSuffixGoesBehindTheHiddenStem) {
  const std::pair<std::string, std::string> cases[] = {
      {".bashrc" + kGrin, ".bashrc_1"},
      {".config" + kGrin + ".old", ".config_1.old"},
      {"." + kGrin, "__1"},
      {"caf\xE9" + kGrin, "caf\xE9_1"},
  };
  for (const auto& [name, expected] : cases) {
    SCOPED_TRACE(name);
    FakeApp f(PathStyle::kPosix);
    // The cleaned name is taken, so the first free numbered one is used.
    const String taken = MakeNewName(*f.app, u"/d/", DecodeUtf8Escaped(name));
    f.fs.AddFile(u"/d/" + taken);
    EXPECT_EQ(EncodeUtf8Escaped(MakeNewName(*f.app, u"/d/", DecodeUtf8Escaped(name))), expected);
  }
}

}  // namespace
}  // namespace fnclean
