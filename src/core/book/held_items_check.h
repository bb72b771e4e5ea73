// Decoding the items of the held Book file while nobody waits: a save
// verifies every item it copies, and a Book whose held file was verified
// in the background saves at the speed of the copy alone.
//
// The check works on what the Book was when it started (a reader and a copy
// of its records), so the window goes on editing meanwhile; items added
// since lie in the session files, which every save verifies anyway.
#pragma once

#include <atomic>
#include <memory>
#include <vector>

#include "book/book_reader.h"

namespace qz::store {

class OpenBook;

struct HeldItems {
    std::shared_ptr<const BookReader> reader;
    std::vector<DirectoryRecord> records;  // main tree, hidden tree, recycle bin
};

// What the check needs, taken on the Book's thread.
HeldItems heldItems(const OpenBook& book);

// Decodes every item of `held` (on the calling thread); true when all of
// them decoded whole, false on damage or when `stop` was set.
bool verifyHeldItems(const HeldItems& held, const std::atomic<bool>& stop);

}  // namespace qz::store
