// Assembles a Book file from its sections, in the order the format fixes,
// and writes the lengths, positions and checksums that tie them together.
// The sections are given as bytes already in their stored form (records,
// Content records, packed folders).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "common/result.h"
#include "store/book_header.h"
#include "store/directory_record.h"
#include "store/settings_block.h"
#include "store/tree_text.h"

namespace qz::store {

class DataFile;

using ByteVector = std::vector<std::uint8_t>;

struct BookSections {
    BookHeader header;   // lengths, count and checksums are filled in
    std::string notice;  // plain text; stored raised by the notice key
    std::vector<DirectoryRecord> records;
    std::vector<TreeLine> tree;  // stored as one Content record
    ByteVector pageArea;
    ByteVector linkArea;
    SettingsBlock settings;       // lengths and positions are filled in
    ByteVector annotationRecord;  // a Content record, or empty
    ByteVector headerPictureRecord;
    ByteVector musicArea;
    ByteVector pictureRecord;
    std::array<std::uint8_t, format::kInterfaceBlockBytes> interfaceBlock{};
    ByteVector sideFolderImage;  // a packed folder, or empty
    ByteVector attachmentIndex;
    ByteVector attachmentData;
    ByteVector summaryArea;
    ByteVector externalFiles;  // packed folders, or empty
    ByteVector webTemplate;
    ByteVector bookSettings;
};

// Writes the Book at the end of `out` (its start S is the file's size
// before) and returns S. The header copy at the end is written for Books
// in normal open mode. Records must match the tree line for line.
Result<std::uint64_t> writeBook(DataFile& out, BookSections& sections);

}  // namespace qz::store
