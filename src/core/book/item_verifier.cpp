/*
 * Checks the stored items of Directory records by decoding each into a sink that keeps nothing,
 * then counting and reporting every item that fails. readAhead fills aheadFile_, aheadStart_ and
 * ahead_ with one read covering the Pages of a batch of records. sourceOf serves any range lying
 * wholly inside that buffer from memory, and everything else from its file. verify finds each
 * requested item through the locator and ItemFiles and reads it through sourceOf, so a batch's
 * Pages skip their own reads only when readAhead ran for that batch first.
 */
#include "book/item_verifier.h"

#include <algorithm>
#include <limits>
#include <string>

#include "common/byte_io.h"
#include "format/attachment_entry.h"
#include "format/content_record.h"
#include "format/packed_folder.h"
#include "format/page_kinds.h"

namespace qz::store {

using format::kAttachmentEntryBytes;
using format::kAttachmentHeaderBytes;

ItemVerifier::ItemVerifier(const BookReader& book)
    : book_(book), loc_(book.locator()), files_(book.path(), &book.file()) {}

void ItemVerifier::readAhead(std::span<const DirectoryRecord* const> records) {
    // Large enough for a run of small Pages, small enough to be held per
    // thread; a run spread thinly over the file is read item by item.
    constexpr std::uint64_t kMost = 16u << 20;
    // Cleared before anything else, so a skipped or failed read-ahead leaves sourceOf reading from
    // files rather than from the previous batch's bytes.
    aheadFile_ = nullptr;
    const DataFile* const held = &book_.file();
    const DataFile* file = nullptr;
    std::uint64_t low = std::numeric_limits<std::uint64_t>::max(), high = 0, sum = 0;
    for (const DirectoryRecord* r : records) {
        if (!r || r->flen() == 0 || r->ft() == 0) continue;
        auto page = pageRange(*r, loc_, files_);
        if (!page) continue;
        const FileRange& at = page->range;
        // The Book file before a session file: it holds most of a Book.
        if (!file || (file != held && at.file == held)) {
            // Switching to the Book file drops what was gathered from a session file: records in
            // S, S, B leave a span over B's range only, and later session ranges are skipped
            // below.
            file = at.file;
            low = std::numeric_limits<std::uint64_t>::max();
            high = sum = 0;
        }
        if (at.file != file) continue;
        low = std::min(low, at.offset);
        high = std::max(high, at.offset + at.length);
        sum += at.length;
    }
    // With nothing gathered, low stays above high. A span over 16 MiB, or one less than half
    // filled, is not read: Pages of 100 bytes at 0 and at 900 give a span of 1000 and a sum of
    // 200, below 500.
    if (!file || high <= low || high - low > kMost || sum < (high - low) / 2) return;
    ahead_.resize(static_cast<std::size_t>(high - low));
    if (!file->readAt(low, ahead_)) return;
    aheadFile_ = file;
    aheadStart_ = low;
}

// Checking length against the size first lets the second test subtract without wrapping: start
// 1000, 500 bytes held, a range at 1200 of 300 bytes gives 200 <= 200, so it is served as bytes
// 200..499 at position 0.
ItemVerifier::Source ItemVerifier::sourceOf(const FileRange& range) const {
    // Exactly the item's bytes, as a whole read of it would give them.
    if (range.file == aheadFile_ && range.offset >= aheadStart_ && range.length <= ahead_.size() &&
        range.offset - aheadStart_ <= ahead_.size() - range.length)
        return {RecordSource(std::span<const std::uint8_t>(ahead_).subspan(
                    static_cast<std::size_t>(range.offset - aheadStart_),
                    static_cast<std::size_t>(range.length))),
                0};
    return {RecordSource(*range.file), range.offset};
}

std::size_t ItemVerifier::verify(const DirectoryRecord& r, const StoredItems& which,
                                 const std::function<void(std::string_view)>& report,
                                 const std::atomic<bool>* stop) {
    // Decoded into nothing; a stop request ends a long decode early (what
    // it then reports is dropped by the caller).
    const ByteSink discard = [stop](std::span<const std::uint8_t>) {
        return !stop || !stop->load(std::memory_order_relaxed);
    };
    std::size_t bad = 0;
    auto problem = [&](const std::string& what, const Error& e) {
        ++bad;
        report(what + ": " + e.message);
    };
    // One stored Content record (behind a prefix of `skip` bytes) at `where`.
    auto verifyRecord = [&](const std::string& what, const Result<ItemLocation>& where,
                            std::uint64_t skip, std::uint64_t length) {
        if (!where) return problem(what, where.error());
        // The range starts after the `skip` prefix and covers only `length` bytes, so link data
        // and summaries (skip 4) decode their record without the prefix.
        auto range = files_.range({where->file, where->offset + skip, length}, length);
        if (!range) return problem(what, range.error());
        const Source at = sourceOf(*range);
        if (auto d = decodeAnyTo(at.bytes, at.position, length, discard); !d)
            problem(what, d.error());
    };

    if (which.page && r.flen() > 0 && r.ft() > 0) {
        // A web Page is a packed folder (or, written elsewhere, one record).
        auto page = pageRange(r, loc_, files_);
        if (!page) {
            problem("Page", page.error());
        } else {
            const FileRange& range = page->range;
            const Source at = sourceOf(range);
            // Packed only when the record's kind is stored that way and the bytes themselves look
            // like a packed folder.
            const bool packed = storedAsPackedFolder(r.istxt()) &&
                                looksLikePackedFolder(at.bytes, at.position, range.length);
            if (!at.bytes.inMemory()) {
                // Not read ahead: read where it lies, as a single item is.
                if (packed) {
                    if (auto v = verifyPackedFolder(*range.file, range.offset, range.length); !v)
                        problem("Page", v.error());
                } else if (auto p = book_.copyPage(r, discard); !p) {
                    problem("Page", p.error());
                }
            } else if (packed) {
                if (auto v = verifyPackedFolder(at.bytes, at.position, range.length); !v)
                    problem("Page", v.error());
            } else if (page->compressed) {
                if (auto d = decodeAnyTo(at.bytes, at.position, range.length, discard); !d)
                    problem("Page", d.error());
            }
            // A Page stored as it is was verified by reading it.
        }
    }
    if (which.link && r.lks() > 0 && r.linkLength() > 0)
        verifyRecord("link data", loc_.link(r), 4, r.linkLength());
    if (which.music && r.musicLength() > 0 && r.musicPosition() > 0)
        verifyRecord("music", loc_.music(r), 0, r.musicLength());
    if (which.summary && r.summaryLength() > 0 && r.summaryPosition() > 0)
        verifyRecord("summary", loc_.summary(r), 4, r.summaryLength());
    if (which.attachments && r.attachmentCount() > 0) {
        const std::uint64_t count = r.attachmentCount();
        // The stored index position is 0-based; the locator is given it plus one, as it is given
        // each entry's data offset below.
        auto where = loc_.locate(ItemKind::AttachmentIndex, r.attachmentSelector(),
                                 std::uint64_t{r.attachmentIndexPosition()} + 1,
                                 count * kAttachmentEntryBytes, &r);
        // Without the index no attachment can be found, so verification ends here, returning the
        // problems counted so far including this one.
        if (!where) return problem("attachment index", where.error()), bad;
        auto range = files_.range(*where, count * kAttachmentEntryBytes);
        if (!range) return problem("attachment index", range.error()), bad;
        // The whole index is read in one read straight from its file, not through the read-ahead
        // buffer.
        std::vector<std::uint8_t> entries(static_cast<std::size_t>(count * kAttachmentEntryBytes));
        if (!range->file->readAt(range->offset, entries))
            return problem("attachment index", makeError(ErrorCode::Io, "read failed")), bad;
        for (std::uint64_t a = 0; a < count; ++a) {
            std::span<const std::uint8_t> entry(entries.data() + a * kAttachmentEntryBytes,
                                                kAttachmentEntryBytes);
            // Each entry holds the data's 0-based offset at byte 0 and a signed length at byte 4.
            const std::int32_t length = readLE<std::int32_t>(entry, 4);
            const std::string what = "attachment " + std::to_string(a + 1);
            if (length < 0) {
                problem(what, makeError(ErrorCode::Damaged, "its length is negative"));
                continue;
            }
            // Each attachment's header is skipped and only its `length` bytes are decoded; `what`
            // numbers them from 1.
            verifyRecord(what,
                         loc_.locate(ItemKind::AttachmentData, r.attachmentSelector(),
                                     std::uint64_t{readLE<std::uint32_t>(entry, 0)} + 1, 0, &r),
                         kAttachmentHeaderBytes, static_cast<std::uint64_t>(length));
        }
    }
    return bad;
}

}  // namespace qz::store
