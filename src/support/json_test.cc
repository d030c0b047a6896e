/*
 * Compares the JSON string writer and Base64 with tables of inputs and exact output bytes, and
 * asks the surrogate test about pairs and strays. The string cases go through a helper that starts
 * from an empty output, so a match covers both quotes and everything between them.
 */
#include "support/json.h"

#include <gtest/gtest.h>

#include "support/codec.h"

namespace fnclean {
namespace {

std::string Json(StringView text) {
  std::string out;
  AppendJsonString(text, &out);
  return out;
}

TEST(JsonString, EscapesWhatJsonMustAndKeepsTheRest) {
  // The "b" after \xdc80 stands in its own literal because a hex escape takes in every hex digit
  // that follows it.
  struct Case {
    std::u16string text;
    std::string json;
  } cases[] = {
      {u"", "\"\""},
      {u"a \"b\" -> c", "\"a \\\"b\\\" -> c\""},
      {u"C:\\Fotos\\x", "\"C:\\\\Fotos\\\\x\""},
      {u"a\nb\rc\td", "\"a\\nb\\rc\\td\""},
      {u"\x01\x1f\x7f", "\"\\u0001\\u001f\\u007f\""},
      {u"/", "\"/\""},
      {u"Müller", "\"M\xc3\xbcller\""},
      {u"\u20ac", "\"\xe2\x82\xac\""},
      {u"\U0001F600", "\"\xf0\x9f\x98\x80\""},  // a pair: one character
      {u"a\xdc80"
       u"b",
       "\"a\xef\xbf\xbd"
       "b\""},                          // lone low
      {u"\xd83d", "\"\xef\xbf\xbd\""},  // lone high at the end
      {u"\xd83d"
       u"x",
       "\"\xef\xbf\xbdx\""},
  };
  for (const Case& c : cases) EXPECT_EQ(Json(c.text), c.json) << U8(c.text);
}

TEST(JsonString, LoneSurrogatesAreTold) {
  // A pair is two units; stepping over just the first would report its low half as lone.
  EXPECT_FALSE(HoldsLoneSurrogate(u"abc\U0001F600"));
  EXPECT_TRUE(HoldsLoneSurrogate(u"a\xdcff"));
  EXPECT_TRUE(HoldsLoneSurrogate(u"\xd800"));
  EXPECT_TRUE(HoldsLoneSurrogate(u"\xdc00\xd800"));  // the wrong order is no pair
}

TEST(Base64, EveryLengthOfTheLastGroup) {
  // RFC 4648, section 10.
  const std::pair<std::string, std::string> cases[] = {
      {"", ""},
      {"f", "Zg=="},
      {"fo", "Zm8="},
      {"foo", "Zm9v"},
      {"foob", "Zm9vYg=="},
      {"fooba", "Zm9vYmE="},
      {"foobar", "Zm9vYmFy"},
      {"\xff\xfe\x80", "//6A"},
  };
  // The last case has bytes above 0x7F: 0xFFFE80 splits into 63, 63, 58 and 0, hence "//6A".
  for (const auto& [bytes, text] : cases) EXPECT_EQ(Base64(bytes), text) << text;
}

}  // namespace
}  // namespace fnclean
