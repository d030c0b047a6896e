#include "system/listing.h"

#include <algorithm>
#include <bit>
#include <cstring>

#include "support/codec.h"

namespace fnclean {

namespace {

// The first block holds the names of a small folder; each next one is
// twice as large, so a folder of any size costs a few allocations.
constexpr size_t kFirstBlock = 2048;

constexpr uint64_t kOnes = 0x0101010101010101u;
constexpr uint64_t kHighBits = 0x8080808080808080u;

// True when each of the eight bytes of `word` lies in 0x21..0x7F: no high
// bit, and no byte below 0x21 (which borrows into its own high bit).
bool EightPlain(uint64_t word) {
  return ((word | ((word - 0x21 * kOnes) & ~word)) & kHighBits) == 0;
}

// Four bytes, the low ones of `x`, spread to the low byte of four 16-bit
// lanes.
uint64_t SpreadFour(uint64_t x) {
  x = (x | (x << 16)) & 0x0000FFFF0000FFFFu;
  return (x | (x << 8)) & 0x00FF00FF00FF00FFu;
}

// The eight ASCII bytes at `in`, loaded as `word`, as eight units at `out`.
void WidenEight(uint64_t word, const char* in, char16_t* out) {
  if constexpr (std::endian::native == std::endian::little) {
    const uint64_t low = SpreadFour(word & 0xFFFFFFFFu), high = SpreadFour(word >> 32);
    std::memcpy(out, &low, sizeof low);
    std::memcpy(out + 4, &high, sizeof high);
  } else {
    for (size_t k = 0; k < 8; ++k) out[k] = static_cast<unsigned char>(in[k]);
  }
}

bool IsPlain(StringView name) {
  unsigned outside = 0;
  for (char16_t c : name) outside |= static_cast<unsigned>(c < 0x21 || c > 0x7F);
  return outside == 0;
}

}  // namespace

void Listing::Clear() {
  entries_.clear();
  blocks_.clear();
  block_size_ = 0;
  used_ = 0;
}

void Listing::NewBlock(size_t units) {
  const size_t size = std::max({kFirstBlock, 2 * block_size_, units});
  blocks_.push_back(std::make_unique_for_overwrite<char16_t[]>(size));
  block_size_ = size;
  used_ = 0;
}

DirEntry& Listing::AddWritten(size_t units) {
  DirEntry& entry = entries_.emplace_back();
  entry.name = StringView(blocks_.back().get() + used_, units);
  used_ += units;
  return entry;
}

DirEntry& Listing::Add(StringView name) {
  std::copy(name.begin(), name.end(), Room(name.size()));
  DirEntry& entry = AddWritten(name.size());
  entry.plain = IsPlain(entry.name);
  return entry;
}

DirEntry& Listing::Add(const DirEntry& entry) {
  // `entry` may be one of this listing's own, which adding can move.
  const DirEntry copy = entry;
  DirEntry& added = Add(copy.name);
  added.is_folder = copy.is_folder;
  added.is_link = copy.is_link;
  added.attributes = copy.attributes;
  return added;
}

DirEntry& Listing::AddUtf8(std::string_view bytes) {
  const size_t size = bytes.size();
  char16_t* out = Room(size);
  if (size < 8) {
    DirEntry& entry = AddWritten(DecodeUtf8Escaped(bytes, out));
    entry.plain = entry.name.size() == size && IsPlain(entry.name);
    return entry;
  }
  // A plain name is widened eight bytes at a time, the last eight
  // overlapping the ones before where the size asks it. The first eight that
  // are not plain end that; from there on the name is decoded in full (what
  // lies before is ASCII, so it ends where a character does).
  for (size_t p = 0;; p += 8) {
    p = std::min(p, size - 8);
    uint64_t word;
    std::memcpy(&word, bytes.data() + p, sizeof word);
    if (!EightPlain(word)) return AddWritten(p + DecodeUtf8Escaped(bytes.substr(p), out + p));
    WidenEight(word, bytes.data() + p, out + p);
    if (p + 8 == size) {
      DirEntry& entry = AddWritten(size);
      entry.plain = true;
      return entry;
    }
  }
}

}  // namespace fnclean
