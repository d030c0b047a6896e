// The entries of one folder as a listing gives them, their names held in one
// buffer per listing.
#pragma once

#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

#include "support/strings.h"

namespace fnclean {

/// One entry of a folder. Its name lies in the `Listing` that holds it and is
/// valid as long as that listing lives and is not cleared, wherever the entry
/// is copied to.
struct DirEntry {
  StringView name;         ///< bare name
  bool is_folder = false;  ///< a folder (a link to one counts as a folder)
  bool is_link = false;    ///< a symbolic link, junction or mount point
  /// Every unit of the name lies in U+0021..U+007F: ASCII without a blank
  /// or a control (DEL aside), as nearly every name of a walk is.
  bool plain = false;
  /// The attribute word as the listing gave it; -1 where it gives none.
  int32_t attributes = -1;
};

/// The entries of one folder listing. A walk lists many thousands of names
/// and looks at most of them once, so their text lies in a few blocks that
/// grow with the listing rather than in a string of its own each. Moving a
/// listing keeps its names where they are; it cannot be copied.
class Listing {
 public:
  Listing() = default;
  Listing(Listing&&) = default;
  Listing& operator=(Listing&&) = default;
  Listing(const Listing&) = delete;
  Listing& operator=(const Listing&) = delete;

  /// Drops every entry; the names of the entries taken before are gone.
  void Clear();

  /// Adds an entry named `name`, copied into the listing.
  DirEntry& Add(StringView name);
  /// Adds `entry` with its name copied into the listing.
  DirEntry& Add(const DirEntry& entry);
  /// Adds an entry whose name is `bytes` decoded as `DecodeUtf8Escaped`
  /// decodes them.
  DirEntry& AddUtf8(std::string_view bytes);

  /// Room for the name of the next entry, `units` code units at most; the
  /// name is written there and the entry then added by `AddWritten`.
  char16_t* Room(size_t units) {
    if (blocks_.empty() || block_size_ - used_ < units) NewBlock(units);
    return blocks_.back().get() + used_;
  }
  /// Adds the entry whose name of `units` code units was written to `Room`.
  DirEntry& AddWritten(size_t units);

  /// Keeps only the entries `keep` says yes to, in their order, and lets the
  /// room of the names of the others go.
  template <typename Keep>
  void KeepOnly(Keep keep) {
    Listing kept;
    for (const DirEntry& e : entries_)
      if (keep(e)) kept.Add(e);
    *this = std::move(kept);
  }

  size_t size() const { return entries_.size(); }
  bool empty() const { return entries_.empty(); }
  DirEntry& operator[](size_t i) { return entries_[i]; }
  const DirEntry& operator[](size_t i) const { return entries_[i]; }
  std::vector<DirEntry>::iterator begin() { return entries_.begin(); }
  std::vector<DirEntry>::iterator end() { return entries_.end(); }
  std::vector<DirEntry>::const_iterator begin() const { return entries_.begin(); }
  std::vector<DirEntry>::const_iterator end() const { return entries_.end(); }

 private:
  void NewBlock(size_t units);

  std::vector<DirEntry> entries_;
  std::vector<std::unique_ptr<char16_t[]>> blocks_;
  size_t block_size_ = 0;  // units of the last block
  size_t used_ = 0;        // units of the last block in use
};

}  // namespace fnclean
