#include "app/run/report.h"

#include <gtest/gtest.h>

#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "fakes.h"
#include "support/codec.h"

namespace fnclean {
namespace {

// Each line as a script reads it: the name as a string, and where the string
// cannot hold it, the name's own bytes beside it.
TEST(ReportLine, NamesComeWholeOnEverySystem) {
  struct Case {
    PathStyle style;
    ReportAction action;
    std::u16string old_path, new_path;
    bool folder;
    std::u16string reason;
    std::string line;
  } cases[] = {
      {PathStyle::kPosix, ReportAction::kRename, u"/d/a\U0001F600.txt", u"/d/a.txt", false, u"",
       R"({"action":"rename","old":"/d/a)"
       "\xf0\x9f\x98\x80"
       R"(.txt","new":"/d/a.txt","kind":"file"})"},
      {PathStyle::kPosix, ReportAction::kPreview, u"/d/\"x\" -> y\n", u"/d/\"x\" -> y", true, u"",
       R"({"action":"preview","old":"/d/\"x\" -> y\n","new":"/d/\"x\" -> y","kind":"folder"})"},
      // POSIX: a byte that is not UTF-8 is kept as a lone surrogate, and
      // comes back as that byte.
      {PathStyle::kPosix, ReportAction::kFail, u"/d/caf\xdce9\U0001F600", u"/d/caf\xdce9", false,
       u"Zugriff verweigert",
       R"({"action":"fail","old":"/d/caf)"
       "\xef\xbf\xbd\xf0\x9f\x98\x80"
       R"(","new":"/d/caf)"
       "\xef\xbf\xbd"
       R"(","kind":"file","reason":"Zugriff verweigert","old_bytes":"L2QvY2Fm6fCfmIA=",)"
       R"("new_bytes":"L2QvY2Fm6Q=="})"},
      // Windows: a lone surrogate is a unit of the name; the bytes are its
      // UTF-16 LE units.
      {PathStyle::kWindows, ReportAction::kRestore, u"C:\\d\\a", u"C:\\d\\a\xd83d", false, u"",
       R"({"action":"restore","old":"C:\\d\\a","new":"C:\\d\\a)"
       "\xef\xbf\xbd"
       R"(","kind":"file","new_bytes":"QwA6AFwAZABcAGEAPdg="})"},
      {PathStyle::kWindows, ReportAction::kSkip, u"C:\\d\\fnclean.log", u"", false, u"own-file",
       R"({"action":"skip","old":"C:\\d\\fnclean.log","kind":"file","reason":"own-file"})"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    const Report report(c.style);
    EXPECT_EQ(report.EntryLine(c.action, c.old_path, c.new_path, c.folder, c.reason), c.line);
  }
}

TEST(ReportLine, ReasonOfAMessage) {
  EXPECT_EQ(U8(ReportReason(u" (Zugriff verweigert)")), "Zugriff verweigert");
  EXPECT_EQ(U8(ReportReason(u"")), "");
}

// The summary counts what the lines told, and every line reaches standard
// output whole, also from several threads at once.
TEST(ReportLine, SummaryCountsTheLinesOfEveryThread) {
  FakeConsole con;
  std::mutex lock;  // the workers' console is a locked one (LockedConsole)
  Report report(PathStyle::kPosix);
  class Serial : public Console {
   public:
    Serial(FakeConsole& con, std::mutex& lock) : con_(con), lock_(lock) {}
    void Write(StringView text) override { WriteOutput(text); }
    void WriteOutput(StringView text) override {
      const std::lock_guard hold(lock_);
      con_.WriteOutput(text);
    }
    bool NoScreen() const override { return true; }
    int WindowHeight() const override { return 0; }
    int CursorCol() override { return 0; }
    int CursorRow() override { return 0; }
    void SetCursor(int, int) override {}
    bool InputPending() override { return false; }
    char16_t ReadKey() override { return kKeyEsc; }
    bool EscPressed() override { return false; }
    void Beep() override {}
    void CatchInterrupts(bool) override {}
    bool InterruptRequested() override { return false; }
    int64_t Milliseconds() override { return 0; }

   private:
    FakeConsole& con_;
    std::mutex& lock_;
  } serial(con, lock);
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < 100; ++i)
        report.Entry(serial, t == 3 ? ReportAction::kFail : ReportAction::kRename,
                     u"/d/" + IntToStr(t) + u"-" + IntToStr(i), u"/d/x", false, u"");
    });
  }
  for (std::thread& t : threads) t.join();
  report.Summary(serial, 1, u"/l/fnclean.log");
  const std::string text = U8(con.out);
  size_t lines = 0;
  for (size_t at = 0; at < text.size(); ++lines) {
    const size_t end = text.find('\n', at);
    ASSERT_NE(end, std::string::npos);
    const std::string line = text.substr(at, end - at);
    EXPECT_EQ(line.front(), '{') << line;
    EXPECT_EQ(line.back(), '}') << line;
    at = end + 1;
  }
  EXPECT_EQ(lines, 401u);
  EXPECT_TRUE(text.ends_with(
      "{\"action\":\"summary\",\"renamed\":300,\"previewed\":0,\"restored\":0,\"skipped\":0,"
      "\"failed\":100,\"exit\":1,\"log\":\"/l/fnclean.log\"}\n"))
      << text.substr(text.size() - 200);
}

}  // namespace
}  // namespace fnclean
