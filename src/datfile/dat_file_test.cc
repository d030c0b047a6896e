#include "datfile/dat_file.h"

#include <gtest/gtest.h>

#include "fakes.h"
#include "support/codec.h"

namespace fnclean {
namespace {

const String kName = u"C:\\t\\a.dat";

struct EntryCase {
  const char16_t* text;
  const char16_t* chars;  // nullptr: no usable entry
};

TEST(DatFileTest, FindsTheFirstEntry) {
  const EntryCase cases[] = {
      {u"allowedchars=abc", u"abc"},
      {u"ALLOWEDCHARS=abc", u"abc"},
      {u" \tAllowedChars=abc \t", u"abc"},
      {u"AllowedChars =abc", nullptr},
      {u"AllowedChars= abc", u" abc"},
      {u"AllowedChars=\"a\"b\"", u"a\"b"},
      {u"AllowedChars=\"ab", u"ab"},
      {u"AllowedChars=ab\"", u"ab"},
      {u"AllowedChars=\"", nullptr},
      {u"AllowedChars=\"\"\r\nAllowedChars=abc", nullptr},
      {u"AllowedChars=\r\nAllowedChars=abc", nullptr},
      {u"AllowedChars\r\nAllowedChars=abc", nullptr},
      {u"AllowedChars=a\r\nAllowedChars=b", u"a"},
      {u"AllowedChars=a=b", u"a=b"},
      {u";AllowedChars=abc", nullptr},
      {u"=AllowedChars=abc", nullptr},
      {u"Other=x\nAllowedChars=\"a b \"", u"a b "},
      {u"", nullptr},
  };
  for (const EntryCase& c : cases) {
    FakeFileSystem fs;
    FakeConsole con;
    fs.AddFile(kName, "\xFF\xFE" + EncodeUtf16(c.text, false));
    TDatFile dat;
    const bool loaded = dat.Load(fs, con, kName);
    EXPECT_EQ(loaded, c.chars != nullptr) << U8(c.text);
    EXPECT_EQ(dat.Daten(), c.chars ? c.chars : u"") << U8(c.text);
    // The loaded list decides, for ASCII as for the rest; the default set
    // before the load is gone.
    for (char16_t ch = 0; ch < 0x100; ++ch)
      ASSERT_EQ(dat.FindChar(ch), dat.Daten().find(ch) != String::npos) << U8(c.text) << int{ch};
    const String progress = u"Lade Datendatei \"" + kName + u"\"...";
    EXPECT_EQ(con.out, loaded ? progress + u"OK.\r\n"
                              : progress +
                                    u"\aFehler!\r\nKein \"AllowedChars=\" in der "
                                    u"Datendatei \"" +
                                    kName + u"\" gefunden!\r\n");
  }
}

TEST(DatFileTest, DefaultFileIs224BytesAndLoadsTheDefaultSet) {
  FakeFileSystem fs;
  FakeConsole con;
  fs.AddFolder(u"C:\\t");
  Failure error;
  ASSERT_TRUE(WriteDefaultDatFile(fs, kName, &error)) << U8(FailureText(error));
  EXPECT_EQ(fs.FileSize(kName), 224);
  EXPECT_EQ(fs.Find(kName)->bytes.substr(0, 4), std::string("\xFF\xFE;\0", 4));
  TDatFile dat;
  ASSERT_TRUE(dat.Load(fs, con, kName));
  EXPECT_EQ(dat.Daten(), DefaultAllowedChars());
  EXPECT_EQ(DefaultAllowedChars().size(), 74u);
  EXPECT_EQ(TDatFile().Daten(), DefaultAllowedChars());
  EXPECT_TRUE(dat.FindChar(u'\u00df'));
  EXPECT_FALSE(dat.FindChar(u'\u1e9e')) << "case counts, nothing is folded";
}

TEST(DatFileTest, MissingFileIsReported) {
  FakeFileSystem fs;
  FakeConsole con;
  TDatFile dat;
  EXPECT_FALSE(dat.Load(fs, con, kName));
  EXPECT_TRUE(dat.Daten().empty());
  EXPECT_EQ(con.out, u"Lade Datendatei \"" + kName + u"\"...\aFehler!\r\nDie Datendatei \"" +
                         kName + u"\" konnte nicht geladen werden!\r\n");
}

}  // namespace
}  // namespace fnclean
