// Where a stored item of a Directory lies: every (position, length) pair of
// a Directory record comes with a data-file selector. 0: the Book file's
// area; 1: the session file of the item's kind; 2 and above: volume
// selector - 1. In a large-file Book, selector 0 means its data files
// instead: the data file of the item's kind (large-file mode) or the
// Directory's own data file (very-large-file mode).
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <vector>

#include "book/large_data.h"
#include "book/session_files.h"
#include "common/result.h"
#include "format/book_layout.h"
#include "format/directory_record.h"

namespace qz::store {

enum class ItemKind { Page, Link, Music, AttachmentIndex, AttachmentData, Summary };

// Absolute starts of the areas of one Book file (or volume).
struct AreaStarts {
    std::uint64_t page = 0, link = 0, music = 0, summary = 0, attachmentIndex = 0,
                  attachmentData = 0;
    std::uint64_t of(ItemKind kind) const;
};
AreaStarts areaStartsOf(const BookLayout& layout);

struct DataSource {
    std::filesystem::path file;
    AreaStarts areas;
};

// A located item shares its file's name with the locator that found it: a
// save locates every item of the Book, and a path copied per item cost more
// than reading it.
using SharedPath = std::shared_ptr<const std::filesystem::path>;

struct ItemLocation {
    SharedPath file;
    std::uint64_t offset = 0;  // absolute, 0-based
    std::uint64_t length = 0;
};

class ItemLocator {
  public:
    ItemLocator(const DataSource& book, const SessionFiles& session,
                const std::vector<DataSource>& volumes = {}, const LargeData& large = {});

    // `position` is 1-based (0: no item). Attachment positions are 0-based
    // in their index entries: add one before calling. `owner`, the
    // Directory's record, is needed in very-large-file mode only.
    Result<ItemLocation> locate(ItemKind kind, std::uint8_t selector, std::uint64_t position,
                                std::uint64_t length, const DirectoryRecord* owner = nullptr) const;

    Result<ItemLocation> page(const DirectoryRecord& r) const;
    Result<ItemLocation> link(const DirectoryRecord& r) const;
    Result<ItemLocation> summary(const DirectoryRecord& r) const;
    // Music selector 0 means the Book file's music area, or the volume the
    // Page selector names.
    Result<ItemLocation> music(const DirectoryRecord& r) const;

    std::size_t volumeCount() const { return volumes_.size(); }

  private:
    struct Source {
        SharedPath file;
        AreaStarts areas;
    };
    Source book_;
    std::array<SharedPath, kSessionFileKinds> session_;
    std::vector<Source> volumes_;
    DataMode mode_ = DataMode::Inside;
    std::filesystem::path largeFolder_;
    std::array<SharedPath, kSessionFileKinds> large_;
};

}  // namespace qz::store
