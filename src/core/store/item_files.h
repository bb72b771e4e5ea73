// The data files a Directory's items are read from, each opened once. The
// Book file itself is always read through the descriptor held since it was
// opened: its path moved or replaced meanwhile changes nothing.
#pragma once

#include <filesystem>
#include <list>
#include <utility>

#include "common/result.h"
#include "store/area_source.h"
#include "store/data_file.h"
#include "store/item_locator.h"

namespace qz::store {

class ItemFiles {
  public:
    ItemFiles(std::filesystem::path book, const DataFile* held)
        : book_(std::move(book)), held_(held) {}

    Result<const DataFile*> get(const std::filesystem::path& p) {
        if (held_ && held_->isOpen() && p == book_) return held_;
        for (auto& [path, file] : open_)
            if (path == p) return &file;
        auto f = DataFile::open(p, DataFile::Mode::Read);
        if (!f) return makeError("missing", "数据文件已被删除！");
        open_.emplace_back(p, std::move(*f));
        return &open_.back().second;
    }

    // `length` bytes at `where`, checked against the file's size.
    Result<FileRange> range(const ItemLocation& where, std::uint64_t length) {
        auto f = get(where.file);
        if (!f) return f.error();
        if (where.offset > (*f)->size() || length > (*f)->size() - where.offset)
            return makeError("past-end", "an item lies past the end of " + where.file.string());
        return FileRange{*f, where.offset, length};
    }

  private:
    std::filesystem::path book_;
    const DataFile* held_;
    std::list<std::pair<std::filesystem::path, DataFile>> open_;  // stable addresses
};

}  // namespace qz::store
