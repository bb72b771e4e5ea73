// The content of a Book area to be written: bytes held in memory and byte
// ranges of other files, in order. Ranges are copied as they are, never
// decoded.
#pragma once

#include <cstdint>
#include <span>
#include <variant>
#include <vector>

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

    void add(ByteVector bytes) {
        size_ += bytes.size();
        if (!bytes.empty()) parts_.emplace_back(std::move(bytes));
    }
    void add(FileRange range) {
        size_ += range.length;
        if (range.length) parts_.emplace_back(range);
    }
    std::uint64_t size() const { return size_; }
    bool empty() const { return size_ == 0; }
    const std::vector<std::variant<ByteVector, FileRange>>& parts() const { return parts_; }

  private:
    std::vector<std::variant<ByteVector, FileRange>> parts_;
    std::uint64_t size_ = 0;
};

// Writes every part at `out`'s position `at`, advancing it; false on a
// failed read or write.
bool writeArea(DataFile& out, std::uint64_t& at, const AreaSource& area);

}  // namespace qz::store
