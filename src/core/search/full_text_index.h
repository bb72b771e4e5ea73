// Full-text indexes: the text of web Pages (single-file and with side
// files) and Word Pages stored behind each Page, so that a search reads
// the text without opening the Page. Built here without a browser or Word:
// the text comes from the same readers a search uses.
#pragma once

#include <filesystem>
#include <optional>
#include <vector>

#include "book/open_book.h"
#include "common/progress.h"
#include "search/page_text.h"

namespace qz::search {

enum class IndexKinds { Web, Word };

struct IndexReport {
    std::size_t indexed = 0;  // Pages that got their index
    std::size_t empty = 0;    // Pages with no text to store
    std::size_t candidates = 0;
    // Directories whose Page could not be read or its index stored: the
    // run goes on without them (reported as "ser-" and the index).
    std::vector<std::size_t> failed;
};

// Indexes every Page of those kinds that has none yet (Word: in the
// sub-tree of `under` when given). Each Page is copied with its text
// behind it to the session Page file, and its record moved there only
// after everything is written. Refused in reading mode; a failure to
// write the session file ends the run.
//
// `journal`, for web Pages: emptied at the start, then before each Page
// after the first a line "index:name  yyyy-mm-dd hh:nn:ss" (GBK) is
// appended, so that a run that hangs or dies shows where.
Result<IndexReport> buildIndexes(store::OpenBook& book, IndexKinds kinds,
                                 std::optional<std::size_t> under = std::nullopt,
                                 const TextExtractors& extractors = {},
                                 Progress* progress = nullptr,
                                 const std::filesystem::path& journal = {});

// Takes every index off its Page (the bytes stay until the Book is
// compacted); the number of Pages changed.
Result<std::size_t> clearIndexes(store::OpenBook& book);

// What the program says when a run ends.
inline constexpr const char* kWebIndexed = "成功生成网页文档搜索索引";
inline constexpr const char* kWordIndexed = "成功生成Word文档全文搜索索引";
inline constexpr const char* kWordAlreadyIndexed = "word文档已经生成过搜索索引";
inline constexpr const char* kClearQuestion = "是否清空搜索索引??";

}  // namespace qz::search
