#include "book/held_items_check.h"

#include "book/open_book.h"

namespace qz::store {

HeldItems heldItems(const OpenBook& book) {
    HeldItems held{book.reader(), {}};
    const tree::BookTree& t = book.tree();
    held.records.reserve(t.main().size() + t.hidden().size() + t.bin().size());
    for (const tree::DirectoryTree* part : {&t.main(), &t.hidden(), &t.bin()})
        for (const tree::TreeNode& n : part->nodes()) held.records.push_back(n.record);
    return held;
}

bool verifyHeldItems(const HeldItems& held, const std::atomic<bool>& stop) {
    if (!held.reader || !held.reader->file().isOpen()) return false;
    for (const DirectoryRecord& r : held.records) {
        if (stop.load(std::memory_order_relaxed)) return false;
        bool damaged = false;
        held.reader->verifyItems(
            r, StoredItems{}, [&](std::string_view) { damaged = true; }, &stop);
        if (damaged) return false;
    }
    return !stop.load(std::memory_order_relaxed);
}

}  // namespace qz::store
