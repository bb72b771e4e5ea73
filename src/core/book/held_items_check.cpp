/*
 * Takes a snapshot of the held Book (its shared reader and copies of every record of the main
 * tree, the hidden tree and the recycle bin) and decodes each item through one ItemVerifier.
 * Records are handed to the verifier in groups of 64, so the Pages of a group are read ahead
 * together before each record is verified.
 */
#include "book/held_items_check.h"

#include <algorithm>

#include "book/item_verifier.h"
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
    // In runs whose Pages are read in one piece.
    constexpr std::size_t kRun = 64;
    ItemVerifier verifier(*held.reader);
    std::vector<const DirectoryRecord*> run;
    // Example: 150 records are verified as the runs 0–63, 64–127 and 128–149; the last run is cut
    // short by the min above.
    for (std::size_t first = 0; first < held.records.size(); first += kRun) {
        const std::size_t end = std::min(held.records.size(), first + kRun);
        run.clear();
        for (std::size_t i = first; i < end; ++i) run.push_back(&held.records[i]);
        verifier.readAhead(run);
        for (const DirectoryRecord* r : run) {
            // Stop is checked before each record, so a cancel takes effect within one item; it
            // returns false, the same answer as damage.
            if (stop.load(std::memory_order_relaxed)) return false;
            bool damaged = false;
            verifier.verify(
                *r, StoredItems{}, [&](std::string_view) { damaged = true; }, &stop);
            // The first damaged item ends the whole check; no further records are read.
            if (damaged) return false;
        }
    }
    // A stop set during the last item still yields false, so a cancelled check never reports the
    // file as verified.
    return !stop.load(std::memory_order_relaxed);
}

}  // namespace qz::store
