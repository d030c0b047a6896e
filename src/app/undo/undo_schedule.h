// The order of an undo, which may rename back in several folders at once
// (one worker takes the lines one after the other). The lines come in undo
// order, last line of the log first, and are handed out as soon as nothing
// they depend on is still to be done:
//  - the lines of one folder go strictly one after the other, in undo order,
//    as their names may stand in each other's way (a_1 back to a, then a_2
//    back to a_1);
//  - a line whose folder lies at or below a path another line renames (the
//    folder itself or a name along its way) waits for that line where it
//    comes first in undo order, and that line waits for it where it comes
//    later: a folder renamed F to G is renamed back before the lines that
//    renamed files in F (they were logged before it), and after the lines
//    that renamed files in G (logged after it).
// Everything else runs side by side. Only a window of lines is read ahead of
// the first one not done, so memory stays bounded however long the log is;
// the room of a line done and of a path no longer named is used again, so
// that once the window is full the schedule allocates nothing more (the
// workers that read ahead in turn would each hold a copy of it otherwise).
#pragma once

#include <cstdint>
#include <queue>
#include <unordered_map>
#include <vector>

#include "app/undo/undo_line.h"
#include "support/paths.h"
#include "support/strings.h"

namespace fnclean {

class UndoSchedule {
 public:
  /// Lines read ahead of the first one not done.
  static constexpr int64_t kWindow = 8192;

  /// What a line asks of the undo.
  enum class Kind {
    kRename,  ///< renames its later path back to its earlier one
    kAlone,   ///< touches no file (a line that is reported): runs at once
    kDone,    ///< needs nothing more (done before, or asks nothing)
  };

  /// The lines get positions from `first` on (lines counted from the last
  /// of the log, the last being 0).
  explicit UndoSchedule(PathStyle style, int64_t first = 0, int64_t window = kWindow);
  UndoSchedule(const UndoSchedule&) = delete;
  UndoSchedule& operator=(const UndoSchedule&) = delete;

  /// True while the window has room for another line.
  bool HasRoom() const { return next_ - first_ < window_; }

  /// Adds the next line in undo order (the line before the one added last),
  /// only while `HasRoom`. `before` and `after` are the full paths of the
  /// log line, the run's earlier and its later one, checked by
  /// `CheckLogLine` for a rename.
  void Add(StringView before, StringView after, Kind kind);

  /// Hands out the ready line of the lowest position: its position and
  /// paths (the strings' room is swapped with `line`'s, not copied). False
  /// when no line is ready now.
  bool Take(int64_t* position, UndoLine* line);

  /// The line at `position`, handed out by `Take`, is done (renamed back,
  /// failed or passed over).
  void Done(int64_t position);

  /// True while a line is ready to be taken.
  bool HasReady() const { return !ready_.empty(); }
  /// The position of the next line to be added.
  int64_t Added() const { return next_; }
  /// Lines done without a gap, counted from `first` down to the last line
  /// of the log: every position below this one is done.
  int64_t DoneWithoutGap() const { return first_; }
  /// The positions at or above `DoneWithoutGap` that are done, ascending.
  std::vector<int64_t> DoneBeyond() const;
  /// True when every line added is done.
  bool AllDone() const { return first_ == next_; }
  /// Lines handed out and not yet done.
  int Running() const { return running_; }

 private:
  // A folder or a renamed path that lines of the window name; kept while
  // one of them is not done.
  struct Node {
    Node* parent = nullptr;
    const String* key = nullptr;
    int uses = 0;                  // lines, renames, waiters and children naming it
    int64_t busy_below = 0;        // renames not done at or below it
    int64_t last_line = -1;        // the last rename in this folder not done
    int64_t last_rename = -1;      // the last rename of this very path not done
    std::vector<int64_t> waiters;  // renames of this path waiting for `busy_below`
  };
  enum class State { kWaiting, kReady, kRunning, kDone };
  struct Line {
    String before, after;
    State state = State::kWaiting;
    int64_t pending = 0;  // lines to be done before this one
    Node* folder = nullptr;
    Node* renamed[2] = {nullptr, nullptr};
    std::vector<int64_t> followers;  // lines whose `pending` counts this one
  };

  Line& At(int64_t position) { return lines_[static_cast<size_t>(position % window_)]; }
  const Line& At(int64_t position) const { return lines_[static_cast<size_t>(position % window_)]; }
  Node* Use(StringView path);
  void Release(Node* node);
  void DependOn(int64_t earlier, int64_t later);
  void Ease(int64_t position);
  void MakeReady(int64_t position);

  PathStyle style_;
  int64_t first_;
  int64_t next_;
  int64_t window_;
  int running_ = 0;
  void PopDone();

  std::vector<Line> lines_;  // a ring: position p at p % window_, [first_, next_) in use
  std::priority_queue<int64_t, std::vector<int64_t>, std::greater<int64_t>> ready_;
  using Nodes = std::unordered_map<String, Node>;
  Nodes nodes_;
  std::vector<Nodes::node_type> spare_;  // nodes taken out, for paths to come
  String key_, was_, is_;                // room for the paths at hand
};

}  // namespace fnclean
