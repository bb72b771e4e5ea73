/*
 * Works out where each section of a Book lies, as absolute file offsets, and rejects any section
 * running past the Book's end. locateLeadingAreas lays the sections end to end from `base` using
 * lengths in the header. locateTrailingAreas must come after the settings block is read: it
 * continues after the block by its lengths, then places sections at base-relative positions the
 * block stores. The attachment data is derived last from the index end and the sections after it.
 */
#include "format/book_layout.h"

#include <algorithm>
#include <initializer_list>

#include "format/directory_record.h"
#include "text/version.h"

namespace qz::store {
namespace {

Error outside(const char* what) {
    return makeError(ErrorCode::Damaged, std::string("the ") + what + " lies outside the Book");
}

// Places an area of `length` at `at` and advances `at`; false when it runs
// past the Book.
bool place(Area& area, std::uint64_t& at, std::uint64_t length, std::uint64_t bookEnd) {
    // The area is assigned even when placing fails; callers then return an error.
    area = Area{at, length};
    // Testing at > bookEnd first keeps bookEnd − at from wrapping.
    if (at > bookEnd || length > bookEnd - at) return false;
    at += length;
    return true;
}

bool placeAbsolute(Area& area, const BookLayout& l, std::uint64_t relStart, std::uint64_t length) {
    // A zero length yields an empty area at 0, whatever relStart says.
    if (length == 0) {
        area = Area{};
        return true;
    }
    area = Area{l.base + relStart, length};
    // start >= base catches base + relStart wrapping past 2^64.
    return area.start >= l.base && area.start <= l.bookEnd && length <= l.bookEnd - area.start;
}

}  // namespace

Result<BookLayout> locateLeadingAreas(const BookHeader& h, std::uint64_t base,
                                      std::uint64_t bookLength) {
    BookLayout l;
    l.base = base;
    l.bookEnd = base + bookLength;
    // A record size of 0 means storedRecordSize could not use the header's value.
    l.recordSize = storedRecordSize(h.version(), h.recordSize());
    if (l.recordSize == 0)
        return makeError(ErrorCode::RecordSize, "the record size is not readable");
    if (h.directoryCount() < 0)
        return makeError(ErrorCode::Damaged, "the Directory count is negative");

    std::uint64_t at = base;
    if (!place(l.header, at, format::kHeaderBytes, l.bookEnd)) return outside("header");
    if (!place(l.notice, at, h.noticeLength(), l.bookEnd)) return outside("notice");
    // Computed in 64 bits after the count has been checked as non-negative, so the product cannot
    // go negative.
    std::uint64_t recordBytes = static_cast<std::uint64_t>(h.directoryCount()) * l.recordSize;
    if (!place(l.records, at, recordBytes, l.bookEnd)) return outside("Directory records");
    if (!place(l.tree, at, h.treeRecordLength(), l.bookEnd)) return outside("tree record");
    if (!place(l.pageArea, at, h.pageAreaLength(), l.bookEnd)) return outside("Page area");
    if (!place(l.linkArea, at, h.linkAreaLength(), l.bookEnd)) return outside("link area");
    if (!place(l.settingsBlock, at, SettingsBlock::storedSize(h.version()), l.bookEnd))
        return outside("settings block");
    // The copy is expected only in normal open mode. It is taken as the last 256 bytes, and only
    // when at least that much follows the settings block.
    if (h.openMode() == OpenMode::Normal && l.bookEnd - at >= format::kHeaderBytes)
        l.trailingHeader = Area{l.bookEnd - format::kHeaderBytes, format::kHeaderBytes};
    return l;
}

Status locateTrailingAreas(BookLayout& l, const SettingsBlock& b, std::string_view version) {
    std::uint64_t at = l.settingsBlock.end();
    if (!place(l.reserved, at, b.reservedLength(), l.bookEnd)) return outside("reserved section");
    if (!place(l.annotation, at, b.annotationRecordLength(), l.bookEnd))
        return outside("annotation record");
    if (!place(l.headerPicture, at, b.headerPictureRecordLength(), l.bookEnd))
        return outside("header picture");
    // The music area starts after the three sections whose lengths the block
    // sums at 300; that sum is what older readers trusted.
    at = l.settingsBlock.end() + b.leadingSectionsLength();
    if (!place(l.musicArea, at, b.musicAreaLength(), l.bookEnd)) return outside("music area");
    if (!place(l.picture, at, b.pictureRecordLength(), l.bookEnd)) return outside("picture");
    if (!place(l.setPicture, at, b.setPictureLength(), l.bookEnd)) return outside("set-picture");
    std::uint64_t interfaceBytes =
        text::versionGreater(version, "5.1.9") ? format::kInterfaceBlockBytes : 0;
    if (!place(l.interfaceBlock, at, interfaceBytes, l.bookEnd))
        return outside("interface settings");
    if (!place(l.sideFolderImage, at, b.sideFolderImageLength(), l.bookEnd))
        return outside("side-folder image");

    std::uint64_t indexStart = b.attachmentIndexStart();
    std::uint64_t indexEnd = b.attachmentIndexEnd();
    if (indexEnd < indexStart) return outside("attachment index");
    if (!placeAbsolute(l.attachmentIndex, l, indexStart, indexEnd - indexStart))
        return outside("attachment index");
    if (!placeAbsolute(l.summaryArea, l, b.summaryAreaStart(), b.summaryAreaLength()))
        return outside("summary area");
    if (!placeAbsolute(l.externalFiles, l, b.externalFilesStart(), b.externalFilesLength()))
        return outside("external files");
    if (!placeAbsolute(l.webTemplate, l, b.webTemplateStart(), b.webTemplateLength()))
        return outside("web template");
    // The Book settings start straight after the web template.
    std::uint64_t settingsStart =
        static_cast<std::uint64_t>(b.webTemplateStart()) + b.webTemplateLength();
    if (!placeAbsolute(l.bookSettings, l, settingsStart, b.bookSettingsLength()))
        return outside("Book settings");

    // Attachment data run from the end of the index to the next section.
    if (indexEnd > 0) {
        std::uint64_t dataStart = l.base + indexEnd;
        if (dataStart > l.bookEnd) return outside("attachment data");
        std::uint64_t dataEnd = l.trailingHeader.present() ? l.trailingHeader.start : l.bookEnd;
        for (const Area* next : {&l.summaryArea, &l.externalFiles, &l.webTemplate, &l.bookSettings})
            if (next->present() && next->start >= dataStart)
                dataEnd = std::min(dataEnd, next->start);
        // Clamped to zero when the chosen end lies at or before the data's start.
        l.attachmentData = Area{dataStart, dataEnd > dataStart ? dataEnd - dataStart : 0};
    }
    return Ok{};
}

}  // namespace qz::store
