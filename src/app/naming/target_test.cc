// The names each target leaves, one table with a column per target, on the
// POSIX side where every character can stand in a name.
#include "app/naming/target.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "app/walk/rename.h"
#include "app_fixture.h"
#include "support/codec.h"
#include "unicode_case_data.h"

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
      // Composed first where the target writes NFC, so the letters fit whole.
      {Repeat(kEAcute, 100) + ".txt", Repeat("\xC3\xA9", 100) + ".txt",
       Repeat("\xC3\xA9", 100) + ".txt", Repeat(kEAcute, 83) + ".txt",
       Repeat("\xC3\xA9", 100) + ".txt"},
      {std::string(246, 'b') + kMarked + ".txt",
       std::string(246, 'b') + "\xC3\xA1\xCC\x82\xCC\x83.txt",
       std::string(246, 'b') + "\xC3\xA1\xCC\x82\xCC\x83.txt", std::string(246, 'b') + ".txt",
       std::string(246, 'b') + ".txt"},
      // NFC on Windows, OneDrive and Linux; a Mac keeps the form it finds.
      {"Mu\xCC\x88ller.txt", "M\xC3\xBCller.txt", "M\xC3\xBCller.txt", kSame, "M\xC3\xBCller.txt"},
      {"Caf\xC3\xA9.txt", kSame, kSame, kSame, kSame},
      {"x.e\xCC\x81", "x.\xC3\xA9", "x.\xC3\xA9", kSame, "x.\xC3\xA9"},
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
      EXPECT_EQ(EncodeUtf8Escaped(MakeNewName(*f.app, u"/d/", DecodeUtf8Escaped(c.name))),
                *expected[t] == kSame ? c.name : *expected[t]);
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
  EXPECT_EQ(U8(MakeNewName(*f.app, u"/d/", U16(Repeat(kZhong, 90) + ".text"))),
            Repeat(kZhong, 82) + "_1.text");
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
      // Letters beyond Latin-1, Latin Extended-A, basic Greek and Cyrillic.
      {Target::kWindows, u"\u0386\u03C1\u03B7\u03C2", u"\u03AC\u03C1\u03B7\u03C2", true},
      {Target::kOneDrive, u"\u0218", u"\u0219", true},
      {Target::kWindows, u"\u0490 \u018F \uFF21 \u01C5", u"\u0491 \u0259 \uFF41 \u01C6", true},
      {Target::kMac, u"\u0386\u03C1\u03B7\u03C2", u"\u03AC\u03C1\u03B7\u03C2", true},
      {Target::kMac, u"\u0490 \u018F \uFF21 \u01C5", u"\u0491 \u0259 \uFF41 \u01C6", true},
      {Target::kLinux, u"\u0218", u"\u0219", false},
      // Windows folds no character beyond the plane, a Mac folds every one.
      {Target::kWindows, u"\U00010400", u"\U00010428", false},
      {Target::kMac, u"\U00010400", u"\U00010428", true},
      // Full folding on a Mac: ß is "ss" there; Windows keeps ß, ẞ and ss apart.
      {Target::kMac, u"Stra\u00DFe", u"STRASSE", true},
      {Target::kMac, u"\u1E9E", u"\u00DF", true},
      {Target::kWindows, u"\u1E9E", u"\u00DF", false},
      {Target::kWindows, u"Stra\u00DFe", u"STRASSE", false},
      // Case and form at once on a Mac: Å (Angstrom sign) and å + ring.
      {Target::kMac, u"\u212B", u"a\u030A", true},
      {Target::kWindows, u"\u212B", u"\u00C5", false},
      // Lone surrogates (bytes of a name that is not UTF-8) compare as they are.
      {Target::kMac, u"\xDCC4", u"\xDCE4", false},
      {Target::kWindows, u"\xDCC4", u"\xDCE4", false},
  };
  for (const auto& c : cases) {
    const NameRules rules = RulesFor(c.target, PathStyle::kPosix);
    EXPECT_EQ(NameKey(c.a, rules, false) == NameKey(c.b, rules, false), c.same)
        << U8(c.a) << " " << U8(c.b);
  }
}

// At most this many failing cases are shown of a generated test.
constexpr int kShown = 10;

