/*
 * Keeps a ring of Directory IDs for back and forward, and maps an entry to an absolute index of
 * the current tree.
 */
#include "tree/navigation_history.h"

namespace qz::tree {

void NavigationHistory::reset() {
    slots_.fill(0);
    position_ = 0;
    highest_ = 0;
}

void NavigationHistory::push(DirectoryId id) {
    // Incrementing first means the first push after reset lands in slot 1, leaving slot 0 as the
    // never-written 0 entry.
    if (++position_ >= kSlots) position_ = 0;
    if (highest_ < position_) highest_ = position_;
    slots_[static_cast<std::size_t>(position_)] = id;
}

std::optional<DirectoryId> NavigationHistory::back() {
    // At slot 0 after the ring wrapped: on round to the highest slot.
    if (position_ == 0 && highest_ > 0) position_ = highest_ + 1;
    if (position_ < 1) return std::nullopt;
    // Example: highest 50 and position 0 become 51 above, then 50 here, so back returns slot 50.
    --position_;
    return slots_[static_cast<std::size_t>(position_)];
}

std::optional<DirectoryId> NavigationHistory::forward() {
    // At the highest slot: on round to slot 0.
    if (highest_ > 0 && position_ == highest_) position_ = -1;
    if (position_ >= highest_) return std::nullopt;
    ++position_;
    return slots_[static_cast<std::size_t>(position_)];
}

std::optional<std::size_t> historyTarget(const BookTree& tree, DirectoryId id) {
    if (id == 0) {
        if (tree.absoluteCount() == 0) return std::nullopt;
        return std::size_t{0};
    }
    if (auto i = tree.main().indexOf(id)) return *i;
    // Hidden Directories follow the main tree in absolute numbering.
    if (auto i = tree.hidden().indexOf(id)) return tree.main().size() + *i;
    return std::nullopt;
}

}  // namespace qz::tree
