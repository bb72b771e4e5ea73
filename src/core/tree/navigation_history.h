// The reader's back and forward history: a ring of 51 slots walked by a
// position, with a highest position that forward may reach. Entries are
// Directory identities, not indexes, so that an add, move, sort or delete
// never makes back open another Directory than the one that was shown.
#pragma once

#include <array>
#include <cstddef>
#include <optional>

#include "tree/book_tree.h"

namespace qz::tree {

class NavigationHistory {
  public:
    static constexpr int kSlots = 51;

    // Empty again: position and highest position 0 (a Book was opened).
    void reset();
    // Records `id` as the newest entry. Entries above the position stay:
    // forward still reaches them after a detour.
    void push(DirectoryId id);
    // Moves the position back (forward) and gives the entry there; nothing
    // when there is nowhere to go. An entry never written (0) stands for
    // the first Directory of the tree.
    std::optional<DirectoryId> back();
    std::optional<DirectoryId> forward();

    // The entry at the position (0 when none was written there).
    DirectoryId atPosition() const { return slots_[static_cast<std::size_t>(position_)]; }
    int position() const { return position_; }
    int highest() const { return highest_; }

  private:
    std::array<DirectoryId, kSlots> slots_{};
    int position_ = 0;
    int highest_ = 0;
};

// The absolute index (main tree, then hidden tree) of the Directory that a
// history entry names; nothing when it is gone (in the bin or purged). An
// entry of 0 names the first Directory.
std::optional<std::size_t> historyTarget(const BookTree& tree, DirectoryId id);

}  // namespace qz::tree
