// Verifying every stored item of a Book (what `check` does): the
// Directories are read and decoded on a small pool of threads, and what
// they report comes back on the caller's thread in Directory order, the
// same as one thread would give.
#pragma once

#include <cstddef>
#include <functional>
#include <string_view>

namespace qz::store {

class OpenBook;

// One damaged item of absolute Directory `index`.
using CheckReport = std::function<void(std::size_t index, std::string_view what)>;

// Verifies every Directory (main tree, then hidden) on `threads` threads
// (0: one per core; 1: on the calling thread alone) and reports each
// damaged item in Directory order; returns how many there were. Nothing
// may append to or save the Book meanwhile.
std::size_t checkDirectories(const OpenBook& book, unsigned threads, const CheckReport& report);

}  // namespace qz::store
