/*
 * Decides which Directories the page-turning view shows, reads and stores the JPEG page picture of
 * web Pages through their link data, and pairs pages into spreads. pageList gives each entry a
 * side in one pass. SpreadPlan separately expands entries into sheets with the window's partsOf
 * and groups sheets into spreads. Both are built lazily and cached in sheets_ and spreads_ until
 * relayout clears them.
 */
#include "book/page_turning.h"

#include "book/item_locator.h"
#include "format/content_kind.h"
#include "format/page_kinds.h"

namespace qz::store {

namespace {

bool isTurningPicture(std::uint8_t k) {
    // JPEG, GIF, TIFF and BMP.
    return k == 11 || k == 12 || k == 15 || k == 16;
}

}  // namespace

bool hasPagePicture(const DirectoryRecord& r) {
    return r.istxt() == kind::kWeb && r.linkType() == 0 && r.lks() > 0 && r.linkLength() > 10;
}

bool turnsAsPage(const DirectoryRecord& r) {
    // A password-protected Directory stays out whatever its kind.
    if (r.passwordMarker() > 30 || r.passwordCoverage() == 1) return false;
    const std::uint8_t k = r.istxt();
    // A kind 0 Page must be longer than 20 bytes and have a position; a picture needs at least 11
    // bytes.
    if (k == 0) return r.flen() > 20 && r.ft() > 0;
    if (k == kind::kWeb) return hasPagePicture(r);
    return isTurningPicture(k) && r.flen() >= 11 && r.ft() > 0;
}

std::vector<TurnEntry> pageList(const tree::BookTree& tree) {
    std::vector<TurnEntry> out;
    const auto& nodes = tree.main().nodes();
    std::uint8_t next = 1;
    for (std::size_t i = 0; i < nodes.size(); ++i) {
        const auto& r = nodes[i].record;
        if (!turnsAsPage(r)) continue;
        // A full page on a left position takes the spread; the next entry is
        // again a left page.
        if (next == 1 && r.pageTurnMode() == 2) {
            out.push_back({i, 3});
            continue;
        }
        out.push_back({i, next});
        next = next == 1 ? 2 : 1;
    }
    return out;
}

Result<std::vector<std::uint8_t>> readPagePicture(const OpenBook& book, std::size_t index) {
    const auto* n = book.tree().node(index);
    if (!n) return makeError(ErrorCode::Index, "no such Directory");
    const auto& r = n->record;
    std::vector<std::uint8_t> out;
    // Having no picture is no error: an empty vector comes back.
    if (!hasPagePicture(r)) return out;
    // A 4-byte zero, then the Content record.
    auto copied = book.copyRecord(
        ItemKind::Link, r.linkSelector(), static_cast<std::uint64_t>(r.lks()), 4, r.linkLength(),
        [&](std::span<const std::uint8_t> p) {
            out.insert(out.end(), p.begin(), p.end());
            return true;
        },
        &r);
    if (!copied) return copied.error();
    return out;
}

Status storePagePicture(OpenBook& book, std::size_t index, std::span<const std::uint8_t> jpeg) {
    auto* n = book.tree().node(index);
    if (!n) return makeError(ErrorCode::Index, "no such Directory");
    auto& r = n->record;
    if (r.istxt() != kind::kWeb || r.linkType() != 0)
        return makeError(ErrorCode::State, "not a web Page");
    // The record changes only after the append succeeds, so a failed append leaves the old picture
    // in place.
    auto item = book.append(tree::ItemWriter::Item::LinkData, jpeg);
    if (!item) return item.error();
    r.setLks(static_cast<std::int32_t>(item->position));
    r.setLinkLength(item->length);
    r.setLinkSelector(1);
    book.state().mark();
    return Ok{};
}

SpreadPlan::SpreadPlan(std::vector<TurnEntry> entries, std::function<bool(std::size_t)> fullPage,
                       std::function<int(std::size_t)> partsOf)
    : entries_(std::move(entries)), fullPage_(std::move(fullPage)), partsOf_(std::move(partsOf)) {}

void SpreadPlan::relayout() {
    sheets_.clear();
    spreads_.clear();
    nextEntry_ = 0;
}

bool SpreadPlan::extendSheets(std::size_t upTo) {
    while (sheets_.size() <= upTo) {
        // Returns false once every entry is listed and sheet upTo still does not exist.
        if (nextEntry_ >= entries_.size()) return false;
        // An entry reported as 0 or fewer pages still gets one sheet, so it is shown and the loop
        // moves on.
        const int parts = std::max(1, partsOf_(nextEntry_));
        for (int p = 0; p < parts; ++p) sheets_.push_back({nextEntry_, p});
        ++nextEntry_;
    }
    return true;
}

bool SpreadPlan::extendSpreads(std::size_t k) {
    while (spreads_.size() <= k) {
        const std::size_t first =
            spreads_.empty() ? 0 : spreads_.back().first + spreads_.back().count;
        if (!extendSheets(first)) return false;
        Spread s{first, 1, false};
        // Only the opening sheet's entry is asked. A full-page entry that lands second shares the
        // spread. With partsOf 2 for entry 0, spread 0 holds both of its sheets.
        if (fullPage_(sheets_[first].entry)) {
            s.whole = true;
        } else if (extendSheets(first + 1)) {
            s.count = 2;
        }
        spreads_.push_back(s);
    }
    return true;
}

std::optional<SpreadPlan::Spread> SpreadPlan::spread(std::size_t k) {
    if (!extendSpreads(k)) return std::nullopt;
    return spreads_[k];
}

std::optional<std::size_t> SpreadPlan::spreadOfEntry(std::size_t entry) {
    if (entry >= entries_.size()) return std::nullopt;
    // Walks the spreads from the first, extending them as needed, so the cost grows with entry.
    for (std::size_t k = 0;; ++k) {
        auto s = spread(k);
        if (!s) return std::nullopt;
        // The first spread whose last sheet reaches entry holds that entry's first sheet.
        if (sheets_[s->first + s->count - 1].entry >= entry) return k;
    }
}

std::pair<std::size_t, std::size_t> SpreadPlan::entryRange(const Spread& s) const {
    // s must come from this plan since the last relayout, because sheets_ is indexed unchecked.
    return {sheets_[s.first].entry, sheets_[s.first + s.count - 1].entry};
}

}  // namespace qz::store
