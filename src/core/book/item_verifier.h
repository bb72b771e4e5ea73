// Verifying the stored items of many Directories in turn, as a check or a
// save's verification does: the data files are opened once for all of
// them, and the Pages of a run of Directories that lie together in one file
// are read in one piece and decoded from memory. A Book of small Pages
// would otherwise cost several reads per Page, more than decoding it.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <span>
#include <string_view>
#include <vector>

#include "book/book_reader.h"
#include "book/item_files.h"

namespace qz::store {

class ItemVerifier {
  public:
    // `book` must outlive the verifier. Each thread uses its own verifier.
    explicit ItemVerifier(const BookReader& book);
    ItemVerifier(const ItemVerifier&) = delete;
    ItemVerifier& operator=(const ItemVerifier&) = delete;

    // Reads the Pages of `records` in one piece when they lie close together
    // in one file (a Book saved lays them out in tree order). Verifying
    // other records afterwards still works; it reads them where they lie.
    void readAhead(std::span<const DirectoryRecord* const> records);

    // Reads and decodes the items `which` of `r` without keeping anything;
    // each damaged one goes to `report` by name. `stop`, when set, cuts a
    // long decode short. Returns how many were damaged.
    std::size_t verify(const DirectoryRecord& r, const StoredItems& which,
                       const std::function<void(std::string_view)>& report,
                       const std::atomic<bool>* stop = nullptr);

  private:
    // Where a range's bytes are read: the bytes read ahead, or its file.
    struct Source {
        RecordSource bytes;
        std::uint64_t position;
    };
    Source sourceOf(const FileRange& range) const;

    const BookReader& book_;
    ItemLocator loc_;
    ItemFiles files_;
    const DataFile* aheadFile_ = nullptr;
    std::uint64_t aheadStart_ = 0;
    std::vector<std::uint8_t> ahead_;
};

}  // namespace qz::store
