/*
 * Turns a Directory record's (selector, position, length) for one item kind into a file and an
 * absolute offset. The selector picks the file: the Book file, a session file, a large-file data
 * file, or a loaded volume. The kind picks the area or session file within it. Paths are made
 * shared once in the constructor, so each located item only shares a pointer. The one exception is
 * very-large-file mode, where a path is built per item.
 */
#include "book/item_locator.h"

namespace qz::store {

// Attachment index and attachment data have separate area starts, although they share one session
// file. The return after the switch is reached only by a value outside the listed kinds.
std::uint64_t AreaStarts::of(ItemKind kind) const {
    switch (kind) {
        case ItemKind::Page:
            return page;
        case ItemKind::Link:
            return link;
        case ItemKind::Music:
            return music;
        case ItemKind::AttachmentIndex:
            return attachmentIndex;
        case ItemKind::AttachmentData:
            return attachmentData;
        case ItemKind::Summary:
            return summary;
    }
    return 0;
}

// The values follow AreaStarts' field order (page, link, music, summary, attachmentIndex,
// attachmentData). Reordering either side silently swaps areas.
AreaStarts areaStartsOf(const BookLayout& l) {
    return AreaStarts{l.pageArea.start,    l.linkArea.start,        l.musicArea.start,
                      l.summaryArea.start, l.attachmentIndex.start, l.attachmentData.start};
}

namespace {

// Both attachment kinds map to the one Attachments session file; the fallback is Pages.
SessionFileKind sessionKind(ItemKind kind) {
    switch (kind) {
        case ItemKind::Page:
            return SessionFileKind::Pages;
        case ItemKind::Link:
            return SessionFileKind::Links;
        case ItemKind::Music:
            return SessionFileKind::Music;
        case ItemKind::AttachmentIndex:
        case ItemKind::AttachmentData:
            return SessionFileKind::Attachments;
        case ItemKind::Summary:
            return SessionFileKind::Summaries;
    }
    return SessionFileKind::Pages;
}

}  // namespace

// large_ is filled only in LargeFile mode and stays null otherwise. Both large_ and session_ are
// indexed by SessionFileKind, so large.files must list the kinds' data files in that enum's order.
ItemLocator::ItemLocator(const DataSource& book, const SessionFiles& session,
                         const std::vector<DataSource>& volumes, const LargeData& large)
    : book_{std::make_shared<const std::filesystem::path>(book.file), book.areas},
      mode_(large.mode),
      largeFolder_(large.folder) {
    if (mode_ == DataMode::LargeFile)
        for (std::size_t k = 0; k < large_.size(); ++k)
            large_[k] = std::make_shared<const std::filesystem::path>(large.files[k]);
    for (std::size_t k = 0; k < session_.size(); ++k)
        session_[k] = std::make_shared<const std::filesystem::path>(
            session.file(static_cast<SessionFileKind>(k)));
    for (const DataSource& v : volumes)
        volumes_.push_back({std::make_shared<const std::filesystem::path>(v.file), v.areas});
}

Result<ItemLocation> ItemLocator::locate(ItemKind kind, std::uint8_t selector,
                                         std::uint64_t position, std::uint64_t length,
                                         const DirectoryRecord* owner) const {
    // A missing item is reported with ErrorCode::None, apart from the real failures below.
    if (position == 0) return makeError(ErrorCode::None, "the Directory has no such item");
    // In large-file mode the offset is position - 1 from the start of the kind's data file; no
    // area start is added.
    if (selector == 0 && mode_ == DataMode::LargeFile)
        return ItemLocation{large_[static_cast<std::size_t>(sessionKind(kind))], position - 1,
                            length};
    // Very-large-file mode needs the owner record to find the Directory's own data file.
    if (selector == 0 && mode_ == DataMode::VeryLargeFile) {
        if (!owner) return makeError(ErrorCode::State, "the item's Directory is not known");
        auto file = directoryDataFile(largeFolder_, *owner);
        if (!file) return file.error();
        return ItemLocation{std::make_shared<const std::filesystem::path>(std::move(*file)),
                            position - 1, length};
    }
    // Example: with the Page area at 4096, position 1 gives offset 4096 and position 10 gives
    // 4105.
    if (selector == 0) return ItemLocation{book_.file, book_.areas.of(kind) + position - 1, length};
    // Session files have no areas: the offset counts from the file's start.
    if (selector == 1)
        return ItemLocation{session_[static_cast<std::size_t>(sessionKind(kind))], position - 1,
                            length};
    // Example: selector 2 is volumes_[0]. Selector 5 with two volumes loaded gives index 3, which
    // is past the end, so the result is a Volume error naming volume 4.
    std::size_t volume = static_cast<std::size_t>(selector) - 2;
    if (volume >= volumes_.size())
        return makeError(
            ErrorCode::Volume,
            "the item lies in volume " + std::to_string(selector - 1) + ", which is not loaded");
    const Source& v = volumes_[volume];
    return ItemLocation{v.file, v.areas.of(kind) + position - 1, length};
}

Result<ItemLocation> ItemLocator::page(const DirectoryRecord& r) const {
    return locate(ItemKind::Page, r.pageSelector(), r.ft(), r.flen(), &r);
}

Result<ItemLocation> ItemLocator::link(const DirectoryRecord& r) const {
    // lks() is signed; zero or a negative value means no link and is rejected before locate.
    if (r.lks() <= 0) return makeError(ErrorCode::None, "the Directory has no link data");
    return locate(ItemKind::Link, r.linkSelector(), static_cast<std::uint64_t>(r.lks()),
                  r.linkLength(), &r);
}

Result<ItemLocation> ItemLocator::summary(const DirectoryRecord& r) const {
    return locate(ItemKind::Summary, r.summarySelector(), r.summaryPosition(), r.summaryLength(),
                  &r);
}

Result<ItemLocation> ItemLocator::music(const DirectoryRecord& r) const {
    std::uint8_t selector = r.musicSelector();
    // Only a volume Page selector redirects the music. With Page selector 1 (session), music
    // selector 0 still means the Book file's music area, or the large-file data file in that mode.
    if (selector == 0 && r.pageSelector() >= 2) selector = r.pageSelector();
    return locate(ItemKind::Music, selector, r.musicPosition(), r.musicLength(), &r);
}

}  // namespace qz::store
