// Word counts: how many characters a Page's text holds, and the whole
// Book's. A double-byte GBK character or a multi-byte UTF-8 one counts as
// one; line breaks do not count, so that a Page counts the same from the
// editor (one break per line) and from its stored file (CR LF). A Page is
// counted from the text a search reads from it, through the same cache: a
// count after a search reads no Page again, and a search after a count
// neither.
#pragma once

#include <cstdint>
#include <string_view>

#include "book/open_book.h"
#include "common/progress.h"
#include "search/page_text.h"
#include "search/search_job.h"

namespace qz::search {

// What the counts are told with.
inline constexpr const char* kNotCountable = "只能统计文本及生成搜索索引的网页格式文档!";
inline constexpr const char* kBookWords = "文书总字数：";
inline constexpr const char* kPageWords = "当前文档字数大约：";
inline constexpr const char* kPageLines = "当前文档行数：";
inline constexpr const char* kPagesCounted = "统计的文档数：";

// Characters of `text` (UTF-8 when `utf8`, else GBK).
std::uint64_t countCharacters(std::string_view text, bool utf8);

// Whether a Page has words to count: stored content that is rich or plain
// text, a web page with its files, or any Page with a full-text index.
bool hasCountableText(const store::DirectoryRecord& r);

// The count of one Page; 0 for a Page without countable text.
Result<std::uint64_t> countPageWords(const store::OpenBook& book, const store::DirectoryRecord& r,
                                     TextCache* cache = nullptr,
                                     const TextExtractors& extractors = {});

struct BookWordCount {
    std::uint64_t characters = 0;
    std::size_t pages = 0;       // Pages counted
    std::size_t unreadable = 0;  // Pages whose text could not be read
    bool cancelled = false;
};

// The count of every Page of the main tree, on `threads` workers (0: one
// per core). The tree must not change meanwhile. `progress` counts
// Directories and stops the count when cancelled.
BookWordCount countBookWords(const store::OpenBook& book, TextCache* cache = nullptr,
                             const TextExtractors& extractors = {}, Progress* progress = nullptr,
                             unsigned threads = 0);

}  // namespace qz::search
