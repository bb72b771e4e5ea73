// The data files a Directory's items are read from, each opened once. The
// Book file itself is always read through the descriptor held since it was
// opened: its path moved or replaced meanwhile changes nothing.
#pragma once

#include <algorithm>
#include <filesystem>
#include <list>
#include <span>
#include <utility>
#include <vector>

#include "book/item_locator.h"
#include "common/result.h"
#include "format/area_source.h"
#include "format/data_file.h"

namespace qz::store {

class ItemFiles {
  public:
    ItemFiles(std::filesystem::path book, const DataFile* held)
        : book_(std::move(book)), held_(held) {}

    Result<const DataFile*> get(const std::filesystem::path& p) {
        auto f = entry(p);
        if (!f) return f.error();
        return (*f)->file;
    }

    // `length` bytes at `where`, checked against the file's size (asked of
    // the file system once per file: nothing appends while items are read).
    Result<FileRange> range(const ItemLocation& where, std::uint64_t length) {
        auto f = entry(*where.file);
        if (!f) return f.error();
        if (where.offset > (*f)->size || length > (*f)->size - where.offset)
            return makeError(ErrorCode::PastEnd,
                             "an item lies past the end of " + where.file->string());
        return FileRange{(*f)->file, where.offset, length};
    }

    // A few bytes at `offset`, served from a block read ahead: items read in
    // the order they lie cost one read per block, not one per item.
    bool readSmall(const FileRange& at, std::span<std::uint8_t> out) {
        constexpr std::uint64_t kBlock = 256 * 1024;
        if (out.size() > kBlock) return at.file->readAt(at.offset, out);
        if (at.file != blockFile_ || at.offset < blockStart_ ||
            at.offset + out.size() > blockStart_ + block_.size()) {
            const std::uint64_t size = at.file->size();
            if (at.offset + out.size() > size) return false;
            block_.resize(static_cast<std::size_t>(std::min(kBlock, size - at.offset)));
            if (!at.file->readAt(at.offset, block_)) {
                blockFile_ = nullptr;
                return false;
            }
            blockFile_ = at.file;
            blockStart_ = at.offset;
        }
        std::copy_n(block_.begin() + static_cast<std::ptrdiff_t>(at.offset - blockStart_),
                    out.size(), out.begin());
        return true;
    }

  private:
    struct Entry {
        const DataFile* file;
        std::uint64_t size;
    };
    Result<Entry*> entry(const std::filesystem::path& p) {
        // Names are compared as strings: they come from the same few paths,
        // and a path comparison by components costs more than the read.
        if (last_ && last_->first.native() == p.native()) return &last_->second;
        for (auto& e : entries_)
            if (e.first.native() == p.native()) return &(last_ = &e)->second;
        const DataFile* file = nullptr;
        if (held_ && held_->isOpen() && p.native() == book_.native()) {
            file = held_;
        } else {
            auto f = DataFile::open(p, DataFile::Mode::Read);
            if (!f) return makeError(ErrorCode::Missing, "数据文件已被删除！");
            open_.push_back(std::move(*f));
            file = &open_.back();
        }
        entries_.emplace_back(p, Entry{file, file->size()});
        last_ = &entries_.back();
        return &last_->second;
    }

    std::filesystem::path book_;
    const DataFile* held_;
    std::list<DataFile> open_;                                    // stable addresses
    std::list<std::pair<std::filesystem::path, Entry>> entries_;  // likewise
    std::pair<std::filesystem::path, Entry>* last_ = nullptr;
    const DataFile* blockFile_ = nullptr;
    std::uint64_t blockStart_ = 0;
    std::vector<std::uint8_t> block_;
};

// Where a Page's content lies: its record, or its raw bytes (stored as
// they are), with the text part left out.
struct PageRange {
    FileRange range;
    bool compressed = true;
};

inline Result<PageRange> pageRange(const DirectoryRecord& r, const ItemLocator& locator,
                                   ItemFiles& files) {
    auto where = locator.page(r);
    if (!where) return where.error();
    const std::uint64_t offset = where->offset + r.pageItemBytes() - r.flen();
    std::uint64_t length = r.flen();
    if (r.htl() > 0 && r.htl() + 4 <= length) length -= r.htl() + 4;
    auto range = files.range({where->file, offset, length}, length);
    if (!range) return range.error();
    return PageRange{*range, r.storedCompressed()};
}

}  // namespace qz::store
