#include "support/latin_rules.h"

#include <gtest/gtest.h>

#include <iterator>
#include <string>

namespace fnclean {
namespace {

// A small rule set that uses each part of the rules the generator writes.
// Classes (1-based): 1 anything but a small letter, U+FFFF (beyond the
// text) included; 2 the small letters; 3 the vowels.
constexpr TransformRange kRanges[] = {
    {0x0000, 0x0060}, {0x007B, 0xFFFF},                                            // 1
    {u'a', u'z'},                                                                  // 2
    {u'a', u'a'},     {u'e', u'e'},     {u'i', u'i'}, {u'o', u'o'}, {u'u', u'u'},  // 3
};
constexpr TransformSet kSets[] = {{0, 0}, {0, 2}, {2, 1}, {3, 5}};

constexpr uint8_t kAny = 255;
constexpr TransformElement kElements[] = {
    {u't', 0, 1, 1, 0},   {u's', 0, 1, 1, 0},  // 0: ts
    {0, 1, 1, 1, 0},                           // 2: a word's start
    {u'e', 0, 1, 1, 0},                        // 3: e
    {0, 3, 1, 1, 0},                           // 4: a vowel
    {u'X', 0, 1, 1, 0},                        // 5: X
    {0, 2, 1, 1, 0},                           // 6: a small letter
    {u'q', 0, 1, 1, 0},                        // 7: q
    {u'r', 0, 1, 1, 0},                        // 8: r
    {u'a', 0, 1, 1, 0},   {u'b', 0, 0, 1, 0},  // 9: a b?
    {u'c', 0, 1, 1, 0},                        // 11: c
    {u'u', 0, 1, 1, 0},   {0, 3, 0, kAny, 1},  // 12: u (vowel*)
    {0x0301, 0, 1, 1, 0},                      // 14: the acute
    {u'k', 0, 1, 1, 2},   {0, 3, 1, 1, 3},     // 15: (k vowel
    {u'%', 0, 1, 1, 0},                        // 17: %
    {u'm', 0, 1, 1, 1},                        // 18: (m)
    {u'n', 0, 1, 1, 2},   {0, 3, 1, 1, 3},     // 19: (n vowel)
    {u'1', 0, 1, 1, 0},                        // 21: 1
    {u'b', 0, 1, 1, 0},                        // 22: b
    {u'z', 0, 1, 1, 0},                        // 23: z
};

constexpr char16_t kS1 = kTransformSegment + 1;
constexpr char16_t kS2 = kTransformSegment + 2;
constexpr char16_t kOutput[] = {
    u'c',              // 0
    u'y', u'e',        // 1
    u'X', u'y',        // 3
    u'X', u'Y',        // 5
    u'r',              // 7
    u's',              // 8
    u'C',              // 9
    u'v', kS1,  u'!',  // 10
    kS1,               // 13
    kS2,  kS1,         // 14
    u'B',              // 16
    u'p',              // 17
    u'Z', u'Z',        // 18
    u'x',              // 20
};

// before, key, after, out; their counts; the cursor.
constexpr TransformRule kRules[] = {
    {0, 0, 0, 0, 0, 2, 0, 1, 1},     // 0: ts > c
    {2, 3, 0, 1, 1, 1, 0, 2, 2},     // 1: [^a-z]{e} > ye
    {4, 3, 0, 1, 1, 1, 0, 2, 2},     // 2: [aeiou]{e} > ye
    {0, 5, 6, 3, 0, 1, 1, 2, 2},     // 3: {X}[a-z] > Xy
    {0, 5, 0, 5, 0, 1, 0, 2, 2},     // 4: X > XY
    {0, 7, 0, 7, 0, 1, 0, 1, 0},     // 5: q > |r
    {0, 8, 0, 8, 0, 1, 0, 1, 1},     // 6: r > s
    {9, 11, 0, 9, 2, 1, 0, 1, 1},    // 7: a b? {c} > C
    {0, 12, 0, 10, 0, 2, 0, 3, 3},   // 8: u([aeiou])* > v$1!
    {0, 14, 0, 0, 0, 1, 0, 0, 0},    // 9: \u0301 >
    {15, 17, 0, 13, 2, 1, 0, 1, 1},  // 10: (k[aeiou]){%} > $1
    {18, 19, 0, 14, 1, 2, 0, 2, 2},  // 11: (m){(n[aeiou])} > $2$1
    {21, 22, 0, 16, 1, 1, 0, 1, 1},  // 12: 1{b} > B
    {0, 22, 0, 17, 0, 1, 0, 1, 1},   // 13: b > p
    {0, 23, 0, 18, 0, 1, 0, 2, 2},   // 14: z > ZZ
    {0, 5, 0, 20, 0, 1, 0, 1, 1},    // 15: X > x
};

constexpr uint16_t kLists[] = {3, 4, 7, 1, 2, 5, 6, 0, 8, 9, 10, 11, 15, 12, 13, 14};
constexpr TransformCandidates kCandidates[] = {
    {u'X', u'X', 0, 2},     {u'c', u'c', 2, 1},  {u'e', u'e', 3, 2},  {u'q', u'q', 5, 1},
    {u'r', u'r', 6, 1},     {u't', u't', 7, 1},  {u'u', u'u', 8, 1},   //
    {0x0301, 0x0301, 9, 1}, {u'%', u'%', 10, 1}, {u'n', u'n', 11, 1},  // segments
    {u'X', u'X', 12, 1},    {u'b', u'b', 13, 2}, {u'z', u'z', 15, 1},  // filtered
};

// 0: the rules; 1..3: NFD, the acute dropped, NFC; 4: NFC alone;
// 5: segments in a context and of several elements; 6, 7: rules on each
// run of small letters alone; 8: NFKC.
constexpr TransformPass kPasses[] = {
    {0, 0, 7}, {1, 0, 0}, {0, 7, 1},  {2, 0, 0}, {2, 0, 0},
    {0, 8, 2}, {4, 2, 1}, {0, 10, 3}, {5, 0, 0},
};
constexpr char16_t kPool[] = {u'e', 0x0301, u'E', 0x0301, u'f', u'i'};
constexpr TransformDecomposition kDecompositions[] = {
    {0x00C9, 1, 2, 2}, {0x00E9, 1, 0, 2}, {0xFB01, 5, 4, 2}};

constexpr TransformTables kTables{kRanges,     kSets,  kElements, kRules,          kOutput,
                                  kCandidates, kLists, kPasses,   kDecompositions, kPool};

std::u32string Transformed(std::u32string text, size_t first_pass, size_t passes) {
  RunTransform(kTables, first_pass, passes, &text);
  return text;
}

TEST(TransformRulesTest, ContextAndOrder) {
  const struct {
    const char* what;
    std::u32string text, expected;
  } cases[] = {
      {"the first rule that matches wins", U"tst", U"ct"},
      {"a word's start reads beyond the text", U"e", U"ye"},
      {"a context reads the text as rewritten", U"ee", U"yeye"},
      {"a rewritten letter is a context too", U"tse", U"ce"},
      {"no context, no rule", U"be", U"be"},
      {"after context", U"Xa X", U"Xya XY"},
      {"nothing beyond the text for a plain class", U"X", U"XY"},
      {"a cursor before the output reads it again", U"q", U"s"},
      {"an optional element of a context", U"abc ac bc", U"abC aC bc"},
      {"a segment of what a starred class took", U"uaib u", U"vai!b v!"},
      {"characters no rule knows stay", U"hm!", U"hm!"},
  };
  for (const auto& c : cases) EXPECT_EQ(Transformed(c.text, 0, 1), c.expected) << c.what;
}

TEST(TransformRulesTest, PassesNormalize) {
  EXPECT_EQ(Transformed(U"\u00E9t\u00C9", 1, 3), U"etE");       // decomposed, acute dropped
  EXPECT_EQ(Transformed(U"e\u0301", 4, 1), U"\u00E9");          // composed
  EXPECT_EQ(Transformed(U"\u00E9", 3, 1), U"\u00E9");           // NFC leaves NFC alone
  EXPECT_EQ(Transformed(U"\uFB01e\u0301", 8, 1), U"fi\u00E9");  // NFKC
}

TEST(TransformRulesTest, SegmentsInContextAndOfSeveralElements) {
  const struct {
    const char* what;
    std::u32string text, expected;
  } cases[] = {
      {"a syllable of the context before, repeated", U"ka% ko%", U"kaka koko"},
      {"no vowel, no syllable", U"k%", U"k%"},
      {"numbered from the context before on", U"mna xna", U"mnam xna"},
  };
  for (const auto& c : cases) EXPECT_EQ(Transformed(c.text, 5, 1), c.expected) << c.what;
}

TEST(TransformRulesTest, FilterRunsEachRunAlone) {
  const struct {
    const char* what;
    std::u32string text, expected;
  } cases[] = {
      {"a context reads beyond the run", U"1b b1b", U"1B p1B"},
      {"what is outside the runs stays", U"X Xb", U"X Xp"},
      {"a run goes on after what a rule wrote", U"zb zzb", U"ZZp ZZZZp"},
  };
  for (const auto& c : cases) EXPECT_EQ(Transformed(c.text, 6, 2), c.expected) << c.what;
}

TEST(TransformRulesTest, ClassesHoldTheirRanges) {
  for (char32_t c = 0; c < 0x80; ++c) {
    EXPECT_EQ(TransformSetHas(kTables, 2, c), c >= u'a' && c <= u'z') << static_cast<unsigned>(c);
    EXPECT_EQ(TransformSetHas(kTables, 1, c), !(c >= u'a' && c <= u'z'))
        << static_cast<unsigned>(c);
  }
  EXPECT_TRUE(TransformSetHas(kTables, 1, 0xFFFF));
  EXPECT_FALSE(TransformSetHas(kTables, 3, 0xFFFF));
}

}  // namespace
}  // namespace fnclean
