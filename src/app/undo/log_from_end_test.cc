#include "app/undo/log_from_end.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string_view>
#include <vector>

#include "app/undo/restore.h"
#include "app_fixture.h"
#include "support/codec.h"
#include "system/text_file.h"

namespace fnclean {
namespace {

using std::literals::string_view_literals::operator""sv;

constexpr char16_t kLog[] = u"C:\\Tools\\fnclean.log";

std::string Own(std::u16string_view text) { return "\xFF\xFE" + EncodeUtf16(text, false); }

// Logs whose lines, read from the end in pieces of every size, must be the
// lines of the whole text as the loader gives it, with the same fingerprint.
// Pieces of 2 bytes upwards put a piece's start at every place: between CR
// and LF, inside a surrogate pair, at an empty line.
TEST(LogFromEndTest, LinesFromTheEndAreTheLinesOfTheWholeText) {
  const std::string logs[] = {
      "",
      Own(u""),
      Own(u"one line"),
      Own(u"C:\\a\U0001F600.txt\tC:\\a.txt\r\n"),
      Own(u"a\r\nb\r\n\r\n\r\nc\r\n"),
      Own(u"\r\n"),
      Own(u"\r\n\r\nlast without break"),
      Own(u"a\r\rb\n\nc\n\r\r\n\n\rd"),
      Own(u"\U0001F600\U0001F601\r\n\U0001F602x\r\n\U0001F603"),
      Own(u"\xD83D|\xDE00\r\n\xDE00\xD83D\r"),
      Own(u"a\r\nb\0c\r\nd"sv),
      Own(u"a\r\0\nb"sv),
      Own(u"\0a\r\n"sv),
      Own(u"a\r\nbc") + "\n",  // an odd last byte is no code unit
      "\xFF\xFE\r",
      "C:\\a(.txt|C:\\a.txt\nC:\\b(.txt\tC:\\b.txt\n",  // other encodings: loaded whole
      "\xEF\xBB\xBF\xC3\xA4\tb\r\n",
      std::string("\xFF\xFE\0\0a\0\0\0\n\0\0\0", 12),
  };
  for (const std::string& bytes : logs) {
    FakeFileSystem fs;
    fs.AddFolder(u"C:\\Tools");
    fs.AddFile(kLog, bytes);
    String text;
    Failure error;
    ASSERT_TRUE(LoadText(fs, kLog, &text, &error));
    StringList expected = SplitLines(text);
    std::reverse(expected.begin(), expected.end());
    LogFingerprint fingerprint;
    fingerprint.Add(text);
    for (size_t piece = 2; piece <= bytes.size() + 2; piece += 2) {
      SCOPED_TRACE(testing::Message()
                   << "log " << testing::PrintToString(bytes) << ", pieces of " << piece);
      LogFromEnd log(fs, piece);
      ASSERT_TRUE(log.Open(kLog));
      EXPECT_EQ(log.Lines(), static_cast<int64_t>(expected.size()));
      EXPECT_EQ(log.Fingerprint(), fingerprint.Value());
      StringList lines;
      String line;
      while (log.Previous(&line)) lines.push_back(line);
      EXPECT_FALSE(log.Failed());
      EXPECT_EQ(lines, expected);
      // A second pass, as the undo makes after its check of every line.
      log.Rewind();
      lines.clear();
      while (log.Previous(&line)) lines.push_back(line);
      EXPECT_EQ(lines, expected);
    }
  }
}

// A log that can no longer be read part way stops handing out lines and says
// so, rather than handing out a line cut short.
TEST(LogFromEndTest, ALogThatCannotBeReadOnFails) {
  FakeFileSystem fs;
  fs.AddFolder(u"C:\\Tools");
  fs.AddFile(kLog, Own(u"first\r\nsecond\r\nthird\r\n"));
  LogFromEnd log(fs, 8);
  ASSERT_TRUE(log.Open(kLog));
  String line;
  ASSERT_TRUE(log.Previous(&line));
  EXPECT_EQ(line, u"third");
  fs.before_write = [](const std::string& step, const String&) { return step == "read range"; };
  EXPECT_FALSE(log.Previous(&line));
  EXPECT_TRUE(log.Failed());
  EXPECT_FALSE(log.Previous(&line));
  EXPECT_FALSE(LogFromEnd(fs).Open(kLog));
}

// However small the pieces, a restore of a log in the program's own format
// renames, reports and records exactly what a restore of the same lines
// loaded whole does (the same log in UTF-8), also when it is stopped by Esc
// and then continued. A last line without its line end is no finished
// record in the program's own format: it is passed over at every size of
// piece alike.
TEST(LogFromEndTest, ARestoreInPiecesDoesWhatOneOfTheWholeLogDoes) {
  const String text =
      u"C:\\d\\ab_1.txt\tC:\\d\\ab_2.txt\r\n"
      u"C:\\d\\a(b\U0001F600.txt\tC:\\d\\ab_1.txt\r\n"
      u"\r\n"
      u"C:\\d\\gone\U0001F600.txt\tC:\\d\\gone.txt\r\n"
      u"same\tsame\r\n"
      u"C:\\d\\c\U0001F601.txt\tC:\\d\\c.txt\r\n"
      u"C:\\d\\e\U0001F602.txt\tC:\\d\\e.txt";
  const auto restore = [](const std::string& log, size_t piece) {
    FakeApp f;
    f.fs.AddFolder(u"C:\\Tools");
    f.fs.AddFile(u"C:\\d\\ab_2.txt", "first");
    f.fs.AddFile(u"C:\\d\\ab_1.txt", "second");
    f.fs.AddFile(u"C:\\d\\c.txt", "c");
    f.fs.AddFile(u"C:\\d\\e.txt", "e");
    f.fs.AddFile(kLog, log);
    f.app->record->LogPieceBytes = piece;
    f.con.esc_on_poll = 3;
    f.con.keys = {u'x'};
    RestoreFromLog(*f.app);
    std::string outcome = f.con.Text() + "|" + std::to_string(f.app->FileCount) + "|";
    EXPECT_TRUE(f.app->Aborted);
    f.app->Aborted = false;
    RestoreFromLog(*f.app);
    outcome += f.con.Text() + "|" + std::to_string(f.app->FileCount) + "|";
    for (const String& name : f.fs.Names(u"C:\\d"))
      outcome += U8(name) + "=" + f.fs.Find(u"C:\\d\\" + name)->bytes + "|";
    const auto* record = f.fs.Find(String(kLog) + u".undo");
    return outcome + (record ? record->bytes : "no record");
  };
  const size_t pieces[] = {2, 4, 6, 10, LogFromEnd::kPieceBytes};
  const std::string whole = restore("\xEF\xBB\xBF" + EncodeUtf8Escaped(text), 2);
  EXPECT_NE(whole.find("a(b\xF0\x9F\x98\x80.txt=second|"), std::string::npos) << whole;
  EXPECT_NE(whole.find("fortgesetzt, 2 von 7 Zeilen"), std::string::npos) << whole;
  EXPECT_NE(whole.find("\"C:\\d\\gone.txt\" konnte nicht"), std::string::npos) << whole;
  for (const size_t piece : pieces)
    EXPECT_EQ(restore(Own(text + u"\r\n"), piece), whole) << "pieces of " << piece;
  const std::string cut = restore(Own(text), LogFromEnd::kPieceBytes);
  EXPECT_NE(cut.find("Die Zeile 7 der Logdatei wird übergangen, da sie nicht zu Ende "
                     "geschrieben wurde!"),
            std::string::npos)
      << cut;
  EXPECT_NE(cut.find("|e.txt=e|"), std::string::npos) << cut;
  for (const size_t piece : pieces)
    EXPECT_EQ(restore(Own(text), piece), cut) << "pieces of " << piece;
}

}  // namespace
}  // namespace fnclean
