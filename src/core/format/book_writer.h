// Assembles a Book file from its sections, in the order the format fixes,
// and writes the lengths, positions and checksums that tie them together.
// The sections are given as bytes already in their stored form (records,
// Content records, packed folders).
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "common/result.h"
#include "format/area_source.h"
#include "format/book_header.h"
#include "format/directory_record.h"
#include "format/settings_block.h"
#include "format/tree_text.h"

namespace qz {
class Progress;
}

namespace qz::store {

class DataFile;

struct BookSections {
    BookHeader header;   // lengths, count and checksums are filled in
    std::string notice;  // plain text; stored raised by the notice key
    std::vector<DirectoryRecord> records;
    std::vector<TreeLine> tree;  // stored as one Content record
    AreaSource pageArea;
    AreaSource linkArea;
    SettingsBlock settings;       // lengths and positions are filled in
    AreaSource annotationRecord;  // a Content record, or empty
    AreaSource headerPictureRecord;
    AreaSource musicArea;
    AreaSource pictureRecord;
    std::array<std::uint8_t, format::kInterfaceBlockBytes> interfaceBlock{};
    AreaSource sideFolderImage;  // a packed folder, or empty
    AreaSource attachmentIndex;
    AreaSource attachmentData;
    AreaSource summaryArea;
    AreaSource externalFiles;  // packed folders, or empty
    AreaSource webTemplate;
    AreaSource bookSettings;
    // An upgrade file: the signature ends in "@".
    bool upgradeFile = false;
};

// Writes the Book at the end of `out` (its start S is the file's size
// before) and returns S. The header copy at the end is written for Books
// in normal open mode. Records must match the tree line for line.
// `progress` receives the text of each step.
// The records one after another, as they are stored (a view of `records`).
std::span<const std::uint8_t> recordBytes(std::span<const DirectoryRecord> records);

// `progress` gets the step texts; `bytes`, when given, counts the bytes
// written against the Book's size, and a cancel there stops the writing
// (the file is cut back, ErrorCode::Cancelled).
Result<std::uint64_t> writeBook(DataFile& out, BookSections& sections,
                                const std::function<void(std::string_view)>& progress = {},
                                Progress* bytes = nullptr);

}  // namespace qz::store
