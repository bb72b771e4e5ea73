/*
 * Reads the sections of a Book from a DataFile at positions given by a BookLayout.
 * readBookStructure runs the required order: it reads the header, locates the leading areas from
 * it, reads the settings block at the place found, and then locates the trailing areas from that
 * block. The other readers take the resulting layout and header. computeBookChecksum sums bytes
 * from the Book's start with a word-wide byte adder.
 */
#include "format/book_file.h"

#include <algorithm>
#include <cstring>
#include <memory>

#include "format/content_record.h"
#include "format/data_file.h"
#include "text/version.h"

namespace qz::store {
namespace {

Error readFailed(const char* what) {
    return makeError(ErrorCode::Io, std::string("cannot read the ") + what);
}

}  // namespace

// A file shorter than 256 bytes from `base` gives a Short error rather than Io.
Result<BookHeader> readHeader(const DataFile& file, std::uint64_t base) {
    std::array<std::uint8_t, format::kHeaderBytes> bytes{};
    if (!file.readAt(base, bytes))
        return makeError(ErrorCode::Short, "the file is shorter than a header");
    return BookHeader(bytes);
}

namespace {

// The sum of `n` bytes, eight at a time: each 64-bit word is split into
// four 16-bit lanes, which are folded into the total before they can
// overflow.
std::uint64_t byteSum(const std::uint8_t* p, std::size_t n) {
    // Keeps the even bytes of a word, each in its own 16-bit lane; shifting by 8 first brings the
    // odd bytes into the same lanes.
    constexpr std::uint64_t kLanes = 0x00FF00FF00FF00FFull;
    std::uint64_t total = 0;
    std::size_t i = 0;
    // Written as n - i rather than i + 8 <= n, which cannot wrap, since i never passes n.
    while (n - i >= 8) {
        std::uint64_t lanes = 0;
        // 2 x 255 per word and lane: 128 words stay below 65,536.
        for (std::size_t k = 0; k < 128 && n - i >= 8; ++k, i += 8) {
            std::uint64_t w;
            std::memcpy(&w, p + i, 8);
            lanes += (w & kLanes) + ((w >> 8) & kLanes);
        }
        // Folds the four 16-bit lanes into the total, and the next batch starts again from empty
        // lanes.
        total +=
            (lanes & 0xFFFF) + ((lanes >> 16) & 0xFFFF) + ((lanes >> 32) & 0xFFFF) + (lanes >> 48);
    }
    // The last n mod 8 bytes are added one at a time.
    for (; i < n; ++i) total += p[i];
    return total;
}

}  // namespace

std::uint32_t computeBookChecksum(const DataFile& file, std::uint64_t base,
                                  std::uint64_t bookLength) {
    // At most 500 × 4096 = 2,048,000 bytes are summed; a shorter Book is summed up to its length.
    const std::uint64_t limit = std::min<std::uint64_t>(
        bookLength, format::kChecksumBlockBytes * format::kChecksumMaxBlocks);
    // Read in large pieces (the sum does not depend on the block size); the
    // buffer needs no zeroing, it is read into.
    const std::size_t blockSize = static_cast<std::size_t>(std::min<std::uint64_t>(limit, 1 << 19));
    // A Book of length 0 still gets a one-byte buffer, and the loop then never runs.
    std::unique_ptr<std::uint8_t[]> block(new std::uint8_t[std::max<std::size_t>(blockSize, 1)]);
    std::uint64_t sum = 0;
    for (std::uint64_t at = 0; at < limit; at += blockSize) {
        const std::size_t n =
            static_cast<std::size_t>(std::min<std::uint64_t>(blockSize, limit - at));
        // A failed read ends the sum with what was read before it; no error is reported.
        if (!file.readAt(base + at, {block.get(), n})) break;
        sum += byteSum(block.get(), n);
        // The checksum field itself does not count.
        for (std::uint64_t pos = std::max<std::uint64_t>(at, 228);
             pos < std::min<std::uint64_t>(at + n, 232); ++pos)
            sum -= block[static_cast<std::size_t>(pos - at)];
    }
    // The subtraction wraps modulo 2^32.
    return static_cast<std::uint32_t>(sum) - format::kBookChecksumOffset;
}

Result<std::string> readNotice(const DataFile& file, const BookLayout& l, const BookHeader& h) {
    std::string text(static_cast<std::size_t>(l.notice.length), '\0');
    if (!file.readAt(l.notice.start, {reinterpret_cast<std::uint8_t*>(text.data()), text.size()}))
        return readFailed("notice");
    // The subtraction wraps modulo 256: a byte of 5 with key 10 becomes 251.
    for (char& c : text) c = static_cast<char>(static_cast<std::uint8_t>(c) - h.noticeKey());
    return text;
}

Result<std::vector<DirectoryRecord>> readDirectoryRecords(const DataFile& file, const BookLayout& l,
                                                          const BookHeader& h) {
    // A negative Directory count is read as no records.
    const std::size_t count = static_cast<std::size_t>(std::max(h.directoryCount(), 0));
    const std::string version = h.version();
    const bool defaults = DirectoryRecord::hasVersionDefaults(version);
    const std::size_t size = l.recordSize;
    if (size == 0 || l.records.length < count * size) return readFailed("Directory records");
    // Read in pieces of about a megabyte, each record widened as it comes:
    // no copy of the whole area is held beside the records.
    std::vector<DirectoryRecord> records;
    records.reserve(count);
    // For 296-byte records, 1,048,576 / 296 gives 3542 records per read; a record larger than a
    // megabyte still reads one at a time.
    const std::size_t perPiece = std::max<std::size_t>(1, (1u << 20) / size);
    std::unique_ptr<std::uint8_t[]> piece(new std::uint8_t[perPiece * size]);
    for (std::size_t first = 0; first < count; first += perPiece) {
        const std::size_t n = std::min(perPiece, count - first);
        if (!file.readAt(l.records.start + first * size, {piece.get(), n * size}))
            return readFailed("Directory records");
        for (std::size_t k = 0; k < n; ++k) {
            std::span<const std::uint8_t> stored(piece.get() + k * size, size);
            // Versions with defaults build each record through fromStored with the version. The
            // others are constructed from the stored bytes and then have clearScratch called.
            if (defaults) {
                records.push_back(DirectoryRecord::fromStored(stored, version));
            } else {
                records.emplace_back(stored);
                records.back().clearScratch();
            }
        }
    }
    return records;
}

Result<std::string> readTreeText(const DataFile& file, const BookLayout& l, const BookHeader& h) {
    std::vector<std::uint8_t> raw(static_cast<std::size_t>(l.tree.length));
    if (!file.readAt(l.tree.start, raw)) return readFailed("tree record");
    // Files whose version is not above "5.0.5" keep the tree text in the older form that
    // decodeOldTreeText reads with the notice key.
    if (!text::versionGreater(h.version(), "5.0.5")) return decodeOldTreeText(raw, h.noticeKey());
    // A line per Directory: the text cannot need more than this, however
    // large its size field claims it is.
    const std::uint64_t limit =
        (static_cast<std::uint64_t>(std::max(h.directoryCount(), 0)) + 1) * kMaxTreeLineBytes;
    std::string text;
    bool tooLong = false;
    RecordSource src(std::span<const std::uint8_t>(raw.data(), raw.size()));
    auto decoded = decodeAnyTo(src, 0, raw.size(), [&](std::span<const std::uint8_t> piece) {
        // The subtraction cannot wrap, since text only grows by pieces that fit under the limit. A
        // piece that would pass it sets tooLong and returns false.
        if (piece.size() > limit - text.size()) return !(tooLong = true);
        text.append(reinterpret_cast<const char*>(piece.data()), piece.size());
        return true;
    });
    // Checked before the decode result, so an over-long text reports Damaged whatever decodeAnyTo
    // returns after its piece is refused.
    if (tooLong)
        return makeError(ErrorCode::Damaged, "the tree text is longer than its Directories need");
    if (!decoded) return decoded.error();
    return text;
}

Result<SettingsBlock> readSettingsBlock(const DataFile& file, const BookLayout& l) {
    std::vector<std::uint8_t> raw(static_cast<std::size_t>(l.settingsBlock.length));
    if (!file.readAt(l.settingsBlock.start, raw)) return readFailed("settings block");
    return SettingsBlock(raw);
}

Result<InterfaceBlock> readInterfaceBlock(const DataFile& file, const BookLayout& l) {
    InterfaceBlock block{};
    // Only the area's length is read into the front of the block; without an interface area the
    // zeroed block is returned unchanged.
    if (l.interfaceBlock.present() &&
        !file.readAt(l.interfaceBlock.start,
                     std::span(block).first(static_cast<std::size_t>(l.interfaceBlock.length))))
        return readFailed("interface settings");
    return block;
}

Result<std::vector<std::uint8_t>> readAreaRecord(const DataFile& file, const Area& area) {
    // An absent area yields an empty vector without touching the file.
    if (!area.present()) return std::vector<std::uint8_t>{};
    std::vector<std::uint8_t> out;
    RecordSource src(file);
    auto r = decodeAnyTo(src, area.start, area.length, [&](std::span<const std::uint8_t> piece) {
        out.insert(out.end(), piece.begin(), piece.end());
        return true;
    });
    if (!r) return r.error();
    return out;
}

Result<BookFileView> readBookStructure(const DataFile& file, std::uint64_t base,
                                       std::uint64_t bookLength) {
    auto header = readHeader(file, base);
    if (!header) return header.error();
    auto layout = locateLeadingAreas(*header, base, bookLength);
    if (!layout) return layout.error();
    auto settings = readSettingsBlock(file, *layout);
    if (!settings) return settings.error();
    if (auto s = locateTrailingAreas(*layout, *settings, header->version()); !s) return s.error();
    return BookFileView{*header, *layout, *settings};
}

}  // namespace qz::store
