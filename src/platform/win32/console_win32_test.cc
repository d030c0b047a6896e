#include "platform/win32/console_win32.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>

#include "platform/win32/windows_support.h"
#include "support/error.h"

namespace fnclean::win32 {
namespace {

// An anonymous pipe whose ends close themselves.
struct Pipe {
  ScopedHandle read;
  ScopedHandle write;

  Pipe() {
    HANDLE r = nullptr, w = nullptr;
    if (::CreatePipe(&r, &w, nullptr, 1 << 16)) {
      read.Reset(r);
      write.Reset(w);
    }
  }

  void Put(const std::string& bytes) {
    DWORD written = 0;
    ::WriteFile(write.Get(), bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
  }

  // Everything that arrives until the write end is closed.
  std::string ReadAll() {
    std::string bytes;
    char buffer[4096];
    DWORD got = 0;
    while (::ReadFile(read.Get(), buffer, sizeof buffer, &got, nullptr) && got > 0) {
      bytes.append(buffer, got);
    }
    return bytes;
  }
};

std::string Keys(const String& keys) {
  std::string out;
  for (char16_t c : keys) {
    out += c < 0x20 ? "<" + std::to_string(c) + ">" : U8(String(1, c));
  }
  return out;
}

TEST(Win32ConsoleTest, RedirectedOutputHasNoScreen) {
  Pipe out, in;
  ASSERT_TRUE(out.write.Valid() && in.read.Valid());
  auto console = NewConsole(in.read.Get(), out.write.Get());
  EXPECT_TRUE(console->NoScreen());
  EXPECT_EQ(console->WindowHeight(), 0);
  EXPECT_EQ(console->CursorCol(), 0);
  EXPECT_EQ(console->CursorRow(), 0);
  console->SetCursor(1, 1);  // no console to move: nothing happens
}

TEST(Win32ConsoleTest, RedirectedOutputIsWrittenInTheAnsiCodePage) {
  struct Case {
    const char* name;
    String text;
  };
  const Case cases[] = {
      {"line with CR LF", u"Datei umbenannt.\r\n"},
      {"U+00E4 U+00F6 U+00FC U+00DF", u"\u00E4\u00F6\u00FC\u00DF ..."},
      {"empty", u""},
      {"more than the pipe holds at once", String(200000, u'x') + u"\u00E4"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Pipe out, in;
    auto console = NewConsole(in.read.Get(), out.write.Get());
    std::string got;
    std::thread reader([&] { got = out.ReadAll(); });
    console->Write(c.text);
    out.write.Reset();
    reader.join();
    EXPECT_EQ(got, EncodeAnsiText(c.text));
  }
}

TEST(Win32ConsoleTest, RedirectedUmlautsAreWindows1252) {
  if (::GetACP() != 1252) GTEST_SKIP() << "checks Windows-1252";
  Pipe out, in;
  auto console = NewConsole(in.read.Get(), out.write.Get());
  console->Write(u"\u00C4\u00E4\u00DF");
  out.write.Reset();
  EXPECT_EQ(out.ReadAll(), "\xC4\xE4\xDF");
}

TEST(Win32ConsoleTest, FailedWriteThrowsIoError) {
  Pipe out, in;
  auto console = NewConsole(in.read.Get(), out.read.Get());  // the read end takes no bytes
  EXPECT_THROW(console->Write(u"x"), IoError);
}

TEST(Win32ConsoleTest, ReadKeyFromRedirectedInput) {
  struct Case {
    const char* name;
    std::string input;
    String keys;  // the keys up to and including the first Esc at the end
  };
  const Case cases[] = {
      {"nothing", "", u"\x1B"},
      {"letters", "jn", u"jn\x1B"},
      {"CR LF is one Enter", "j\r\nn", u"j\rn\x1B"},
      {"LF alone", "j\n\nn", u"j\r\rn\x1B"},
      {"CR alone", "\r\rx", u"\r\rx\x1B"},
      {"CR LF LF", "\r\n\n", u"\r\r\x1B"},
      {"line end at the end", "x\r\n", u"x\r\x1B"},
      {"Esc byte", "\x1B", u"\x1B\x1B"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Pipe in, out;
    in.Put(c.input);
    in.write.Reset();
    auto console = NewConsole(in.read.Get(), out.write.Get());
    String keys;
    for (size_t i = 0; i < c.keys.size(); ++i) keys += console->ReadKey();
    EXPECT_EQ(Keys(keys), Keys(c.keys));
    EXPECT_EQ(console->ReadKey(), kKeyEsc) << "input stays at its end";
  }
}

TEST(Win32ConsoleTest, ReadKeyDecodesTheAnsiCodePage) {
  Pipe in, out;
  std::string bytes = EncodeAnsiText(u"\u00E4\u00DF");
  in.Put(bytes);
  in.write.Reset();
  auto console = NewConsole(in.read.Get(), out.write.Get());
  String expected = DecodeAnsiBytes(bytes);
  String keys;
  for (size_t i = 0; i < expected.size(); ++i) keys += console->ReadKey();
  EXPECT_EQ(keys, expected);
  if (::GetACP() == 1252) {
    EXPECT_EQ(keys, u"\u00E4\u00DF");
  }
}

TEST(Win32ConsoleTest, RedirectedInputIsNeverPolled) {
  Pipe in, out;
  in.Put("\x1B\x1B");
  auto console = NewConsole(in.read.Get(), out.write.Get());
  EXPECT_FALSE(console->InputPending());
  EXPECT_FALSE(console->EscPressed());
  in.write.Reset();
  EXPECT_EQ(console->ReadKey(), kKeyEsc) << "the waiting input was not consumed by the polls";
  EXPECT_EQ(console->ReadKey(), kKeyEsc);
}

// A closed window: the handler notes the interrupt and returns (letting the
// system end the process) only once the console stops catching, not before.
TEST(Win32ConsoleTest, CloseWaitsUntilInterruptsAreNoLongerCaught) {
  Pipe in, out;
  auto console = NewConsole(in.read.Get(), out.write.Get());
  console->CatchInterrupts(true);
  std::atomic<bool> returned{false};
  std::thread handler([&] {
    EXPECT_TRUE(OnControlEvent(CTRL_CLOSE_EVENT));
    returned = true;
  });
  for (int i = 0; i < 200 && !console->InterruptRequested(); ++i) ::Sleep(5);
  EXPECT_TRUE(console->InterruptRequested());
  ::Sleep(300);
  EXPECT_FALSE(returned) << "returned while the log was still to be saved";
  console->CatchInterrupts(false);
  handler.join();
  EXPECT_TRUE(returned);
  // Not caught any more: a close no longer waits.
  const ULONGLONG start = ::GetTickCount64();
  EXPECT_TRUE(OnControlEvent(CTRL_LOGOFF_EVENT));
  EXPECT_LT(::GetTickCount64() - start, 1000u);
}

}  // namespace
}  // namespace fnclean::win32
