// File-name masks: "*", "?", "[set]", "[!set]" with ranges; the ASCII letters
// match without regard to case.
#pragma once

#include <bitset>
#include <vector>

#include "support/strings.h"

namespace fnclean {

class Mask {
 public:
  /// Compiles `mask`. False when it holds a malformed set (empty, not closed,
  /// or a "-" with nothing before it) or more than 30 runs of "*".
  bool Compile(StringView mask);

  /// True when the mask matches the whole of `name`. "*.*" matches every name.
  bool Matches(StringView name) const;
  /// True when the mask matches every name ("*.*" or "*").
  bool MatchesAll() const { return all_; }

 private:
  enum class Kind { kChar, kAny, kSet, kStar };
  struct Token {
    explicit Token(Kind k) : kind(k) {}
    Kind kind;
    char16_t c = 0;
    bool negate = false;
    std::bitset<256> set;
  };
  bool TokenMatches(const Token& t, char16_t c) const;

  std::vector<Token> tokens_;
  bool all_ = false;
};

}  // namespace fnclean
