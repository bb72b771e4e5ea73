// Where each section of an opened Book lies. Sections 1 to 14 follow one
// another by their lengths; the later ones are found through absolute
// positions in the settings block. Every area is checked to lie inside the
// Book before anyone reads it.
#pragma once

#include <cstdint>
#include <string_view>

#include "common/result.h"
#include "format/book_header.h"
#include "format/settings_block.h"

namespace qz::store {

struct Area {
    std::uint64_t start = 0;  // absolute file offset
    std::uint64_t length = 0;
    std::uint64_t end() const { return start + length; }
    bool present() const { return length > 0; }
};

struct BookLayout {
    std::uint64_t base = 0;      // S: 0, or E inside a Reader build
    std::uint64_t bookEnd = 0;   // S + the Book's length
    std::size_t recordSize = 0;  // bytes per stored Directory record

    Area header, notice, records, tree, pageArea, linkArea, settingsBlock;
    // The header copy that ends a Book in normal open mode.
    Area trailingHeader;
    // Known once the settings block is read:
    Area reserved, annotation, headerPicture, musicArea, picture, setPicture, interfaceBlock;
    Area sideFolderImage, attachmentIndex, attachmentData, summaryArea, externalFiles, webTemplate,
        bookSettings;
};

// Locates the sections up to the settings block from the header. Fails
// (code "damaged") when a length runs past the Book, and (code "record-size")
// when the record size is one this program cannot read.
Result<BookLayout> locateLeadingAreas(const BookHeader& header, std::uint64_t base,
                                      std::uint64_t bookLength);

// Completes the layout from the settings block.
Status locateTrailingAreas(BookLayout& layout, const SettingsBlock& block,
                           std::string_view formatVersion);

}  // namespace qz::store
