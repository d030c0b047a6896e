// The names each target leaves, one table with a column per target, on the
// POSIX side where every character can stand in a name.
#include "app/naming/target.h"

#include <gtest/gtest.h>

#include <string>

#include "app/walk/rename.h"
#include "app_fixture.h"
#include "support/codec.h"

namespace fnclean {
namespace {

const std::string kGrin = "\xF0\x9F\x98\x80";             // U+1F600, 4 bytes, 2 UTF-16 units
const std::string kZhong = "\xE4\xB8\xAD";                // U+4E2D, 3 bytes, 1 unit
const std::string kMarked = "a\xCC\x81\xCC\x82\xCC\x83";  // a with three marks: 7 bytes
const std::string kEAcute = "e\xCC\x81";                  // e + U+0301, a cluster of 3 bytes
const std::string kSame = "=";                            // the name stays as it is

std::string Repeat(const std::string& s, int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += s;
  return out;
}

struct TargetCase {
  std::string name;
  std::string windows, onedrive, mac, linux;
};

TEST(TargetTest, EachTargetLeavesNamesThatWorkThere) {
  const std::string a251 = std::string(251, 'a');
  const TargetCase cases[] = {
      // Forbidden characters go, from the extension too; blanks squeezed.
      {"Artist: Title?.mp3", "Artist Title.mp3", "Artist Title.mp3", "Artist Title?.mp3", kSame},
      {"AC|DC \"Live\".flac", "ACDC Live.flac", "ACDC Live.flac", kSame, kSame},
      {"a <b> * c\\d.t?x*t", "a b cd.txt", "a b cd.txt", kSame, kSame},
      {"c\x01t\x1Fl.txt", "ctl.txt", "ctl.txt", kSame, kSame},
      {"?.txt", "_.txt", "_.txt", kSame, kSame},
      {"a:b:c", "abc", "abc", "abc", kSame},
      // Device names in every form, with any extension; a clean name stays.
      {"CON.txt", "CON_1.txt", "CON_1.txt", kSame, kSame},
      {"con", "con_1", "con_1", kSame, kSame},
      {"Nul.tar.gz", "Nul_1.tar.gz", "Nul_1.tar.gz", kSame, kSame},
      {"lpt9.doc", "lpt9_1.doc", "lpt9_1.doc", kSame, kSame},
      {"COM0", "COM0_1", "COM0_1", kSame, kSame},
      {"com\xC2\xB9.txt", "com\xC2\xB9_1.txt", "com\xC2\xB9_1.txt", kSame, kSame},
      {"LPT\xC2\xB3", "LPT\xC2\xB3_1", "LPT\xC2\xB3_1", kSame, kSame},
      {"Aux?.c", "Aux_1.c", "Aux_1.c", "Aux?.c", kSame},
      {"CONSOLE.txt", kSame, kSame, kSame, kSame},
      {"COM10.txt", kSame, kSame, kSame, kSame},
      {"xCON.txt", kSame, kSame, kSame, kSame},
      // OneDrive's own names.
      {".lock", kSame, ".lock_1", kSame, kSame},
      {"Desktop.ini", kSame, "Desktop_1.ini", kSame, kSame},
      {"~$Bericht.docx", kSame, "Bericht.docx", kSame, kSame},
      {"a_vti_b_VTI_.txt", kSame, "avti_bVTI_.txt", kSame, kSame},
      {" lead.txt", "lead.txt", "lead.txt", "lead.txt", "lead.txt"},
      // Blanks and dots at the end of the whole name.
      {"Bericht.", "Bericht", "Bericht", kSame, kSame},
      // Elsewhere the stem loses its blanks at the end, as without a target.
      {"Bericht. . .", "Bericht", "Bericht", "Bericht. ..", "Bericht. .."},
      {"x.txt .", "x.txt", "x.txt", "x.txt.", "x.txt."},
      {"...", "_", "_", kSame, kSame},
      {".bashrc", kSame, kSame, kSame, kSame},
      // Length: UTF-16 units for Windows, UTF-8 bytes elsewhere; the stem is
      // cut on a cluster boundary and the extension stays.
      {a251 + ".txt", kSame, kSame, kSame, kSame},
      {a251 + "a.txt", a251 + ".txt", a251 + ".txt", a251 + ".txt", a251 + ".txt"},
      {Repeat(kZhong, 200) + ".txt", kSame, kSame, Repeat(kZhong, 83) + ".txt",
       Repeat(kZhong, 83) + ".txt"},
      {Repeat(kEAcute, 100) + ".txt", kSame, kSame, Repeat(kEAcute, 83) + ".txt",
       Repeat(kEAcute, 83) + ".txt"},
      {std::string(246, 'b') + kMarked + ".txt", kSame, kSame, std::string(246, 'b') + ".txt",
       std::string(246, 'b') + ".txt"},
      // Emoji outside the plane go as ever, whatever the target.
      {"Urlaub" + kGrin + ".jpg", "Urlaub.jpg", "Urlaub.jpg", "Urlaub.jpg", "Urlaub.jpg"},
  };
  const Target targets[] = {Target::kWindows, Target::kOneDrive, Target::kMac, Target::kLinux};
  for (const TargetCase& c : cases) {
    const std::string* expected[] = {&c.windows, &c.onedrive, &c.mac, &c.linux};
    for (size_t t = 0; t < std::size(targets); ++t) {
      SCOPED_TRACE(U8(TargetName(targets[t])) + ": " + c.name);
      FakeApp f(PathStyle::kPosix);
      f.fs.AddFolder(u"/d");
      f.app->SetTarget(targets[t]);
      MakeNewName(*f.app, u"/d/", DecodeUtf8Escaped(c.name));
      EXPECT_EQ(EncodeUtf8Escaped(f.app->NewName), *expected[t] == kSame ? c.name : *expected[t]);
    }
  }
}

// A numbered name keeps the limit too: the stem gives way to the number.
TEST(TargetTest, NumberedNamesFitTheLimit) {
  FakeApp f(PathStyle::kPosix);
  f.app->SetTarget(Target::kLinux);
  // 90 characters of 3 bytes are cut to 83 (254 bytes with ".text"); that
  // name is taken, and "_1" leaves room for 82.
  f.fs.AddFile(U16("/d/" + Repeat(kZhong, 83) + ".text"));
  MakeNewName(*f.app, u"/d/", U16(Repeat(kZhong, 90) + ".text"));
  EXPECT_EQ(U8(f.app->NewName), Repeat(kZhong, 82) + "_1.text");
}

TEST(TargetTest, NamesCompareAsTheTargetDoes) {
  const String nfc = u"Caf\u00E9", nfd = u"Cafe\u0301";
  const struct {
    Target target;
    String a, b;
    bool same;
  } cases[] = {
      {Target::kWindows, u"Readme.TXT", u"README.txt", true},
      {Target::kWindows, nfc, nfd, false},
      {Target::kMac, u"readme", u"README", true},
      {Target::kMac, nfc, nfd, true},
      {Target::kLinux, u"readme", u"README", false},
  };
  for (const auto& c : cases) {
    const NameRules rules = RulesFor(c.target, PathStyle::kPosix);
    EXPECT_EQ(NameKey(c.a, rules, false) == NameKey(c.b, rules, false), c.same)
        << U8(c.a) << " " << U8(c.b);
  }
}

}  // namespace
}  // namespace fnclean
