// A search over a Book: Directory names, Page contents or summaries, in the
// whole tree or one Directory and its sub-Directories. Workers on every
// core read and match the Directories; hits come out in tree order as soon
// as every Directory before them is done, so a front end lists them while
// the search goes on. The text of each Page read is kept in a cache of the
// session (bounded in memory), so the next search reads no Page again.
#pragma once

#include <atomic>
#include <cstdint>
#include <list>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "book/open_book.h"
#include "common/progress.h"
#include "search/matching.h"
#include "search/page_text.h"

namespace qz::search {

enum class SearchMode { Name, Content, Summary };

struct SearchRequest {
    std::string query;  // GBK, as typed
    SearchMode mode = SearchMode::Content;
    bool initials = false;               // also by pinyin initials
    bool wholeQuery = false;             // "+" is an ordinary character
    bool grammar = false;                // the operator grammar (content only)
    bool firstHitOnly = false;           // stop at the first hit (content only)
    std::optional<std::size_t> under{};  // this Directory and its sub-Directories
    unsigned threads = 0;                // 0: one per core
};

// Main-tree Directories a search looks at, first to last (inclusive).
struct SearchScope {
    std::size_t first = 0;
    std::size_t last = 0;
    bool empty = true;
};
// Name and summary searches start at the first Directory whatever the
// sub-tree option says (they end at its end); content searches keep to it.
SearchScope searchScope(const tree::BookTree& tree, SearchMode mode,
                        std::optional<std::size_t> under);

struct SearchHit {
    std::size_t index = 0;
    std::string snippet;  // GBK, content searches only
};

// The search text of Pages read in this session (as read: GBK or UTF-8),
// by where they are stored, dropped oldest first beyond `budget` bytes.
// Thread-safe.
class TextCache {
  public:
    explicit TextCache(std::size_t budget = defaultBudget()) : budget_(budget) {}
    static std::size_t defaultBudget();
    std::shared_ptr<const PageText> find(const store::DirectoryRecord& r);
    void put(const store::DirectoryRecord& r, std::shared_ptr<const PageText> text);
    void clear();
    std::size_t bytes() const;

  private:
    using Key = std::string;
    static Key keyOf(const store::DirectoryRecord& r);
    mutable std::mutex m_;
    std::size_t budget_;
    std::size_t bytes_ = 0;
    std::list<Key> order_;  // oldest first
    struct Entry {
        std::shared_ptr<const PageText> text;
        std::list<Key>::iterator at;
    };
    std::unordered_map<Key, Entry> entries_;
};

class SearchJob {
  public:
    // The tree must not change while the job runs (the front end keeps it
    // still); Pages are read through the Book's thread-safe reads.
    SearchJob(const store::OpenBook& book, SearchRequest request, TextCache* cache = nullptr,
              TextExtractors extractors = {}, Progress* progress = nullptr);
    ~SearchJob();
    SearchJob(const SearchJob&) = delete;
    SearchJob& operator=(const SearchJob&) = delete;

    void start();
    // Appends the hits found since the last call, in tree order. `wait`:
    // blocks until there is something new or the end. False once ended.
    bool take(std::vector<SearchHit>& out, bool wait);
    void cancel();
    // A grammar rule was written wrong (the front end says so once).
    bool badRule() const { return badRule_; }

  private:
    struct Shared;
    const store::OpenBook& book_;
    SearchRequest request_;
    TextCache* cache_;
    TextExtractors extractors_;
    Progress* progress_;
    std::shared_ptr<Shared> shared_;
    std::vector<std::string> keywords_;
    std::string upperQuery_;
    std::optional<PageMatcher> matcher_;
    bool initials_ = false;
    std::atomic<bool> badRule_{false};
    bool ended_ = false;

    std::optional<SearchHit> test(std::size_t index);
};

// The whole search on this thread (workers meanwhile).
std::vector<SearchHit> runSearch(const store::OpenBook& book, SearchRequest request,
                                 TextCache* cache = nullptr, TextExtractors extractors = {},
                                 Progress* progress = nullptr, bool* badRule = nullptr);

}  // namespace qz::search
