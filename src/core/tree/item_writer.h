// Where tree operations store the items they make (link data, summaries):
// the open Book's session files, behind this small interface so that the
// tree knows nothing of how the Book keeps them.
#pragma once

#include <cstdint>
#include <span>

#include "common/result.h"

namespace qz::tree {

// Where an item landed: its 1-based position in its file and the stored
// length of its record; the Directory record points at it with selector 1.
struct StoredItem {
    std::uint32_t position = 0;
    std::uint32_t length = 0;
};

class ItemWriter {
  public:
    enum class Item { LinkData, Summary };
    virtual ~ItemWriter() = default;
    virtual Result<StoredItem> append(Item item, std::span<const std::uint8_t> content) = 0;
};

}  // namespace qz::tree
