#include "system/messages.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <utility>
#include <vector>

#include "fakes.h"

namespace fnclean {
namespace {

// The bytes of a .mo file holding `entries` (original, translation), in
// the order given (the format wants them sorted; the reader needs it not).
std::string MoFile(const std::vector<std::pair<std::string, std::string>>& entries,
                   bool little = true) {
  std::string out;
  const auto word = [&out, little](uint32_t value) {
    for (int i = 0; i < 4; ++i) {
      const int shift = little ? 8 * i : 8 * (3 - i);
      out += static_cast<char>((value >> shift) & 0xFF);
    }
  };
  const uint32_t n = static_cast<uint32_t>(entries.size());
  const uint32_t originals = 28, translations = originals + 8 * n, texts = translations + 8 * n;
  word(0x950412DE);
  word(0);
  word(n);
  word(originals);
  word(translations);
  word(0);
  word(texts);
  std::string strings;
  std::vector<std::pair<uint32_t, uint32_t>> places[2];
  for (int side = 0; side < 2; ++side) {
    for (const auto& entry : entries) {
      const std::string& text = side == 0 ? entry.first : entry.second;
      places[side].push_back(
          {static_cast<uint32_t>(text.size()), static_cast<uint32_t>(texts + strings.size())});
      strings += text + '\0';
    }
  }
  for (const auto& side : places)
    for (const auto& [length, at] : side) {
      word(length);
      word(at);
    }
  return out + strings;
}

TEST(MessageCatalogTest, FindsTheTranslationOfEachText) {
  for (const bool little : {true, false}) {
    const auto catalog = MessageCatalog::FromMo(
        MoFile({{"", "Content-Type: text/plain; charset=UTF-8\n"},
                {"Umbenannte Dateien: %s", "Files renamed: %s"},
                {"Zeile eins\nzwei", "Line one\ntwo"},
                {"Fehler!", ""},                               // untranslated: stays German
                {"ctx\x04Ja", "Yes"},                          // a context: not one of ours
                {std::string("Datei\0Dateien", 13), "file"}},  // plural forms: not ours
               little));
    ASSERT_TRUE(catalog) << little;
    EXPECT_EQ(catalog->size(), 2u);
    EXPECT_EQ(catalog->Find(u"Umbenannte Dateien: %s"), String(u"Files renamed: %s"));
    // The program's CR LF is the catalog's LF, both ways.
    EXPECT_EQ(catalog->Find(u"Zeile eins\r\nzwei"), String(u"Line one\r\ntwo"));
    EXPECT_EQ(catalog->Find(u"Zeile eins\nzwei"), String(u"Line one\r\ntwo"));
    for (const char16_t* german : {u"Fehler!", u"", u"Ja", u"Datei", u"Umbenannte Dateien"})
      EXPECT_FALSE(catalog->Find(german)) << little;
  }
}

TEST(MessageCatalogTest, RefusesWhatIsNoCatalog) {
  const std::string good = MoFile({{"Ja", "Yes"}});
  std::string wrong_mark = good;
  wrong_mark[0] = 'x';
  std::string text_outside = good;
  text_outside[28 + 4] = '\x7F';  // the original's place beyond the end
  std::string table_outside = good;
  table_outside[12] = '\x7F';  // the table of originals beyond the end
  for (const std::string& bytes : {std::string(), good.substr(0, 27), wrong_mark, text_outside,
                                   table_outside, good.substr(0, good.size() - 1)})
    EXPECT_FALSE(MessageCatalog::FromMo(bytes)) << bytes.size();
  EXPECT_TRUE(MessageCatalog::FromMo(good));
}

TEST(TrTest, AsksTheProcessWhileItSpeaks) {
  FakeProcess english;
  english.translations[u"Ja"] = u"Yes";
  EXPECT_EQ(Tr(u"Ja"), u"Ja");
  {
    const SpeakTheUsersLanguage speaking(english);
    EXPECT_EQ(Tr(u"Ja"), u"Yes");
    EXPECT_EQ(Tr(u"Nein"), u"Nein");  // no translation: the German text
    FakeProcess german;
    {
      const SpeakTheUsersLanguage inner(german);
      EXPECT_EQ(Tr(u"Ja"), u"Ja");
    }
    EXPECT_EQ(Tr(u"Ja"), u"Yes");
  }
  EXPECT_EQ(Tr(u"Ja"), u"Ja");
}

}  // namespace
}  // namespace fnclean
