#include "app/rename_log.h"

#include <gtest/gtest.h>

#include "app_fixture.h"
#include "support/codec.h"

namespace fnclean {
namespace {

std::string Utf16Log(const String& text) { return "\xFF\xFE" + EncodeUtf16(text, false); }

TEST(SplitLogLineTest, FieldsAreWordsBetweenTabsAndBars) {
  const struct {
    const char16_t* line;
    const char16_t* before;
    const char16_t* after;
  } cases[] = {
      {u"C:\\a\U0001F600.txt\tC:\\a.txt", u"C:\\a\U0001F600.txt", u"C:\\a.txt"},
      {u"a|b", u"a", u"b"},
      {u"\t|\ta\t\t||b|\tc", u"a", u"b"},
      {u"  a  \t b \x01", u"a", u"b"},
      {u"only", u"only", u""},
      {u"", u"", u""},
      {u"\t\t", u"", u""},
  };
  for (const auto& c : cases) {
    String before, after;
    SplitLogLine(c.line, &before, &after);
    EXPECT_EQ(before, c.before) << U8(c.line);
    EXPECT_EQ(after, c.after) << U8(c.line);
  }
}

class LogTest : public ::testing::Test {
 protected:
  const String log = u"C:\\Tools\\fnclean.log";
  FakeApp f;
};

TEST_F(LogTest, SavingWritesUtf16LinesInRenameOrder) {
  f.app->LogLines->push_back(u"C:\\d\\a\U0001F600.txt\tC:\\d\\a.txt");
  f.app->LogLines->push_back(u"C:\\d\\b\U0001F600.txt\tC:\\d\\b.txt");
  f.fs.AddFolder(u"C:\\Tools");
  SaveLog(*f.app);
  ASSERT_NE(f.fs.Find(log), nullptr);
  EXPECT_EQ(
      f.fs.Find(log)->bytes,
      Utf16Log(
          u"C:\\d\\a\U0001F600.txt\tC:\\d\\a.txt\r\nC:\\d\\b\U0001F600.txt\tC:\\d\\b.txt\r\n"));
  EXPECT_EQ(f.con.out, u"Speichere Logdatei \"" + log + u"\"...OK.\r\n");
}

TEST_F(LogTest, NothingRenamedKeepsTheEarlierLogAndDropsAnEmptyOne) {
  f.fs.AddFile(log, "earlier");
  SaveLog(*f.app);
  EXPECT_EQ(f.fs.Find(log)->bytes, "earlier");
  f.fs.AddFile(log, "");
  SaveLog(*f.app);
  EXPECT_FALSE(f.fs.Has(log));
  EXPECT_EQ(f.con.Text(),
            "Speichere Logdatei \"C:\\Tools\\fnclean.log\"...OK.\r\n"
            "Speichere Logdatei \"C:\\Tools\\fnclean.log\"...OK.\r\n");
}

TEST_F(LogTest, AFailedSaveIsReportedAndKeepsTheEarlierLog) {
  f.fs.AddFile(log, "earlier");
  f.fs.unwritable.push_back(log);
  f.app->LogLines->push_back(u"C:\\a\tC:\\b");
  SaveLog(*f.app);
  EXPECT_EQ(f.fs.Find(log)->bytes, "earlier");
  EXPECT_EQ(f.con.out, u"Speichere Logdatei \"" + log + u"\"...\aFehler!\r\nDie Logdatei \"" + log +
                           u"\" konnte nicht erstellt werden!\r\n");
}

TEST_F(LogTest, RestoreUndoesLastLineFirst) {
  // The second rename gave a file the name the first file had before.
  f.fs.AddFile(u"C:\\d\\ab_2.txt", "first");
  f.fs.AddFile(u"C:\\d\\ab_1.txt", "second", kAttrHidden);
  const std::string bytes =
      Utf16Log(u"C:\\d\\ab_1.txt\tC:\\d\\ab_2.txt\r\nC:\\d\\a(b.txt\tC:\\d\\ab_1.txt\r\n");
  f.fs.AddFile(log, bytes);
  RestoreFromLog(*f.app);
  EXPECT_EQ(f.app->FileCount, 2);
  EXPECT_EQ(f.fs.Find(u"C:\\d\\ab_1.txt")->bytes, "first");
  EXPECT_EQ(f.fs.Find(u"C:\\d\\a(b.txt")->bytes, "second");
  EXPECT_EQ(f.fs.GetAttributes(u"C:\\d\\a(b.txt"), kAttrHidden);
  EXPECT_EQ(f.con.out, u"");
  EXPECT_EQ(f.fs.Find(log)->bytes, bytes) << "the log is left as it was";
}

TEST_F(LogTest, RestoreReportsWhatCannotBeUndoneAndGoesOn) {
  f.fs.AddFile(u"C:\\d\\b.txt");
  f.fs.AddFile(log,
               "C:\\d\\a(.txt|C:\\d\\a.txt\nC:\\d\\b(.txt||C:\\d\\b.txt|extra\nsame\tsame\n\n");
  f.con.keys = {u'x'};
  RestoreFromLog(*f.app);
  EXPECT_EQ(f.app->FileCount, 1);
  EXPECT_EQ(f.fs.rename_calls, 2) << "a file that is gone is tried once";
  EXPECT_TRUE(f.fs.Has(u"C:\\d\\b(.txt"));
  EXPECT_EQ(f.con.out,
            u"\a\r\nDie Datei \"C:\\d\\a.txt\" konnte nicht in \"a(.txt\" rückumbenannt werden, "
            u"(Taste)...");
}

TEST_F(LogTest, EmptyOrUnreadableLogs) {
  for (const std::string& bytes : {std::string(), std::string("\xFF\xFE")}) {
    FakeApp g;
    g.fs.AddFile(log, bytes);
    RestoreFromLog(*g.app);
    EXPECT_EQ(g.con.out, u"\a\r\nDie Logdatei \"" + log + u"\" ist leer!\r\n");
  }
  RestoreFromLog(*f.app);  // no log at all
  EXPECT_EQ(f.con.out, u"\a\r\nDie Logdatei \"" + log + u"\" konnte nicht geladen werden!\r\n");
}

}  // namespace
}  // namespace fnclean
