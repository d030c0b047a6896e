#include "app/naming/clean_stem.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "code_points.h"
#include "support/unicode.h"

namespace fnclean {
namespace {

const TDatFile kDefaultSet;

String Clean(StringView stem, const StemRule& rule) {
  String out = u"junk";
  CleanStem(stem, rule, &out);
  return out;
}

// Every fully-qualified emoji of Unicode's emoji-test.txt, between two
// letters: one that holds a character outside the Basic Multilingual Plane
// goes whole, with or without the allowed characters; one that does not
// stays whole without them.
TEST(CleanStemTest, EmojiGoWholeOrStayWhole) {
  const std::string path = "/usr/share/unicode/emoji/emoji-test.txt";
  std::ifstream in(path, std::ios::binary);
  if (!in) GTEST_SKIP() << path << " is missing (Debian package unicode-data)";
  const StemRule plain{}, posix{nullptr, false, true}, allowed{&kDefaultSet, false, false},
      transliterated{&kDefaultSet, true, false};
  int outside_bmp = 0, inside_bmp = 0;
  for (std::string line; std::getline(in, line);) {
    const size_t semicolon = line.find(';');
    if (line.empty() || line[0] == '#' || line.find("; fully-qualified") == std::string::npos)
      continue;
    std::istringstream codes(line.substr(0, semicolon));
    String emoji;
    bool astral = false;
    for (std::string code; codes >> code;) {
      const auto c = static_cast<char32_t>(std::stoul(code, nullptr, 16));
      astral |= c >= 0x10000;
      AppendCodePoint(c, &emoji);
    }
    const String name = u"Bild " + emoji + u" 1";
    if (astral) {
      ++outside_bmp;
      for (const StemRule* rule : {&plain, &posix, &allowed, &transliterated})
        ASSERT_EQ(U8(Clean(name, *rule)), "Bild 1") << line;
    } else {
      ++inside_bmp;
      for (const StemRule* rule : {&plain, &posix}) ASSERT_EQ(Clean(name, *rule), name) << line;
    }
  }
  EXPECT_GE(outside_bmp, 3471);
  EXPECT_GE(inside_bmp, 150);
}

// Every sequence of emoji-test.txt that shows as a picture (fully- and
// minimally-qualified) goes under `all_emoji`, with and without the allowed
// characters; a single character that shows as text by default (©, ☺)
// stays without them.
TEST(CleanStemTest, AllEmojiGo) {
  const std::string path = "/usr/share/unicode/emoji/emoji-test.txt";
  std::ifstream in(path, std::ios::binary);
  if (!in) GTEST_SKIP() << path << " is missing (Debian package unicode-data)";
  const StemRule windows{nullptr, false, false, true}, posix{nullptr, false, true, true},
      allowed{&kDefaultSet, false, false, true};
  int pictures = 0, texts = 0;
  for (std::string line; std::getline(in, line);) {
    if (line.empty() || line[0] == '#') continue;
    const bool picture = line.find("; fully-qualified") != std::string::npos ||
                         line.find("; minimally-qualified") != std::string::npos;
    std::istringstream codes(line.substr(0, line.find(';')));
    String emoji;
    int count = 0;
    for (std::string code; codes >> code; ++count)
      AppendCodePoint(static_cast<char32_t>(std::stoul(code, nullptr, 16)), &emoji);
    const String name = u"Bild " + emoji + u" 1";
    if (picture) {
      ++pictures;
      for (const StemRule* rule : {&windows, &posix, &allowed})
        ASSERT_EQ(U8(Clean(name, *rule)), "Bild 1") << line;
    } else if (line.find("; unqualified") != std::string::npos && count == 1 && emoji.size() == 1) {
      ++texts;
      for (const StemRule* rule : {&windows, &posix}) ASSERT_EQ(Clean(name, *rule), name) << line;
    }
  }
  EXPECT_GE(pictures, 3700);
  EXPECT_GE(texts, 100);
}

// The code points that a Unicode property file gives `property`, sorted;
// none when the file cannot be read.
std::vector<char32_t> CodePointsWith(const std::string& path, const std::string& property) {
  std::ifstream in(path, std::ios::binary);
  std::vector<char32_t> found;
  for (std::string line; std::getline(in, line);) {
    line = line.substr(0, line.find('#'));
    const size_t semicolon = line.find(';');
    if (semicolon == std::string::npos) continue;
    std::istringstream value(line.substr(semicolon + 1));
    std::string name;
    if (!(value >> name) || name != property) continue;
    const std::string range = line.substr(0, semicolon);
    const size_t dots = range.find("..");
    const auto first = static_cast<char32_t>(std::stoul(range, nullptr, 16));
    const auto last = dots == std::string::npos
                          ? first
                          : static_cast<char32_t>(std::stoul(range.substr(dots + 2), nullptr, 16));
    for (char32_t c = first; c <= last; ++c) found.push_back(c);
  }
  std::sort(found.begin(), found.end());
  return found;
}

// Every letter, digit and mark of the Basic Multilingual Plane that is no
// emoji (General_Category L*, N* or M* in UnicodeData.txt, and not
// Extended_Pictographic in emoji-data.txt), alone and inside a name,
// followed by a part that dresses an emoji: a selector, a skin tone, a
// joiner, a keycap or a tag sequence. The character stays, a mark as much
// as a letter (but a mark that is such a part itself, after a blank, is
// judged as one). The part goes where the rule removes it: one outside the
// plane under every rule, the emoji selector also under `all_emoji`; the
// others stay. Under the allowed characters, with and without
// transliteration, the character comes out as it does before a character
// that is removed.
TEST(CleanStemTest, LettersStayBeforeEmojiParts) {
  const std::string data = "/usr/share/unicode/UnicodeData.txt",
                    emoji_data = "/usr/share/unicode/emoji/emoji-data.txt";
  std::ifstream in(data, std::ios::binary);
  const std::vector<char32_t> pictographs = CodePointsWith(emoji_data, "Extended_Pictographic");
  if (!in || pictographs.empty())
    GTEST_SKIP() << data << " or " << emoji_data << " is missing (Debian package unicode-data)";
  std::vector<char32_t> bases;
  char32_t range_first = 0;
  for (std::string line; std::getline(in, line);) {
    std::vector<std::string> f;
    std::istringstream fields(line);
    for (std::string field; std::getline(fields, field, ';');) f.push_back(field);
    ASSERT_GE(f.size(), 3u) << line;
    const auto c = static_cast<char32_t>(std::stoul(f[0], nullptr, 16));
    if (c >= 0x10000) break;
    if (f[1].ends_with(", First>")) {
      range_first = c;
      continue;
    }
    if (f[2].find_first_of("LNM") != 0) continue;
    for (char32_t b = f[1].ends_with(", Last>") ? range_first : c; b <= c; ++b)
      if (!std::binary_search(pictographs.begin(), pictographs.end(), b)) bases.push_back(b);
  }
  String tags;
  for (char32_t c = 0xE0020; c <= 0xE007F; ++c) AppendCodePoint(c, &tags);
  std::vector<String> parts = {u"\uFE0F", u"\uFE0E", u"\u200D", u"\u20E3", tags};
  for (char32_t c = 0x1F3FB; c <= 0x1F3FF; ++c) {
    parts.emplace_back();
    AppendCodePoint(c, &parts.back());
  }
  // The POSIX rules differ only in the lone surrogates they keep, of which
  // these stems hold none.
  const StemRule windows{}, emoji{nullptr, false, false, true}, allowed{&kDefaultSet, false, false},
      transliterated{&kDefaultSet, true, false};
  const struct {
    const char* name;
    const StemRule& rule;
  } rules[] = {{"plain", windows},
               {"all emoji", emoji},
               {"allowed", allowed},
               {"transliterated", transliterated}};
  int cases = 0, failures = 0;
  int failed[std::size(rules)] = {};
  std::string shown;
  String base, stem, expected, got, alone[std::size(rules)];
  for (const char32_t b : bases) {
    base.clear();
    AppendCodePoint(b, &base);
    for (const auto& [before, after] : {std::pair{u"", u""}, {u"Nr ", u"_1"}}) {
      // Under the allowed characters, a part goes as any character that is
      // not allowed would.
      for (size_t r = 0; r < std::size(rules); ++r)
        if (rules[r].rule.allowed != nullptr)
          CleanStem(before + base + u"\xD800" + after, rules[r].rule, &alone[r]);
      for (const String& part : parts) {
        stem.assign(before).append(base).append(part).append(after);
        for (size_t r = 0; r < std::size(rules); ++r) {
          const StemRule& rule = rules[r].rule;
          if (rule.allowed != nullptr) {
            expected = alone[r];
          } else {
            // The first character of a cluster is its base and stays; an
            // emoji part that is the mark of a blank is a part.
            const auto goes = [&](const String& x) {
              return (x.size() > 1 && x[0] >= 0xD800 && x[0] <= 0xDBFF) ||
                     (rule.all_emoji && x == u"\uFE0F");
            };
            expected.assign(before);
            if (*before == 0 || !goes(base)) expected.append(base);
            if (!goes(part)) expected.append(part);
            expected.append(after);
          }
          ++cases;
          CleanStem(stem, rule, &got);
          if (got == expected) continue;
          ++failures;
          if (++failed[r] <= 3)
            shown += std::string(rules[r].name) + ": " + Hex(stem) + " gives " + Hex(got) +
                     ", not " + Hex(expected) + "\n";
        }
      }
    }
  }
  for (size_t r = 0; r < std::size(rules); ++r)
    shown += std::string(rules[r].name) + ": " + std::to_string(failed[r]) + " failed\n";
  EXPECT_EQ(failures, 0) << failures << " of " << cases << " cases fail:\n" << shown;
  EXPECT_GT(bases.size(), 50000u);
}

TEST(CleanStemTest, Table) {
  const TDatFile with_slash(u"12/aTM");
  const TDatFile without_m(u"T abc");
  const TDatFile accents(u"Cafécrèm e");
  const TDatFile cyrillic(u"ACEHSYcehsyлкау ");
  const StemRule windows{}, posix{nullptr, false, true}, allowed{&kDefaultSet, false, false},
      transliterated{&kDefaultSet, true, false}, all_emoji{nullptr, false, false, true};
  const struct {
    const char* what;
    const StemRule rule;
    String stem;
    String expected;
  } cases[] = {
      // Whole user-perceived characters.
      {"joined emoji", windows, u"Bauarbeiterin👷🏼‍♀️", u"Bauarbeiterin"},
      {"family", windows, u"Familie👨‍👩‍👧", u"Familie"},
      {"flag with selector", windows, u"Regenbogen🏳️‍🌈", u"Regenbogen"},
      {"skin tone on a BMP hand", windows, u"Sieg✌🏽", u"Sieg"},
      {"regional flags pair by pair", windows, u"DE🇩🇪🇫🇷x", u"DEx"},
      {"tag sequence", windows, u"Schottland🏴󠁧󠁢󠁳󠁣󠁴󠁿", u"Schottland"},
      {"letter with a mark outside the BMP", windows, u"a\U0001D165b", u"b"},
      {"a skin tone after a letter goes alone", windows, u"ab🏻c", u"abc"},
      {"plain emoji, each alone", windows, u"a😀b😀😀c", u"abc"},
      {"BMP emoji stay without /C", windows, u"❤️ ☀️ #️⃣", u"❤️ ☀️ #️⃣"},
      {"BMP emoji go by character with /C", allowed, u"Nr1️⃣☀️", u"Nr1"},
      {"a BMP pictograph joined to one outside", windows, u"❤\u200D🔥x", u"x"},
      // Emoji parts after a character that is no emoji.
      {"a skin tone after a letter", windows, u"Hand🏽", u"Hand"},
      {"a stray selector with all emoji", all_emoji, u"Bericht\uFE0F", u"Bericht"},
      {"a stray selector stays without", windows, u"Bericht\uFE0F", u"Bericht\uFE0F"},
      {"a selector after a digit is no keycap", all_emoji, u"Nr1\uFE0F", u"Nr1"},
      {"a keycap is", all_emoji, u"Nr1\uFE0F\u20E3", u"Nr"},
      {"a letter that is an emoji goes", all_emoji, u"Info\u2139\uFE0F", u"Info"},
      {"and takes its skin tone", windows, u"Info\u2139🏽", u"Info"},
      {"parts inside the plane stay", windows, u"a\uFE0F\u20E3🏽\u0301", u"a\uFE0F\u20E3\u0301"},
      {"a tag sequence after a letter", windows, u"Land\U000E0067\U000E0062\U000E007F", u"Land"},
      {"a letter outside the plane goes with its parts", windows, u"𝐀🏽x", u"x"},
      {"or is transliterated without them", transliterated, u"𝐀🏽x", u"Ax"},
      {"composed first with /C", allowed, u"Mu\u0308🏽ller", u"Müller"},
      {"a removed part brings blanks together", all_emoji, u"a \uFE0F b", u"a b"},
      // Lone surrogates: as before.
      {"lone surrogates on Windows", windows,
       u"a\xD800"
       u"b\xDC80"
       u"c\xDFFF",
       u"abc"},
      {"escaped bytes on POSIX", posix,
       u"a\xDC80"
       u"b\xD800"
       u"c",
       u"a\xDC80"
       u"bc"},
      {"escaped bytes with /C", StemRule{&kDefaultSet, false, false},
       u"a\xDC80"
       u"b",
       u"ab"},
      {"lone surrogate beside a mark", windows, u"\xDC80\x0301x", u"\x0301x"},
      // Blanks.
      {"removal brings blanks together", windows, u"Daumen 👍 hoch", u"Daumen hoch"},
      {"blanks that stood together stay", windows, u"a  b😀", u"a  b"},
      {"a run meets a removal", windows, u"a  😀 b", u"a  b"},
      {"a removal meets a run", windows, u"a 😀  b", u"a b"},
      {"removed characters between blanks", allowed, u"Sigur Rós – x", u"Sigur Rs x"},
      {"blanks at the ends stay for trimming", windows, u" 😀 a 😀 ", u" a "},
      // Composed letters with /C.
      {"decomposed umlaut", allowed, u"Mu\u0308ller", u"Müller"},
      {"decomposed capital and sharp s", allowed, u"A\u0308rger Stra\u00DFe", u"Ärger Straße"},
      {"no normalization without /C", windows, u"Mu\u0308ller😀", u"Mu\u0308ller"},
      {"mark on a letter not allowed", allowed, u"Caf\u0065\u0301", u"Caf"},
      // Transliteration.
      {"readable names", transliterated, u"Sigur Rós – Ágætis byrjun",
       u"Sigur Ros - Agaetis byrjun"},
      {"Polish", transliterated, u"Łódź", u"Lodz"},
      {"French", transliterated, u"Café crème", u"Cafe creme"},
      {"compatibility forms", transliterated, u"Résumé™ ﬁx 𝐀", u"ResumeTM fix A"},
      {"letters without decomposition", transliterated, u"øæœßþđı", u"oaeoeßthdi"},
      {"allowed letters stay", transliterated, u"Größe", u"Größe"},
      {"decomposed and transliterated", transliterated, u"Jose\u0301", u"Jose"},
      {"quotes and dots", transliterated, u"„Zitat“ ‘x’ a…", u"Zitat x a..."},
      {"emoji still go whole", transliterated, u"Bauarbeiterin👷🏼‍♀️ é",
       u"Bauarbeiterin e"},
      // Transliterations that must not happen.
      {"no path delimiter", StemRule{&with_slash, true, false}, u"a½", u"a"},
      {"all of it allowed or nothing", StemRule{&without_m, true, false}, u"a™b", u"ab"},
      {"not without /T", allowed, u"é", u""},
      {"no plain form", transliterated, u"ꦗꦮx", u"x"},
      {"spacing accents are no blanks", transliterated, u"a´b¨c", u"abc"},
      {"allowed accents stay", StemRule{&accents, true, false}, u"Café crème", u"Café crème"},
      {"a word read together stops at an allowed letter", StemRule{&cyrillic, true, false},
       u"Ёлка Щука", u"Eлка Shchука"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(U8(Clean(c.stem, c.rule)), U8(c.expected)) << c.what;
  }
}

// Names in other scripts under the default data file with /T, and the
// capitals of a replacement with several letters.
TEST(CleanStemTest, Transcriptions) {
  const StemRule transliterated{&kDefaultSet, true, false};
  const struct {
    const char* what;
    String stem;
    String expected;
  } cases[] = {
      {"Russian (BGN)", u"Кино - Группа крови", u"Kino - Gruppa krovi"},
      {"Russian (BGN), not Suka Zukov", u"Щука Жуков", u"Shchuka Zhukov"},
      {"Russian е after a consonant", u"Звезда по имени Солнце", u"Zvezda po imeni Solntse"},
      {"Russian е at a word's start", u"Ель Её Дельфин", u"Yel Yeye Delfin"},
      {"Ukrainian (national system)", u"Київ Океан Ельзи", u"Kyiv Okean Elzy"},
      {"Belarusian (BGN)", u"Беларусь ўзор", u"Byelarus wzor"},
      {"Serbian (BGN)", u"Ђорђе Њего", u"Dorde Njego"},
      {"Macedonian (BGN)", u"Ѓорѓи", u"Gorgi"},
      {"Greek (ELOT 743)", u"Ελλάδα Θεσσαλονίκη Αθήνα", u"Ellada Thessaloniki Athina"},
      {"Greek digraphs", u"ουρανός αυγό", u"ouranos avgo"},
      {"Greek final sigma", u"ΟΔΥΣΣΕΥΣ Οδυσσεύς", u"ODYSSEUS Odyssefs"},
      {"Hindi anusvara", u"सिंह", u"sinha"},
      {"Persian letters", u"پرویز", u"prvyz"},
      {"Armenian (BGN)", u"Հայաստան", u"Hayastan"},
      {"Georgian (BGN)", u"თბილისი", u"tbilisi"},
      {"Hebrew", u"שלום", u"slwm"},
      {"Arabic", u"محمد", u"mhmd"},
      {"Devanagari: inherent vowels", u"नमस्ते हिन्दी", u"namaste hindi"},
      {"Tamil", u"தமிழ்", u"tamil"},
      {"Thai: a vowel written first", u"กรุงเทพ", u"krungtheph"},
      {"Hangul words with a capital", u"서울 한국어 방탄 소년단",
       u"Seoul Hangugeo Bangtan Sonyeondan"},
      {"Hiragana: small kana, tsu, long vowels (BGN)", u"きょうと がっこう", u"kyoto gakko"},
      {"Katakana: long vowel, doubled ch", u"ラーメン マッチ", u"ramen matchi"},
      {"Han, simplified and traditional", u"东京 東京", u"DongJing DongJing"},
      {"scripts side by side", u"Кино東京", u"KinoDongJing"},
      {"kanji beside kana: Japanese", u"宇多田ヒカル 東京タワー", u"UTaDenhikaru TouKyoutawa"},
      {"kanji without kana: pinyin", u"東京事変", u"DongJingShiBian"},
      // Capitals.
      {"one capital before a small letter", u"Þór Œuvre Щука", u"Thor Oeuvre Shchuka"},
      {"all capitals before a capital", u"ÞÓR ŒUVRE ЩУКА", u"THOR OEUVRE SHCHUKA"},
      {"all capitals alone", u"Þ Щ", u"TH SHCH"},
      {"a small allowed letter counts", u"Þä", u"Thä"},
      {"no capital letter", u"™x", u"TMx"},
      // Names that stay.
      {"allowed letters", u"Größe Müller 12", u"Größe Müller 12"},
      {"no transcription", u"ꦗꦮ x", u" x"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(U8(Clean(c.stem, transliterated)), U8(c.expected)) << c.what;
  }
}

// The quick ways through the rule against the cluster search: a lone
// surrogate at the end, which every rule here drops as a cluster of its own,
// sends a stem the long way, and it must come out as the stem alone does.
// Where StemIsClean says a stem stays as it is, it must.
TEST(CleanStemTest, QuickPathsAgreeWithTheClusterSearch) {
  const TDatFile with_tab(u"ab~\tMuler\u0308");
  const StemRule windows{}, posix{nullptr, false, true}, allowed{&kDefaultSet, false, false},
      transliterated{&kDefaultSet, true, false}, emoji{nullptr, false, false, true},
      emoji_allowed{&kDefaultSet, false, false, true},
      emoji_transliterated{&kDefaultSet, true, false, true}, tab{&with_tab, false, false};
  const StemRule* rules[] = {
      &windows, &posix, &allowed, &transliterated, &emoji, &emoji_allowed, &emoji_transliterated,
      &tab};
  // Whether StemIsClean holds, rule by rule in the order above.
  const struct {
    String stem;
    const char* clean;
  } cases[] = {
      {u"Datei 1", "yyyyyyyn"},
      {u"ab~\tb", "yynnynny"},  // allowed by `tab`, not by the default set
      {u"ab~\tc", "yynnynnn"},
      {u"Datei 1 ", "nnnnnnnn"},  // a blank to trim
      {u"\tDatei", "nnnnnnnn"},
      {u"..", "nnnnnnnn"},  // the placeholder on POSIX
      {u"Größe Straße", "yyyynnnn"},
      {u"Mu\u0308ller", "yynnnnnn"},  // NFC makes it Müller
      {u"Ελλάδα Αθήνα", "yynnnnnn"},
      {u"Кино Группа", "yynnnnnn"},
      {u"Щука Жуков 7", "yynnnnnn"},
      {u"東京 北京", "yynnnnnn"},
      {u"きょうと がっこう", "yynnnnnn"},  // transcriptions read across clusters
      {u"กรุงเทพ", "yynnnnnn"},
      {u"नमस्ते हिन्दी", "yynnnnnn"},
      {u"Þór ÞÓR", "yynnnnnn"},
      {u"Tag ☀ 1", "yynnnnnn"},
      {u"Tag ☀️ 1", "yynnnnnn"},
      {u"Urlaub 1 😀", "nnnnnnnn"},
      {u"Nr~1 😀", "nnnnnnnn"},
      {u"Urlaub  😀 x", "nnnnnnnn"},
      {u"😀 a 😀", "nnnnnnnn"},
      {u"a😀😀b", "nnnnnnnn"},
      {u"Nr 𝐀 🅰 x", "nnnnnnnn"},
      {u"a\xDC80", "nnnnnnnn"},
  };
  for (const auto& c : cases) {
    for (size_t r = 0; r < std::size(rules); ++r) {
      const StemRule& rule = *rules[r];
      SCOPED_TRACE(U8(c.stem) + " rule " + std::to_string(r));
      const String quick = Clean(c.stem, rule);
      EXPECT_EQ(U8(Clean(c.stem + u"\xD800", rule)), U8(quick));
      const bool clean = StemIsClean(c.stem, rule, PathStyle::kPosix);
      EXPECT_EQ(clean, c.clean[r] == 'y');
      if (clean) {
        EXPECT_EQ(U8(quick), U8(c.stem));
      }
    }
  }
}

// The quick answer for a whole plain name against StemIsClean on its stem,
// under both styles, as a file's name and as a folder's. Where the quick
// answer says clean, the stem must be; the table says where it may.
TEST(CleanStemTest, PlainNamesAgreeWithTheirStems) {
  const TDatFile with_tab(u"ab~\tMuler\u0308.");
  const StemRule windows{}, posix{nullptr, false, true}, allowed{&kDefaultSet, false, false},
      transliterated{&kDefaultSet, true, false}, emoji{nullptr, false, false, true},
      tab{&with_tab, false, false};
  const StemRule* rules[] = {&windows, &posix, &allowed, &transliterated, &emoji, &tab};
  // Plain names only (U+0021..U+007F); whether PlainNameIsClean holds, rule
  // by rule in the order above.
  const struct {
    String name;
    const char* clean;
  } cases[] = {
      {u"file0000001.txt", "yyyyyn"},
      {u"a", "yyyyyy"},
      {u"ab~.b", "yynnyy"},  // "~" allowed by `tab`, not by the default set
      {u"a~b", "yynnyy"},
      {u"Datei.txt", "yyyyyn"},
      {u"a.", "yyyyyy"},
      {u"a..", "yyyyyy"},
      {u"a..b", "yyyyyy"},
      {u"ab.M", "yyyyyy"},
      {u"x\x7F", "yynnyn"},  // DEL: ASCII, which no data file lists
      {u".hidden", "nnnnnn"},
      {u".", "nnnnnn"},
      {u"..", "nnnnnn"},
      {u"...", "nnnnnn"},
      {u".a.b", "nnnnnn"},
      {u"", "nnnnnn"},
  };
  for (const auto& c : cases) {
    for (size_t r = 0; r < std::size(rules); ++r) {
      SCOPED_TRACE(U8(c.name) + " rule " + std::to_string(r));
      const bool quick = PlainNameIsClean(c.name, *rules[r]);
      EXPECT_EQ(quick, c.clean[r] == 'y');
      if (!quick) continue;
      for (const PathStyle style : {PathStyle::kPosix, PathStyle::kWindows}) {
        const StringView file_stem = StringView(c.name).substr(0, ExtensionStart(c.name, style));
        EXPECT_TRUE(StemIsClean(file_stem, *rules[r], style));
        EXPECT_TRUE(StemIsClean(c.name, *rules[r], PathStyle::kPosix));  // a folder's
      }
    }
  }
}

TEST(CleanStemTest, AllEmojiNames) {
  const StemRule windows{nullptr, false, false, true}, allowed{&kDefaultSet, false, false, true};
  const struct {
    const StemRule* rule;
    String stem;
    String expected;
  } cases[] = {
      {&windows, u"Tag 1 ☀️", u"Tag 1 "},
      {&windows, u"1️⃣ Eins", u" Eins"},
      {&windows, u"© 2024 Bericht", u"© 2024 Bericht"},
      {&windows, u"Regen 🌧️☔", u"Regen "},
      {&windows, u"Daumen ✅ hoch ❤️ x", u"Daumen hoch x"},
      {&windows, u"☕Pause", u"Pause"},
      {&windows, u"‼ ok ‼️", u"‼ ok "},
      {&windows, u"Größe ½ ü", u"Größe ½ ü"},
      {&allowed, u"Tag ☀️ 1", u"Tag 1"},
      {&allowed, u"© ☕ x", u" x"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(U8(Clean(c.stem, *c.rule)), U8(c.expected)) << U8(c.stem);
  }
}

}  // namespace
}  // namespace fnclean