// Every pair of distinct units of the Basic Multilingual Plane that share a
// simple upper case (UnicodeData.txt) names one entry on Windows and
// OneDrive, and so it does in the folders of a Windows host without a
// target; units of different upper cases stay apart, and a character beyond
// the plane is never folded.
TEST(TargetTest, WindowsFoldsEveryUnitToItsUpperCase) {
  const std::map<char32_t, char32_t> upper = UpperCases();
  if (upper.empty()) GTEST_SKIP() << "UnicodeData.txt is missing (Debian package unicode-data)";
  const std::vector<String> groups = UpperCaseGroups();
  const struct {
    const char* label;
    NameRules rules;
    bool host_folds;
  } sides[] = {
      {"windows", RulesFor(Target::kWindows, PathStyle::kPosix), false},
      {"onedrive", RulesFor(Target::kOneDrive, PathStyle::kPosix), false},
      {"onedrive on Windows", RulesFor(Target::kOneDrive, PathStyle::kWindows), true},
      {"a Windows host", RulesFor(Target::kNone, PathStyle::kWindows), true},
  };
  for (const auto& side : sides) {
    SCOPED_TRACE(side.label);
    const auto key = [&](StringView name) { return NameKey(name, side.rules, side.host_folds); };
    int pairs = 0, missed = 0;
    String firsts, lasts;
    for (const String& group : groups) {
      for (size_t i = 0; i < group.size(); ++i) {
        for (size_t j = i + 1; j < group.size(); ++j) {
          ++pairs;
          const String a(1, group[i]), b(1, group[j]);
          if (key(a) != key(b) && ++missed <= kShown)
            ADD_FAILURE() << "apart: " << CodesOf(a) << " / " << CodesOf(b);
        }
      }
      firsts += group.front();
      lasts += group.back();
    }
    EXPECT_EQ(missed, 0) << "pairs that share an upper case but compare apart, of " << pairs;
    EXPECT_GT(pairs, 1000);
    // Whole names: each unit may stand for any of its group.
    EXPECT_TRUE(key(firsts) == key(lasts)) << "names of every group, first and last members";
    // Apart: a unit takes no other unit's key but those of its group.
    std::map<String, String> owner;  // key -> the upper case it stands for
    int merged = 0;
    for (char32_t c = 0; c < 0x10000; ++c) {
      const String unit(1, static_cast<char16_t>(c));
      const auto [it, fresh] = owner.emplace(key(unit), UnitsInUpperCase(unit, upper));
      if (!fresh && it->second != UnitsInUpperCase(unit, upper) && ++merged <= kShown)
        ADD_FAILURE() << "one: " << CodesOf(unit) << " / upper case " << CodesOf(it->second);
    }
    EXPECT_EQ(merged, 0) << "units of different upper cases that compare as one";
    // Beyond the plane a character and its upper case stay apart.
    int beyond = 0, folded = 0;
    for (const auto& [code, capital] : upper) {
      if (code < 0x10000) continue;
      ++beyond;
      String a, b;
      AppendCodePoint(code, &a);
      AppendCodePoint(capital, &b);
      if (key(a) == key(b) && ++folded <= kShown) ADD_FAILURE() << "one: " << CodesOf(a);
    }
    EXPECT_EQ(folded, 0) << "characters beyond the plane folded, of " << beyond;
    EXPECT_GT(beyond, 100);
  }
}

// A Mac compares names in their canonical caseless form: every line of
// CaseFolding.txt (common, simple and full folding; not the Turkic one) and
// every canonical decomposition of UnicodeData.txt, also with its letters
// folded, pairs two names that compare as one there. Of the characters that
// neither decompose nor fold into one that does, no two with different
// foldings compare as one.
TEST(TargetTest, MacComparesCaselessAfterDecomposition) {
  const std::vector<CaseFolding> foldings = CaseFoldings();
  const std::map<char32_t, String> decompositions = CanonicalDecompositions();
  if (foldings.empty() || decompositions.empty())
    GTEST_SKIP() << "CaseFolding.txt or UnicodeData.txt is missing (Debian package unicode-data)";
  const NameRules mac = RulesFor(Target::kMac, PathStyle::kPosix);
  const auto key = [&](StringView name) { return NameKey(name, mac, false); };
  std::map<char32_t, String> full;  // C and F
  for (const CaseFolding& f : foldings)
    if (f.status == 'C' || f.status == 'F') full[f.code] = f.folded;
  const auto fold = [&](StringView text) {
    String out;
    for (size_t i = 0; i < text.size();) {
      const char32_t c = NextCodePoint(text, &i);
      const auto it = full.find(c);
      if (it == full.end())
        AppendCodePoint(c, &out);
      else
        out += it->second;
    }
    return out;
  };
  std::map<std::string, int> pairs, missed;
  const auto same = [&](const std::string& kind, const String& a, const String& b) {
    ++pairs[kind];
    if (key(a) != key(b) && ++missed[kind] <= kShown)
      ADD_FAILURE() << kind << " apart: " << CodesOf(a) << " / " << CodesOf(b);
  };
  for (const CaseFolding& f : foldings) {
    if (f.status == 'T') continue;
    String code;
    AppendCodePoint(f.code, &code);
    same(std::string("CaseFolding ") + f.status, code, f.folded);
  }
  for (const auto& [c, parts] : decompositions) {
    String code;
    AppendCodePoint(c, &code);
    same("decomposition", code, parts);
    same("decomposition folded", code, fold(parts));
    same("folded", fold(code), parts);
  }
  for (const auto& [kind, count] : pairs)
    EXPECT_EQ(missed[kind], 0) << kind << ": pairs apart, of " << count;
  EXPECT_GT(pairs["CaseFolding C"], 1000);
  EXPECT_GT(pairs["CaseFolding F"], 100);
  EXPECT_GT(pairs["decomposition"], 13000);

  std::map<String, String> owner;  // key -> the folding it stands for
  int alone = 0, merged = 0;
  for (const auto& f : UnicodeFields("UnicodeData.txt")) {
    const auto c = static_cast<char32_t>(std::stoul(f[0], nullptr, 16));
    String code;
    AppendCodePoint(c, &code);
    const String folded = fold(code);
    bool decomposes = false;
    for (size_t i = 0; i < folded.size();)
      decomposes |= decompositions.count(NextCodePoint(folded, &i)) != 0;
    if (decomposes || decompositions.count(c) != 0) continue;
    ++alone;
    const auto [it, fresh] = owner.emplace(key(code), folded);
    if (!fresh && it->second != folded && ++merged <= kShown)
      ADD_FAILURE() << "one: " << CodesOf(code) << " / folding " << CodesOf(it->second);
  }
  EXPECT_EQ(merged, 0) << "characters of different foldings that compare as one, of " << alone;
  EXPECT_GT(alone, 20000);
}

}  // namespace
}  // namespace fnclean
