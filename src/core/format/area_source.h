// The content of a Book area to be written: bytes held in memory and byte
// ranges of other files, in order. Ranges are copied as they are, never
// decoded.
#pragma once

#include <cstdint>
#include <span>
#include <variant>
#include <vector>

namespace qz {
class Progress;
}

namespace qz::store {

class DataFile;

using ByteVector = std::vector<std::uint8_t>;

struct FileRange {
    const DataFile* file = nullptr;
    std::uint64_t offset = 0;
    std::uint64_t length = 0;
};

class AreaSource {
  public:
    AreaSource() = default;
    AreaSource(ByteVector bytes) { add(std::move(bytes)); }  // NOLINT: a plain area

    // Neighbouring parts are joined: bytes to the bytes before them, a range
    // to the range it continues. A Book saved once lays its items out in
    // tree order, so a save after a small edit copies a few long ranges
    // rather than one per item.
    void add(ByteVector bytes) {
        size_ += bytes.size();
        if (bytes.empty()) return;
        if (!parts_.empty())
            if (auto* last = std::get_if<ByteVector>(&parts_.back())) {
                last->insert(last->end(), bytes.begin(), bytes.end());
                return;
            }
        parts_.emplace_back(std::move(bytes));
    }
    void add(std::span<const std::uint8_t> bytes) { add(ByteVector(bytes.begin(), bytes.end())); }
    void add(FileRange range) {
        size_ += range.length;
        if (!range.length) return;
        if (!parts_.empty())
            if (auto* last = std::get_if<FileRange>(&parts_.back());
                last && last->file == range.file && last->offset + last->length == range.offset) {
                last->length += range.length;
                return;
            }
        parts_.emplace_back(range);
    }
    std::uint64_t size() const { return size_; }
    bool empty() const { return size_ == 0; }
    const std::vector<std::variant<ByteVector, FileRange>>& parts() const { return parts_; }

  private:
    std::vector<std::variant<ByteVector, FileRange>> parts_;
    std::uint64_t size_ = 0;
};

// Writes every part at `out`'s position `at`, advancing it; false on a
// failed read or write, or when `progress` (told of every slice written)
// was cancelled.
bool writeArea(DataFile& out, std::uint64_t& at, const AreaSource& area,
               Progress* progress = nullptr);

}  // namespace qz::store
