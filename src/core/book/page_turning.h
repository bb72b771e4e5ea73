// The page-turning view's model: which Directories it turns through (the
// page list), how their pages pair into spreads, and the page pictures
// that stand for web Pages there. No drawing: the window lays text out and
// says how many pages each entry takes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "book/open_book.h"
#include "common/result.h"
#include "tree/book_tree.h"

namespace qz::store {

// One Directory the view turns through.
struct TurnEntry {
    std::size_t index = 0;  // absolute tree index
    // 1 left page, 2 right page, 3 the whole spread.
    std::uint8_t side = 1;
    bool operator==(const TurnEntry&) const = default;
};

// A web Page's page picture is its link data when the Directory is no link.
bool hasPagePicture(const DirectoryRecord& r);

// Whether the Directory's Page can be drawn as a page to turn.
bool turnsAsPage(const DirectoryRecord& r);

// The page list of the tree, in tree order. Directories behind a
// Directory password stay out.
std::vector<TurnEntry> pageList(const tree::BookTree& tree);

// A web Page's page picture (a JPEG); empty when it has none.
Result<std::vector<std::uint8_t>> readPagePicture(const OpenBook& book, std::size_t index);

// Stores `jpeg` as the page picture of web Page `index` (its link data).
Status storePagePicture(OpenBook& book, std::size_t index, std::span<const std::uint8_t> jpeg);

// One page of the view: a page list entry, or one page of a text that is
// split into pages.
struct Sheet {
    std::size_t entry = 0;  // page list position
    int part = 0;           // page of the entry's text, from 0
};

// The sheets of the page list paired into spreads from the start: a sheet
// opening a spread takes it whole when its Directory is set to full page,
// else it shares it with the next. Text pagination depends on the window,
// so `partsOf` (at least 1 for every entry) is asked lazily and spreads
// are found only as far as they are looked at.
class SpreadPlan {
  public:
    struct Spread {
        std::size_t first = 0;  // sheet
        std::size_t count = 1;  // 1 or 2
        bool whole = false;     // one page spans the spread
    };
    SpreadPlan(std::vector<TurnEntry> entries, std::function<bool(std::size_t entry)> fullPage,
               std::function<int(std::size_t entry)> partsOf);

    const std::vector<TurnEntry>& entries() const { return entries_; }
    // Spread `k`, nullopt beyond the last.
    std::optional<Spread> spread(std::size_t k);
    // The spread that shows page list position `entry` (its first page).
    std::optional<std::size_t> spreadOfEntry(std::size_t entry);
    Sheet sheet(std::size_t s) const { return sheets_.at(s); }
    // First and last page list position a spread shows.
    std::pair<std::size_t, std::size_t> entryRange(const Spread& s) const;
    // Forgets the pagination (the window changed size); spreads are found
    // again.
    void relayout();

  private:
    bool extendSheets(std::size_t upTo);
    bool extendSpreads(std::size_t k);

    std::vector<TurnEntry> entries_;
    std::function<bool(std::size_t)> fullPage_;
    std::function<int(std::size_t)> partsOf_;
    std::vector<Sheet> sheets_;
    std::size_t nextEntry_ = 0;  // first entry whose sheets are not listed
    std::vector<Spread> spreads_;
};

}  // namespace qz::store
