/*
 * Builds the search panel's options from either the user's settings bytes or the Book's settings
 * block, and copies the carried settings into the Book at save. Each Place pairs a setting's
 * offset in the user's settings with its offset in the Book's block; wide Places are 4-byte
 * little-endian colours, the rest single bytes. kCarried lists what a save copies; the tree filter
 * box is read only from the user's settings.
 */
#include "search/search_options.h"

#include "common/byte_io.h"

namespace qz::search {
namespace {

using S = settings::SoftwareSettings;

// Each setting's place in the user's settings and in the Book's copy.
struct Place {
    std::size_t record;
    std::size_t block;
    bool wide = false;  // a colour
};
constexpr Place kDisplay{1058, 542}, kOrderBox{S::kSearchOrderBox, 498},
    kContentByDefault{S::kContentByDefault, 540}, kNoContentSearch{S::kNoContentSearch, 541},
    kNoInitialsOption{S::kNoInitialsOption, 543}, kPlusIsPlain{S::kPlusIsPlain, 565},
    kNoWebSearch{S::kNoWebSearch, 584}, kInitialsByDefault{1123, 600}, kBackground{1008, 500, true},
    kColour{1012, 504, true};
constexpr Place kCarried[] = {
    kDisplay,     kOrderBox,    kContentByDefault,  kNoContentSearch, kNoInitialsOption,
    kPlusIsPlain, kNoWebSearch, kInitialsByDefault, kBackground,      kColour};

}  // namespace

SearchOptions searchOptions(const settings::SoftwareSettings& software,
                            const store::SettingsBlock& book, store::OpenMode mode) {
    // Read-only and browse modes, and any mode other than Normal, read the Book's copy.
    const bool fromBook = mode != store::OpenMode::Normal;
    auto byte = [&](const Place& p) -> std::uint8_t {
        return fromBook ? book.bytes()[p.block] : software.bytes()[p.record];
    };
    auto colour = [&](const Place& p, std::uint32_t fallback) {
        const std::uint32_t c = fromBook ? readLE<std::uint32_t>(book.bytes(), p.block)
                                         : readLE<std::uint32_t>(software.bytes(), p.record);
        // A stored colour of 0 falls back to the default.
        return c ? c : fallback;
    };
    SearchOptions o;
    // 0 is the tree, 1 the single list, and any other byte the path list.
    switch (byte(kDisplay)) {
        case 0:
            o.display = SearchOptions::Display::Tree;
            break;
        case 1:
            o.display = SearchOptions::Display::SingleList;
            break;
        default:
            o.display = SearchOptions::Display::PathList;
    }
    o.orderBox = byte(kOrderBox) != 0;
    o.contentByDefault = byte(kContentByDefault) != 0;
    o.noContentSearch = byte(kNoContentSearch) != 0;
    o.noInitialsOption = byte(kNoInitialsOption) != 0;
    o.plusIsPlain = byte(kPlusIsPlain) != 0;
    // The stored byte disables web search, so zero turns it on.
    o.webSearch = byte(kNoWebSearch) == 0;
    o.initialsByDefault = byte(kInitialsByDefault) != 0;
    o.keywordBackground = colour(kBackground, settings::rgb(10, 36, 106));
    o.keywordColour = colour(kColour, settings::rgb(255, 0, 0));
    // Not carried: the reader's own setting, for a Book open in browse mode.
    o.treeFilterBox = mode == store::OpenMode::Browse && software.byteAt(S::kTreeFilterBox) != 0;
    return o;
}

// Colours are copied as four bytes, every other setting as one byte at its Book offset.
void carrySearchSettings(const settings::SoftwareSettings& software, store::SettingsBlock& book) {
    for (const Place& p : kCarried) {
        if (p.wide)
            writeLE<std::uint32_t>(book.bytes(), p.block,
                                   readLE<std::uint32_t>(software.bytes(), p.record));
        else
            book.bytes()[p.block] = software.bytes()[p.record];
    }
}

}  // namespace qz::search
