// Items appended to a session file while a Book is open: a 32-bit zero,
// then the item's Content record. Records point at them with a 1-based
// position and the record's stored length, selector 1.
#pragma once

#include <cstdint>
#include <filesystem>
#include <span>
#include <vector>

#include "common/result.h"
#include "store/item_locator.h"

namespace qz::store {

struct StoredItem {
    std::uint32_t position = 0;  // 1-based position of the item in its file
    std::uint32_t length = 0;    // stored length of the Content record
};

// Appends [0][record of `content`] to `sessionFile`.
Result<StoredItem> appendSessionItem(const std::filesystem::path& sessionFile,
                                     std::span<const std::uint8_t> content);

// Reads the content of an item located by `where` (position of the item,
// length of its record): skips the 32-bit prefix and decodes the record.
Result<std::vector<std::uint8_t>> readPrefixedItem(const ItemLocation& where);

}  // namespace qz::store
