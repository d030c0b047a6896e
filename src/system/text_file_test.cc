#include "system/text_file.h"

#include <gtest/gtest.h>

#include <string>

#include "fakes.h"

namespace fnclean {
namespace {

using namespace std::string_literals;

const String kFile = u"C:\\Data\\file.txt";

TEST(TextFileFormatTest, JudgesTheFirstBytes) {
  const struct {
    const char* name;
    std::string bytes;
    uint8_t format;
  } cases[] = {
      {"empty file", ""s, kFormatAnsi},
      {"plain text", "Hallo"s, kFormatAnsi},
      {"FF FE alone", "\xFF\xFE"s, kFormatUtf16},
      {"FE FF alone", "\xFE\xFF"s, kFormatUtf16},
      {"UTF-16 LE text",
       "\xFF\xFE"
       "a\0b\0"s,
       kFormatUtf16},
      {"UTF-32 LE mark", "\xFF\xFE\0\0"s, kFormatUtf16},
      {"UTF-32 BE mark",
       "\0\0\xFE\xFF"
       "\0\0\0a"s,
       kFormatUtf16},
      {"UTF-8 mark alone", "\xEF\xBB\xBF"s, kFormatUtf8},
      {"UTF-8 mark before text",
       "\xEF\xBB\xBF"
       "abc"s,
       kFormatUtf8},
      {"RTF start", "{\\rtf1 x}"s, kFormatRtf},
      {"brace, backslash, r only", "{\\r"s, kFormatRtf},
      {"brace, backslash, capital R", "{\\R"s, kFormatAnsi},
      {"half a UTF-8 mark", "\xEF\xBB"s, kFormatAnsi},
      {"single FF", "\xFF"s, kFormatAnsi},
      {"NUL NUL FE", "\0\0\xFE"s, kFormatAnsi},
      {"NUL NUL FF FE", "\0\0\xFF\xFE"s, kFormatAnsi},
  };
  for (const auto& c : cases) {
    FakeFileSystem fs;
    fs.AddFile(kFile, c.bytes);
    EXPECT_EQ(TextFileFormat(fs, kFile), c.format) << c.name;
  }
}

TEST(TextFileFormatTest, UnreadableIsZero) {
  FakeFileSystem fs;
  const String dir = u"C:\\Data\\";
  const String name259 = dir + String(259 - dir.size(), u'a');
  const String name260 = dir + String(260 - dir.size(), u'b');
  fs.AddFile(name259, "\xFF\xFE");
  fs.AddFile(name260, "\xFF\xFE");
  EXPECT_EQ(TextFileFormat(fs, name259), kFormatUtf16);
  EXPECT_EQ(TextFileFormat(fs, name260), kFormatUnreadable);
  EXPECT_EQ(TextFileFormat(fs, u"C:\\Data\\missing.txt"), kFormatUnreadable);
  EXPECT_EQ(TextFileFormat(fs, u"C:\\Data"), kFormatUnreadable);
}

TEST(LoadTextFileTest, DecodesEveryFormat) {
  const struct {
    const char* name;
    std::string bytes;
    uint8_t format;
    String text;
  } cases[] = {
      {"empty file", ""s, kFormatAnsi, u""},
      {"lone LF", "a\nb"s, kFormatAnsi, u"a\r\nb\r\n"},
      {"lone CR, CR LF, empty line", "a\rb\r\n\r\nc"s, kFormatAnsi, u"a\r\nb\r\n\r\nc\r\n"},
      {"LF CR is two line ends", "a\n\rb"s, kFormatAnsi, u"a\r\n\r\nb\r\n"},
      {"ANSI",
       "Gr\xFC\xDF"
       "e \x80"s,
       kFormatAnsi, u"Grüße €\r\n"},
      {"NUL ends the text", "ab\0cd\r\nef"s, kFormatAnsi, u"ab\r\n"},
      {"NUL first", "\0abc"s, kFormatAnsi, u""},
      {"UTF-8",
       "\xEF\xBB\xBF"
       "Gr\xC3\xBC\xC3\x9F"
       "e\n\xF0\x9F\x98\x80"s,
       kFormatUtf8, u"Grüße\r\n\U0001F600\r\n"},
      {"UTF-8 mark alone", "\xEF\xBB\xBF"s, kFormatUtf8, u""},
      {"UTF-16 LE",
       "\xFF\xFE"
       "a\0\n\0\xE4\0"s,
       kFormatUtf16, u"a\r\nä\r\n"},
      {"UTF-16 BE",
       "\xFE\xFF"
       "\0a\0\r\0\xE4"s,
       kFormatUtf16, u"a\r\nä\r\n"},
      {"UTF-16 mark alone", "\xFF\xFE"s, kFormatUtf16, u""},
      {"UTF-16 with NUL",
       "\xFF\xFE"
       "a\0\0\0b\0"s,
       kFormatUtf16, u"a\r\n"},
      {"UTF-16 lone surrogate",
       "\xFF\xFE"
       "\x00\xD8"
       "a\0"s,
       kFormatUtf16,
       String(u"\xD800"
              u"a\r\n")},
      {"UTF-32 LE",
       "\xFF\xFE\0\0"
       "a\0\0\0"
       "\x00\xF6\x01\0"s,
       kFormatUtf16, u"a\U0001F600\r\n"},
      {"UTF-32 BE",
       "\0\0\xFE\xFF"
       "\0\0\0a"
       "\0\x01\xF6\x00"s,
       kFormatUtf16, u"a\U0001F600\r\n"},
      {"RTF", "{\\rtf1 Gr\\'fc\\'dfe\\par x}"s, kFormatRtf, u"Grüße\r\nx\r\n"},
      {"RTF text is split into lines", "{\\rtf1 a\\u10?b\\u13?\\u0?}"s, kFormatRtf, u"a\r\nb\r\n"},
      {"not RTF after all", "{\\rx\xFC\nb"s, kFormatRtf, u"{\\rx\u00FC\r\nb\r\n"},
  };
  for (const auto& c : cases) {
    FakeFileSystem fs;
    fs.AddFile(kFile, c.bytes);
    int reads = 0;
    fs.before_write = [&reads](const std::string& step, const String&) {
      reads += step == "read";
      return false;
    };
    uint8_t format = 99;
    String text = u"junk";
    Failure error;
    EXPECT_TRUE(LoadTextFile(fs, kFile, &format, &text, &error))
        << c.name << ": " << U8(FailureText(error));
    EXPECT_EQ(format, c.format) << c.name;
    EXPECT_EQ(reads, 1) << c.name;  // the format is judged from the bytes read
    EXPECT_EQ(text, c.text) << c.name;
  }
}

// Without a mark, text is UTF-8 when it is valid UTF-8 beyond ASCII, and ANSI
// otherwise; the format code stays ANSI either way.
TEST(LoadTextFileTest, UnmarkedTextIsUtf8WhenValid) {
  const struct {
    const char* name;
    std::string bytes;
    String text;
  } cases[] = {
      {"ASCII only", "AllowedChars=\"abc\"\r\n"s, u"AllowedChars=\"abc\"\r\n"},
      {"UTF-8 with umlauts",
       "\xC3\x84\xC3\x96\xC3\x9C,abc.txt\t"
       "Party\xF0\x9F\x8E\x89.png"s,
       u"ÄÖÜ,abc.txt\tParty\U0001F389.png\r\n"},
      {"cp1252 with umlauts",
       "\xC4\xD6\xDC "
       "Gr\xFC\xDF"
       "e"s,
       u"ÄÖÜ Grüße\r\n"},
      {"UTF-8 but for one cp1252 byte", "\xC3\xA4 \xE4"s, u"\u00C3\u00A4 ä\r\n"},
      // cp1252 "Ã¤" has the bytes of UTF-8 "ä": such text reads as UTF-8.
      {"cp1252 bytes that form valid UTF-8", "\xC3\xA4"s, u"ä\r\n"},
      {"UTF-8 cut in its last character", "ab\xC3"s, u"ab\u00C3\r\n"},
  };
  for (const auto& c : cases) {
    FakeFileSystem fs;
    fs.AddFile(kFile, c.bytes);
    uint8_t format = 99;
    String text;
    Failure error;
    EXPECT_TRUE(LoadTextFile(fs, kFile, &format, &text, &error))
        << c.name << ": " << U8(FailureText(error));
    EXPECT_EQ(format, kFormatAnsi) << c.name;
    EXPECT_EQ(text, c.text) << c.name;
    EXPECT_TRUE(LoadText(fs, kFile, &text, &error)) << c.name;
    EXPECT_EQ(text, c.text) << c.name;
  }
}

TEST(LoadTextFileTest, FailsWithEmptyText) {
  FakeFileSystem fs;
  fs.AddFolder(u"C:\\Data\\Sub");
  for (const String& name : {u"C:\\Data\\missing.txt"s, u"C:\\Data\\Sub"s}) {
    uint8_t format = 99;
    String text = u"junk";
    Failure error;
    EXPECT_FALSE(LoadTextFile(fs, name, &format, &text, &error));
    EXPECT_EQ(format, kFormatUnreadable);
    EXPECT_TRUE(text.empty());
    EXPECT_NE(error.code, Fault::kNone);
    text = u"junk";
    EXPECT_FALSE(LoadText(fs, name, &text, &error));
    EXPECT_TRUE(text.empty());
  }
}

TEST(SaveTextFileTest, WritesTheBytesOfEachFormat) {
  const struct {
    const char* name;
    String text;
    uint8_t format;
    std::string bytes;
  } cases[] = {
      {"empty ANSI", u"", kFormatAnsi, ""s},
      {"empty unreadable code", u"", kFormatUnreadable, ""s},
      {"empty UTF-16", u"", kFormatUtf16, "\xFF\xFE"s},
      {"empty UTF-8", u"", kFormatUtf8, "\xEF\xBB\xBF"s},
      {"ANSI lines", u"a\rb\r\nc", kFormatAnsi, "a\r\nb\r\nc\r\n"s},
      {"ANSI code page", u"Grüße €", kFormatUnreadable,
       "Gr\xFC\xDF"
       "e \x80\r\n"s},
      {"UTF-16 lone LF, no final line end", u"a\nb", kFormatUtf16,
       "\xFF\xFE"
       "a\0\r\0\n\0b\0\r\0\n\0"s},
      {"other codes are UTF-16", u"\u00E4", 7,
       "\xFF\xFE"
       "\xE4\0\r\0\n\0"s},
      {"code 255 is UTF-16", u"x", 255,
       "\xFF\xFE"
       "x\0\r\0\n\0"s},
      {"UTF-8", u"ä\U0001F600", kFormatUtf8,
       "\xEF\xBB\xBF"
       "\xC3\xA4\xF0\x9F\x98\x80\r\n"s},
      {"NUL ends the text", u"ab\0cd\r\nef"s, kFormatAnsi, "ab\r\n"s},
      {"NUL ends UTF-16 text", u"a\r\nb\0c"s, kFormatUtf16,
       "\xFF\xFE"
       "a\0\r\0\n\0b\0\r\0\n\0"s},
      {"NUL first", u"\0ab"s, kFormatUtf16, "\xFF\xFE"s},
  };
  for (const auto& c : cases) {
    FakeFileSystem fs;
    fs.AddFolder(u"C:\\Data");
    Failure error;
    ASSERT_TRUE(SaveTextFile(fs, kFile, c.text, c.format, &error))
        << c.name << ": " << U8(FailureText(error));
    ASSERT_NE(fs.Find(kFile), nullptr) << c.name;
    EXPECT_EQ(fs.Find(kFile)->bytes, c.bytes) << c.name;
  }
}

TEST(SaveTextFileTest, RoundTripsThroughLoad) {
  const String ansi = u"Grüße\tß\r\nAllowedChars=äöü{}\\ 0-9\r\n\r\nend";
  const String wide = ansi + u" \U0001F600";
  const String unpaired = wide + String(u" \xD800 \xDC00 \xDFFF\xD800");
  const struct {
    uint8_t saved;
    uint8_t loaded;
    String text;
  } cases[] = {
      {kFormatUnreadable, kFormatAnsi, ansi}, {kFormatAnsi, kFormatAnsi, ansi},
      {kFormatUtf16, kFormatUtf16, unpaired}, {kFormatRtf, kFormatRtf, unpaired},
      {kFormatUtf8, kFormatUtf8, wide},       {7, kFormatUtf16, unpaired},
  };
  for (const auto& c : cases) {
    FakeFileSystem fs;
    fs.AddFolder(u"C:\\Data");
    Failure error;
    ASSERT_TRUE(SaveTextFile(fs, kFile, c.text, c.saved, &error)) << U8(FailureText(error));
    uint8_t format = 0;
    String text;
    ASSERT_TRUE(LoadTextFile(fs, kFile, &format, &text, &error)) << U8(FailureText(error));
    EXPECT_EQ(format, c.loaded) << int{c.saved};
    EXPECT_EQ(text, c.text + u"\r\n") << int{c.saved};
  }
}

TEST(SaveTextFileTest, FailureKeepsTheEarlierFile) {
  for (const uint8_t format : {kFormatAnsi, kFormatUtf16, kFormatRtf, kFormatUtf8}) {
    FakeFileSystem fs;
    fs.AddFile(kFile, "old");
    fs.unwritable.push_back(kFile);
    Failure error;
    EXPECT_FALSE(SaveTextFile(fs, kFile, u"new", format, &error)) << int{format};
    EXPECT_NE(error.code, Fault::kNone);
    EXPECT_EQ(fs.Find(kFile)->bytes, "old");

    const String orphan = u"C:\\Missing\\file.txt";
    error = Failure();
    EXPECT_FALSE(SaveTextFile(fs, orphan, u"new", format, &error));
    EXPECT_NE(error.code, Fault::kNone);
    EXPECT_FALSE(fs.Has(orphan));
  }
}

TEST(TextFileSizeTest, FileAndDrive) {
  FakeFileSystem fs;
  fs.AddFile(kFile, "12345");
  fs.AddFile(u"C:\\Data\\empty.txt", "");
  EXPECT_EQ(FileSize64(fs, kFile), 5);
  EXPECT_EQ(FileSize64(fs, u"C:\\Data\\empty.txt"), 0);
  EXPECT_EQ(FileSize64(fs, u"C:\\Data\\missing.txt"), -1);

  const struct {
    int64_t disk;
    bool ready;
  } drives[] = {{5'000'000'000'000, true}, {0, true}, {-1, false}};
  for (const auto& d : drives) {
    fs.disk_size = d.disk;
    EXPECT_EQ(DiskSize(fs, u"C:\\"), d.disk);
    EXPECT_EQ(DriveReady(fs, u"C:\\"), d.ready) << d.disk;
  }
}

}  // namespace
}  // namespace fnclean
