#include "book/item_locator.h"

namespace qz::store {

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

AreaStarts areaStartsOf(const BookLayout& l) {
    return AreaStarts{l.pageArea.start,    l.linkArea.start,        l.musicArea.start,
                      l.summaryArea.start, l.attachmentIndex.start, l.attachmentData.start};
}

namespace {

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

ItemLocator::ItemLocator(const DataSource& book, const SessionFiles& session,
                         const std::vector<DataSource>& volumes)
    : book_{std::make_shared<const std::filesystem::path>(book.file), book.areas} {
    for (std::size_t k = 0; k < session_.size(); ++k)
        session_[k] = std::make_shared<const std::filesystem::path>(
            session.file(static_cast<SessionFileKind>(k)));
    for (const DataSource& v : volumes)
        volumes_.push_back({std::make_shared<const std::filesystem::path>(v.file), v.areas});
}

Result<ItemLocation> ItemLocator::locate(ItemKind kind, std::uint8_t selector,
                                         std::uint64_t position, std::uint64_t length) const {
    if (position == 0) return makeError(ErrorCode::None, "the Directory has no such item");
    if (selector == 0) return ItemLocation{book_.file, book_.areas.of(kind) + position - 1, length};
    if (selector == 1)
        return ItemLocation{session_[static_cast<std::size_t>(sessionKind(kind))], position - 1,
                            length};
    std::size_t volume = static_cast<std::size_t>(selector) - 2;
    if (volume >= volumes_.size())
        return makeError(
            ErrorCode::Volume,
            "the item lies in volume " + std::to_string(selector - 1) + ", which is not loaded");
    const Source& v = volumes_[volume];
    return ItemLocation{v.file, v.areas.of(kind) + position - 1, length};
}

Result<ItemLocation> ItemLocator::page(const DirectoryRecord& r) const {
    return locate(ItemKind::Page, r.pageSelector(), r.ft(), r.flen());
}

Result<ItemLocation> ItemLocator::link(const DirectoryRecord& r) const {
    if (r.lks() <= 0) return makeError(ErrorCode::None, "the Directory has no link data");
    return locate(ItemKind::Link, r.linkSelector(), static_cast<std::uint64_t>(r.lks()),
                  r.linkLength());
}

Result<ItemLocation> ItemLocator::summary(const DirectoryRecord& r) const {
    return locate(ItemKind::Summary, r.summarySelector(), r.summaryPosition(), r.summaryLength());
}

Result<ItemLocation> ItemLocator::music(const DirectoryRecord& r) const {
    std::uint8_t selector = r.musicSelector();
    if (selector == 0 && r.pageSelector() >= 2) selector = r.pageSelector();
    return locate(ItemKind::Music, selector, r.musicPosition(), r.musicLength());
}

}  // namespace qz::store
