/*
 * Reads the items of an open Book. Each method builds an ItemLocator from the held path, the
 * starts of the layout's areas, the session files and the large-file map, and asks it where an
 * item lies. ItemFiles then narrows that place to a byte range in a concrete file. The method
 * either copies the raw bytes or decodes a Content record through decodeAnyTo. The text readers
 * share readTextItem, which skips the 4-byte zero in front of each record. No method changes a
 * member, and every call makes its own locator and ItemFiles.
 */
#include "book/book_reader.h"

#include "book/item_files.h"
#include "book/item_verifier.h"
#include "common/byte_io.h"
#include "format/attachment_entry.h"
#include "format/content_kind.h"
#include "format/content_record.h"
#include "format/packed_folder.h"
#include "format/page_kinds.h"
#include "text/atomic_file.h"

namespace qz::store {

namespace fs = std::filesystem;

// A null file is replaced by an empty DataFile, so file() and unpackSection can dereference file_
// without a check.
BookReader::BookReader(std::shared_ptr<const DataFile> file, fs::path path,
                       const BookLayout& layout, SessionFiles session, LargeData large)
    : file_(file ? std::move(file) : std::make_shared<const DataFile>()),
      path_(std::move(path)),
      layout_(layout),
      session_(std::move(session)),
      large_(std::move(large)) {}

// Built anew on each call from the Book's path and its layout's area starts, together with the
// held session files and large-file map.
ItemLocator BookReader::locator() const {
    DataSource book{path_, areaStartsOf(layout_)};
    return ItemLocator(book, session_, {}, large_);
}

Result<std::uint64_t> BookReader::copyPage(const DirectoryRecord& r, const ByteSink& sink) const {
    // When flen() or ft() is zero, no Page is read: the result is 0 and the sink is never called.
    if (r.flen() == 0 || r.ft() == 0) return std::uint64_t{0};
    ItemFiles files(path_, file_.get());
    auto page = pageRange(r, locator(), files);
    if (!page) return page.error();
    const FileRange& at = page->range;
    if (!page->compressed) {
        // Streams in blocks of at most 1 MiB (1 << 20), so a Page of any size needs constant
        // memory. For example, a 2.5 MiB Page goes out as pieces of 1 MiB, 1 MiB and 0.5 MiB,
        // while a 10-byte Page allocates only 10 bytes.
        std::vector<std::uint8_t> block(
            static_cast<std::size_t>(std::min<std::uint64_t>(at.length, 1 << 20)));
        for (std::uint64_t done = 0; done < at.length;) {
            std::span<std::uint8_t> piece(
                block.data(),
                static_cast<std::size_t>(std::min<std::uint64_t>(block.size(), at.length - done)));
            if (!at.file->readAt(at.offset + done, piece))
                return makeError(ErrorCode::Io, "read failed");
            // A sink that returns false stops the copy with a Write error; readWebMainPage relies
            // on this to enforce its size limit.
            if (!sink(piece)) return makeError(ErrorCode::Write, "the output could not be written");
            done += piece.size();
        }
        return at.length;
    }
    // A compressed Page is decoded, and the returned size is the decoded size, not the stored
    // length.
    RecordSource src(*at.file);
    return decodeAnyTo(src, at.offset, at.length, sink);
}

Result<fs::path> BookReader::unpackWebPage(const DirectoryRecord& r, const fs::path& folder,
                                           std::vector<std::string>* refused) const {
    if (r.flen() == 0 || r.ft() == 0)
        return makeError(ErrorCode::None, "the Directory has no Page");
    std::error_code ec;
    fs::create_directories(folder, ec);
    ItemFiles files(path_, file_.get());
    auto page = pageRange(r, locator(), files);
    if (!page) return page.error();
    // Unpacked files may not take more room than the disk has, nor more
    // than a Book can hold.
    const bool packed =
        looksLikePackedFolder(*page->range.file, page->range.offset, page->range.length);
    auto unpacked = readPackedFolder(*page->range.file, page->range.offset, page->range.length,
                                     folder, kMaxBookData);
    if (unpacked && refused) *refused = unpacked->refused;
    if (unpacked && unpacked->firstFile) return *unpacked->firstFile;
    // A packed folder that failed (a write error, damage) is no single
    // record either: its own error says what went wrong.
    if (!unpacked && (packed || unpacked.error().code == ErrorCode::NoSpace))
        return unpacked.error();
    // Not a packed folder: the page alone, as one Content record.
    const fs::path single = folder / "page.htm";
    // The Page is written to page.htm through copyPage; a read, decode or sink error aborts the
    // write and is returned.
    auto written =
        text::writeStreamAtomically(single, [&](const text::ChunkWriter& write) -> Status {
            auto c = copyPage(r, write);
            if (!c) return c.error();
            return Ok{};
        });
    if (!written) return written.error();
    return single;
}

Result<std::string> BookReader::readSummary(const DirectoryRecord& r) const {
    if (r.summaryLength() == 0 || r.summaryPosition() == 0) return std::string{};
    return readTextItem(locator().summary(r), r.summaryLength());
}

Result<std::string> BookReader::readLinkText(const DirectoryRecord& r) const {
    if (r.linkType() == 0 || r.lks() <= 0 || r.linkLength() == 0) return std::string{};
    return readTextItem(locator().link(r), r.linkLength());
}

Result<std::string> BookReader::readTextPart(const DirectoryRecord& r) const {
    // flen() must be at least htl() + 4, so that the text part and its zero prefix fit inside the
    // Page item.
    if (r.htl() == 0 || r.flen() < r.htl() + 4 || r.ft() == 0) return std::string{};
    auto where = locator().page(r);
    if (!where) return where.error();
    // The item ends with four zero bytes and the text's own record: an
    // item of its own there.
    where->offset += r.pageItemBytes() - r.htl() - 4;
    return readTextItem(where, r.htl());
}

Result<std::string> BookReader::readWebMainPage(const DirectoryRecord& r) const {
    if (r.flen() == 0 || r.ft() == 0) return std::string{};
    ItemFiles files(path_, file_.get());
    auto page = pageRange(r, locator(), files);
    if (!page) return page.error();
    const DataFile& in = *page->range.file;
    // A cap of 256 MiB on the main page held in memory, applied to both the packed and the
    // single-record paths.
    constexpr std::uint64_t kLimit = 256u << 20;
    if (looksLikePackedFolder(in, page->range.offset, page->range.length)) {
        auto main = packedMainFile(in, page->range.offset, page->range.length, kLimit);
        if (!main) return main.error();
        // A packed folder without a main file gives empty text, not an error.
        if (!*main) return std::string{};
        return std::string((*main)->begin(), (*main)->end());
    }
    std::string html;
    auto copied = copyPage(r, [&](std::span<const std::uint8_t> p) {
        // Past the cap the sink refuses, so copyPage fails with a Write error instead of returning
        // truncated HTML.
        if (html.size() + p.size() > kLimit) return false;
        html.append(reinterpret_cast<const char*>(p.data()), p.size());
        return true;
    });
    if (!copied) return copied.error();
    return html;
}

Result<std::string> BookReader::readTextItem(const Result<ItemLocation>& where,
                                             std::uint32_t length) const {
    // A 4-byte zero, then the Content record.
    if (!where) return where.error();
    ItemFiles files(path_, file_.get());
    // The range starts 4 bytes past the item's position and is checked to hold `length` bytes of
    // Content record.
    auto range = files.range({where->file, where->offset + 4, length}, length);
    if (!range) return range.error();
    std::string text;
    RecordSource src(*range->file);
    auto d = decodeAnyTo(src, range->offset, range->length, [&](std::span<const std::uint8_t> p) {
        text.append(reinterpret_cast<const char*>(p.data()), p.size());
        return true;
    });
    if (!d) return d.error();
    return text;
}

Result<std::vector<std::uint8_t>> BookReader::readItemBytes(ItemKind kind, std::uint8_t selector,
                                                            std::uint64_t position,
                                                            std::uint64_t length,
                                                            const DirectoryRecord* owner) const {
    auto where = locator().locate(kind, selector, position, length, owner);
    if (!where) return where.error();
    ItemFiles files(path_, file_.get());
    auto range = files.range(*where, length);
    if (!range) return range.error();
    // The whole item is read into one buffer of `length` bytes in a single read.
    std::vector<std::uint8_t> out(static_cast<std::size_t>(length));
    if (!range->file->readAt(range->offset, out)) return makeError(ErrorCode::Io, "read failed");
    return out;
}

Result<std::uint64_t> BookReader::copyRecord(ItemKind kind, std::uint8_t selector,
                                             std::uint64_t position, std::uint64_t skip,
                                             std::uint64_t length, const ByteSink& sink,
                                             const DirectoryRecord* owner) const {
    // The place is located with a length of 0; `skip` is added afterwards, and the range is
    // checked against `length`.
    auto where = locator().locate(kind, selector, position, 0, owner);
    if (!where) return where.error();
    ItemFiles files(path_, file_.get());
    auto range = files.range({where->file, where->offset + skip, length}, length);
    if (!range) return range.error();
    RecordSource src(*range->file);
    return decodeAnyTo(src, range->offset, length, sink);
}

std::size_t BookReader::verifyItems(const DirectoryRecord& r, const StoredItems& which,
                                    const std::function<void(std::string_view)>& report,
                                    const std::atomic<bool>* stop) const {
    // Verification runs through ItemVerifier on this same reader.
    return ItemVerifier(*this).verify(r, which, report, stop);
}

Result<std::uint64_t> BookReader::pageSize(const DirectoryRecord& r) const {
    if (r.flen() == 0 || r.ft() == 0) return std::uint64_t{0};
    ItemFiles files(path_, file_.get());
    auto page = pageRange(r, locator(), files);
    if (!page) return page.error();
    // An uncompressed Page's size is its stored length; for a compressed one, declaredSize reads
    // the size from its record without decoding it.
    if (!page->compressed) return page->range.length;
    RecordSource src(*page->range.file);
    return declaredSize(src, page->range.offset, page->range.length);
}

Result<std::string> BookReader::readPageLinkData(const DirectoryRecord& r) const {
    // Only records with istxt() zero and linkType() zero qualify. readLinkText serves the records
    // whose linkType() is not zero.
    if (r.istxt() != 0 || r.linkType() != 0 || r.lks() <= 0 || r.linkLength() == 0)
        return std::string{};
    return readTextItem(locator().link(r), r.linkLength());
}

Result<UnpackReport> BookReader::unpackSection(const Area& area, const fs::path& target) const {
    // An absent area yields an empty report. Unlike unpackWebPage, no byte limit is passed to
    // readPackedFolder.
    if (!area.present()) return UnpackReport{};
    return readPackedFolder(*file_, area.start, area.length, target);
}

}  // namespace qz::store
