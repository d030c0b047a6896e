#include "support/mask.h"

namespace fnclean {

namespace {

char16_t FoldAscii(char16_t c) {
  return (c >= u'a' && c <= u'z') ? static_cast<char16_t>(c - 0x20) : c;
}

constexpr int kMaxStarRuns = 30;

}  // namespace

bool Mask::Compile(StringView mask) {
  tokens_.clear();
  all_ = mask == u"*.*" || mask == u"*";
  if (all_) return true;
  int star_runs = 0;
  bool after_star = false;  // only "*" and "?" seen since the last "*"
  for (size_t i = 0; i < mask.size(); ++i) {
    const char16_t c = mask[i];
    if (c == u'*') {
      if (tokens_.empty() || tokens_.back().kind != Kind::kStar) {
        if (++star_runs > kMaxStarRuns) return false;
        tokens_.emplace_back(Kind::kStar);
      }
      after_star = true;
      continue;
    }
    if (c == u'?') {
      // Behind a "*" a "?" adds nothing: the star still matches the empty run.
      if (!after_star) tokens_.emplace_back(Kind::kAny);
      continue;
    }
    after_star = false;
    if (c != u'[') {
      Token t(Kind::kChar);
      t.c = FoldAscii(c);
      tokens_.push_back(t);
      continue;
    }
    Token t(Kind::kSet);
    size_t j = i + 1;
    if (j < mask.size() && mask[j] == u'!') {
      t.negate = true;
      ++j;
    }
    bool closed = false, any = false;
    while (j < mask.size()) {
      const char16_t lo = mask[j];
      if (lo == u']') {
        closed = true;
        break;
      }
      if (lo == u'-') return false;  // a range needs a character before the "-"
      char16_t hi = lo;
      if (j + 2 < mask.size() && mask[j + 1] == u'-' && mask[j + 2] != u']') {
        hi = mask[j + 2];
        j += 2;
      }
      for (unsigned v = lo; v <= hi && v < 256; ++v) t.set.set(v);
      any = true;
      ++j;
    }
    if (!closed || !any) return false;
    tokens_.push_back(t);
    i = j;
  }
  return true;
}

bool Mask::TokenMatches(const Token& t, char16_t c) const {
  switch (t.kind) {
    case Kind::kAny:
      return true;
    case Kind::kChar:
      return t.c == FoldAscii(c);
    case Kind::kSet: {
      bool in = false;
      if (c < 256) {
        const char16_t lower = (c >= u'A' && c <= u'Z') ? static_cast<char16_t>(c + 0x20) : c;
        in = t.set.test(c) || t.set.test(FoldAscii(c)) || t.set.test(lower);
      }
      return in != t.negate;
    }
    case Kind::kStar:
      break;
  }
  return false;
}

bool Mask::Matches(StringView name) const {
  if (all_) return true;
  // Greedy match with one backtrack point at the latest star; every other
  // token takes exactly one character.
  size_t t = 0, n = 0;
  size_t star_t = SIZE_MAX, star_n = 0;
  while (n < name.size()) {
    if (t < tokens_.size() && tokens_[t].kind == Kind::kStar) {
      star_t = t++;
      star_n = n;
    } else if (t < tokens_.size() && TokenMatches(tokens_[t], name[n])) {
      ++t;
      ++n;
    } else if (star_t != SIZE_MAX) {
      t = star_t + 1;
      n = ++star_n;
    } else {
      return false;
    }
  }
  while (t < tokens_.size() && tokens_[t].kind == Kind::kStar) ++t;
  return t == tokens_.size();
}

}  // namespace fnclean
