// The settings the search panel follows, as they apply to the open Book:
// a Book open for reading (read-only or browse) brings the copy its author's
// program put in it at save, any other Book goes by the user's own settings.
#pragma once

#include <cstdint>

#include "format/book_header.h"
#include "format/settings_block.h"
#include "settings/software_settings.h"

namespace qz::search {

struct SearchOptions {
    enum class Display : std::uint8_t { Tree = 0, SingleList = 1, PathList = 2 };
    Display display = Display::PathList;  // "19.搜索框显示"
    bool plusIsPlain = false;             // "30.": the whole query is one keyword
    bool noContentSearch = false;         // "17.": Directory names only
    bool noInitialsOption = false;        // "21.": nor the order box
    bool orderBox = false;                // "25."
    bool initialsByDefault = false;       // "34.2"
    bool contentByDefault = false;        // "43."
    bool webSearch = false;               // "38.": a search that lists nothing goes on the web
    bool treeFilterBox = false;           // "22.": only in browse mode
    std::uint32_t keywordBackground = settings::rgb(10, 36, 106);  // "10.", a Windows colour
    std::uint32_t keywordColour = settings::rgb(255, 0, 0);        // "11."

    // The order box shows only beside the single list.
    bool orderBoxShown() const {
        return orderBox && !noInitialsOption && display == Display::SingleList;
    }
};

SearchOptions searchOptions(const settings::SoftwareSettings& software,
                            const store::SettingsBlock& book, store::OpenMode mode);

// At a save: the Book takes the author's search settings along, so that it
// searches as they set it up once it is opened for reading.
void carrySearchSettings(const settings::SoftwareSettings& software, store::SettingsBlock& book);

}  // namespace qz::search
