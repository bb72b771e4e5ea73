// Items appended to a session file while a Book is open: a 32-bit zero,
// then the item's Content record. Records point at them with a 1-based
// position and the record's stored length, selector 1.
#pragma once

#include <cstdint>
#include <filesystem>
#include <span>
#include <vector>

#include "book/item_locator.h"
#include "book/session_append.h"
#include "book/session_files.h"
#include "common/result.h"
#include "tree/item_writer.h"

namespace qz::store {

using tree::StoredItem;

// Reads the content of an item located by `where` (position of the item,
// length of its record): skips the 32-bit prefix and decodes the record.
Result<std::vector<std::uint8_t>> readPrefixedItem(const ItemLocation& where);

// Stores the items tree operations make in the session files.
class SessionItemWriter final : public tree::ItemWriter {
  public:
    // Appends of their own (nothing else writes these files).
    explicit SessionItemWriter(SessionFiles session) : appender_(std::move(session)) {}
    // Appends taking turns with the other writers of `appender`'s session.
    explicit SessionItemWriter(SessionAppender appender) : appender_(std::move(appender)) {}
    // [0][record of `content`] at the end of the item's session file.
    Result<StoredItem> append(Item item, std::span<const std::uint8_t> content) override {
        auto at = appender_.appendItem(
            item == Item::LinkData ? SessionFileKind::Links : SessionFileKind::Summaries, content);
        if (!at) return at.error();
        return StoredItem{at->first, at->second};
    }

  private:
    SessionAppender appender_;
};

}  // namespace qz::store
