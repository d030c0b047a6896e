#include "system/listing.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "support/codec.h"

namespace fnclean {
namespace {

// Names of every length up to past a block, and an empty one, stay whole
// while the listing grows, after it moves, and after it keeps only some.
TEST(Listing, NamesStayWholeAsTheListingGrowsMovesAndShrinks) {
  std::vector<String> names;
  for (size_t i = 0; i < 3000; ++i) names.push_back(String(i % 301, char16_t(u'a' + i % 26)));
  names.push_back(String(5000, u'x'));  // longer than a block
  names.push_back(u"");
  Listing grown;
  for (size_t i = 0; i < names.size(); ++i) {
    if (i % 2 == 0) {
      grown.Add(names[i]).is_folder = i % 4 == 0;
    } else {
      char16_t* room = grown.Room(names[i].size() + 3);
      std::copy(names[i].begin(), names[i].end(), room);
      grown.AddWritten(names[i].size()).attributes = static_cast<int32_t>(i);
    }
  }
  Listing listing = std::move(grown);
  ASSERT_EQ(listing.size(), names.size());
  for (size_t i = 0; i < names.size(); ++i) {
    EXPECT_EQ(listing[i].name, names[i]) << i;
    EXPECT_EQ(listing[i].is_folder, i % 4 == 0) << i;
    EXPECT_EQ(listing[i].attributes, i % 2 == 1 ? static_cast<int32_t>(i) : -1) << i;
  }
  listing.KeepOnly([](const DirEntry& e) { return e.is_folder; });
  ASSERT_EQ(listing.size(), (names.size() + 3) / 4);
  for (size_t i = 0; i < listing.size(); ++i) EXPECT_EQ(listing[i].name, names[4 * i]) << i;
  // An entry of its own added again, as a preview does with what it keeps.
  listing.Add(listing[0]);
  EXPECT_EQ(listing[listing.size() - 1].name, names[0]);
  EXPECT_TRUE(listing[listing.size() - 1].is_folder);
  listing.Clear();
  EXPECT_TRUE(listing.empty());
  EXPECT_EQ(listing.Add(u"again").name, u"again");
}

// Names given as bytes come out as DecodeUtf8Escaped makes them, marked
// plain exactly when every unit lies in U+0021..U+007F: every length up to
// past two steps of eight, with each odd byte or sequence at each place.
TEST(Listing, NamesFromBytesAsDecodedAndMarked) {
  const std::string odd[] = {" ",
                             "\x20",
                             "\x21",
                             "\x7E",
                             "\x7F",
                             "\x80",
                             "\x01",
                             "\xC3\xA9",
                             "\xFF",
                             "\xC3",
                             "\xF0\x9F\x98\x80"};
  Listing listing;
  std::vector<std::string> given;
  for (size_t size = 0; size <= 20; ++size) {
    given.push_back(std::string(size, 'a'));
    for (const std::string& o : odd)
      for (size_t at = 0; at < size; ++at)
        given.push_back(std::string(size, 'a').replace(at, 1, o));
  }
  for (const std::string& bytes : given) listing.AddUtf8(bytes);
  ASSERT_EQ(listing.size(), given.size());
  for (size_t i = 0; i < given.size(); ++i) {
    const String expected = DecodeUtf8Escaped(given[i]);
    bool plain = true;
    for (char16_t c : expected) plain = plain && c >= 0x21 && c <= 0x7F;
    EXPECT_EQ(listing[i].name, expected) << i;
    EXPECT_EQ(listing[i].plain, plain) << i;
    EXPECT_EQ(Listing().Add(expected).plain, plain) << i;
  }
}

}  // namespace
}  // namespace fnclean
