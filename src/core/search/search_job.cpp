/*
 * Runs a search over a Book's Directories on worker threads and hands hits back in tree order.
 * start() fills a per-Directory state array for the scope and launches workers that claim
 * Directories in chunks through an atomic counter, test each one, and record a hit or miss under
 * the shared mutex. take() moves a consumer cursor over that array, releasing a hit only once
 * every earlier Directory is settled, and joins the workers at the end or on cancel. TextCache, a
 * least-recently-used store keyed by where a Page is stored, lets later content searches skip
 * reading a Page again.
 */
#include "search/search_job.h"

#include <unistd.h>

#include <condition_variable>
#include <thread>

#include "search/keywords.h"
#include "search/matching.h"
#include "text/gbk_bytes.h"
#include "text/gbk_codec.h"

namespace qz::search {

// Indices at or past main().size() belong to the hidden tree, whose own index is offset by that
// size. With a main tree of 100, under = 105 gives base 100 and last = 100 + hidden.subtreeEnd(5)
// - 1. A content search also starts at 105; name and summary searches keep first at 0.
SearchScope searchScope(const tree::BookTree& tree, SearchMode mode,
                        std::optional<std::size_t> under) {
    // The hidden tree's Directories follow the main tree's: a Book open for
    // reading finds them too.
    const std::size_t count = tree.absoluteCount();
    SearchScope s;
    if (count == 0) return s;
    s.empty = false;
    s.first = 0;
    s.last = count - 1;
    // An `under` beyond the tree is ignored, so the whole tree is searched.
    if (under && *under < count) {
        const bool hidden = *under >= tree.main().size();
        const std::size_t base = hidden ? tree.main().size() : 0;
        const auto& t = hidden ? tree.hidden() : tree.main();
        s.last = base + t.subtreeEnd(*under - base) - 1;
        if (mode == SearchMode::Content) s.first = *under;
    }
    return s;
}

// With 16 GiB of memory an eighth is 2 GiB, capped to 1 GiB; if sysconf fails, memory is taken as
// 2 GiB, giving 256 MiB.
std::size_t TextCache::defaultBudget() {
    // An eighth of the memory, at most 1 GiB.
    const long pages = sysconf(_SC_PHYS_PAGES), size = sysconf(_SC_PAGE_SIZE);
    const std::size_t ram = pages > 0 && size > 0
                                ? static_cast<std::size_t>(pages) * static_cast<std::size_t>(size)
                                : std::size_t{1} << 31;
    return std::min<std::size_t>(ram / 8, std::size_t{1} << 30);
}

// Fields are joined with colons, so a change to any of them gives a new key, and stale entries age
// out rather than being found.
TextCache::Key TextCache::keyOf(const store::DirectoryRecord& r) {
    // Where the Page lies and how: a Page stored anew is another key.
    return std::to_string(r.pageSelector()) + ":" + std::to_string(r.ft()) + ":" +
           std::to_string(r.flen()) + ":" + std::to_string(r.htl()) + ":" +
           std::to_string(r.istxt()) + ":" + std::to_string(r.lks()) + ":" +
           std::to_string(r.linkType()) + ":" + r.directoryId();
}

std::shared_ptr<const PageText> TextCache::find(const store::DirectoryRecord& r) {
    std::lock_guard lock(m_);
    auto it = entries_.find(keyOf(r));
    if (it == entries_.end()) return nullptr;
    // splice moves the node without invalidating it, so Entry::at stays valid.
    order_.splice(order_.end(), order_, it->second.at);  // recently used
    return it->second.text;
}

void TextCache::put(const store::DirectoryRecord& r, std::shared_ptr<const PageText> page) {
    // A text larger than the whole budget is never kept, and a key already present keeps its first
    // text.
    if (!page || page->text.size() > budget_) return;
    std::lock_guard lock(m_);
    Key key = keyOf(r);
    if (entries_.count(key)) return;
    // Drops oldest entries until the new text fits: with budget 100, 90 bytes held and a 30-byte
    // text, entries go until at most 70 bytes remain.
    while (bytes_ + page->text.size() > budget_ && !order_.empty()) {
        auto old = entries_.find(order_.front());
        bytes_ -= old->second.text->text.size();
        entries_.erase(old);
        order_.pop_front();
    }
    bytes_ += page->text.size();
    order_.push_back(key);
    entries_.emplace(std::move(key), Entry{std::move(page), std::prev(order_.end())});
}

void TextCache::clear() {
    std::lock_guard lock(m_);
    entries_.clear();
    order_.clear();
    bytes_ = 0;
}

std::size_t TextCache::bytes() const {
    std::lock_guard lock(m_);
    return bytes_;
}

namespace {
constexpr std::size_t kChunk = 16;  // Directories a worker claims at once
// Plain-text Pages stored in this many bytes or more are searched in pieces
// even where a text cache would keep them whole.
constexpr std::uint32_t kStreamedFrom = 1u << 20;
// Per-Directory result; the consumer's cursor stops at the first kPending.
enum : std::uint8_t { kPending = 0, kMiss = 1, kHit = 2 };
}  // namespace

// `claim` is the next unclaimed offset in the scope, `done` counts tested Directories and `next`
// is the consumer's cursor; state, hits, done and next are guarded by `m`. Workers hold a
// shared_ptr to this block.
struct SearchJob::Shared {
    std::mutex m;
    std::condition_variable cv;
    SearchScope scope;
    std::vector<std::uint8_t> state;  // per Directory of the scope
    std::unordered_map<std::size_t, SearchHit> hits;
    std::atomic<std::size_t> claim{0};
    std::atomic<bool> cancelled{false};
    std::size_t done = 0;
    std::size_t next = 0;  // the consumer's place
    std::vector<std::thread> threads;
};

SearchJob::SearchJob(const store::OpenBook& book, SearchRequest request, TextCache* cache,
                     TextExtractors extractors, Progress* progress)
    : book_(book),
      request_(std::move(request)),
      cache_(cache),
      extractors_(std::move(extractors)),
      progress_(progress),
      shared_(std::make_shared<Shared>()) {
    // The matcher is built only for a plain content search; grammar and initials searches take
    // their own paths in test().
    upperQuery_ = text::upperAscii(text::trim(request_.query));
    keywords_ = splitKeywords(upperQuery_, request_.wholeQuery);
    // Initials can match only letters and digits; summaries are read as
    // they are.
    initials_ = request_.initials && queryFlags(request_.query).initialsCapable;
    if (request_.mode == SearchMode::Content && !request_.grammar && !initials_)
        matcher_.emplace(keywords_, keywords_.empty() ? upperQuery_ : keywords_.front());
}

SearchJob::~SearchJob() {
    cancel();
    // Workers capture `this`, so they must be joined before the members go.
    for (auto& t : shared_->threads)
        if (t.joinable()) t.join();
}

void SearchJob::cancel() {
    shared_->cancelled = true;
    // Notifying under the lock keeps a waiter in take() from missing the wake-up between its check
    // and its wait.
    std::lock_guard lock(shared_->m);
    shared_->cv.notify_all();
}

// For content, the order is: grammar on the GBK text, then the cache, then a streamed plain-text
// read, then a whole read that fills the cache, matched by matcher_ or by initials.
std::optional<SearchHit> SearchJob::test(std::size_t index) {
    const auto& node = *book_.tree().node(index);
    const auto& r = node.record;
    switch (request_.mode) {
        case SearchMode::Name:
            if (matchesName(node.name, keywords_, upperQuery_, initials_))
                return SearchHit{index, {}};
            return std::nullopt;
        case SearchMode::Summary: {
            if (r.summaryLength() == 0) return std::nullopt;
            // A Book open for reading lists its summaries upper-cased.
            const auto& list = book_.summaryIndex();
            // The listed summary is used only when the index is within the list; otherwise the
            // summary is read and matched as stored.
            if (book_.readingMode() && index < list.size()) {
                if (matchesUpperText(text::trim(list[index]), keywords_, initials_))
                    return SearchHit{index, {}};
                return std::nullopt;
            }
            auto summary = book_.readSummary(index);
            if (!summary) return std::nullopt;
            if (matchesText(text::trim(*summary), keywords_, initials_))
                return SearchHit{index, {}};
            return std::nullopt;
        }
        case SearchMode::Content:
            break;
    }
    if (!hasSearchText(r)) return std::nullopt;
    const std::string& first = keywords_.empty() ? upperQuery_ : keywords_.front();
    if (request_.grammar) {
        auto raw = pageSearchText(book_, r, extractors_);
        if (!raw) return std::nullopt;
        const int m = matchesGrammar(*raw, request_.query);
        // A negative result marks a badly written rule; badRule_ is atomic because several workers
        // may set it.
        if (m < 0) badRule_ = true;
        if (m != 1) return std::nullopt;
        return SearchHit{index, snippetAround(*raw, first)};
    }
    std::shared_ptr<const PageText> page = cache_ ? cache_->find(r) : nullptr;
    // A plain-text Page is searched in pieces, in memory bounded by the
    // pieces rather than the Page. The cache keeps whole texts: only small
    // Pages go there.
    if (!page && !initials_ && hasPlainTextPage(r) && (!cache_ || r.flen() >= kStreamedFrom)) {
        StreamMatcher matcher(keywords_, first);
        auto read = streamPlainTextPage(book_, r, [&](std::string_view piece) {
            matcher.feed(piece);
            // Returning false ends the read once every keyword is found or the search is
            // cancelled.
            return !matcher.done() && !shared_->cancelled;
        });
        if (!read || !matcher.allFound()) return std::nullopt;
        return SearchHit{index, matcher.snippet()};
    }
    if (!page) {
        auto text = pageSearchTextAsRead(book_, r, extractors_);
        if (!text) return std::nullopt;  // a Page that cannot be read has no text
        page = std::make_shared<const PageText>(std::move(*text));
        if (cache_) cache_->put(r, page);
    }
    if (matcher_) {
        auto snippet = matcher_->match(page->text, page->utf8);
        if (!snippet) return std::nullopt;
        return SearchHit{index, std::move(*snippet)};
    }
    // By initials: on the text in GBK.
    const std::string raw = page->utf8 ? text::utf8ToGbkBestFit(page->text) : page->text;
    if (!matchesUpperText(text::upperAscii(raw), keywords_, initials_)) return std::nullopt;
    return SearchHit{index, snippetAround(raw, first)};
}

void SearchJob::start() {
    auto s = shared_;
    s->scope = searchScope(book_.tree(), request_.mode, request_.under);
    // With no scope or an empty query no workers start and `state` stays empty, so the first
    // take() ends the job.
    if (s->scope.empty || upperQuery_.empty()) {
        s->cancelled = false;
        return;
    }
    const std::size_t count = s->scope.last - s->scope.first + 1;
    s->state.assign(count, kPending);
    // A request of 0 threads means one per core, at least one if the core count is unknown.
    const unsigned n =
        request_.threads ? request_.threads : std::max(1u, std::thread::hardware_concurrency());
    for (unsigned w = 0; w < n; ++w) {
        s->threads.emplace_back([this, s, count] {
            for (;;) {
                // fetch_add can overshoot the count: with 40 Directories the chunks are 0–15,
                // 16–31 and 32–39, and a claim from 48 ends the worker.
                const std::size_t from = s->claim.fetch_add(kChunk);
                if (from >= count || s->cancelled) return;
                const std::size_t to = std::min(count, from + kChunk);
                for (std::size_t i = from; i < to; ++i) {
                    if (s->cancelled) return;
                    auto hit = test(s->scope.first + i);
                    std::lock_guard lock(s->m);
                    s->state[i] = hit ? kHit : kMiss;
                    if (hit) s->hits.emplace(i, std::move(*hit));
                    ++s->done;
                    // Wakes the consumer only when the Directory at its cursor is settled or all
                    // are done, since no later result can be released before then.
                    if (i == s->next || s->done == count) s->cv.notify_all();
                }
            }
        });
    }
}

bool SearchJob::take(std::vector<SearchHit>& out, bool wait) {
    if (ended_) return false;
    auto& s = *shared_;
    const std::size_t count = s.state.size();
    std::unique_lock lock(s.m);
    auto ready = [&] { return s.next < count && s.state[s.next] != kPending; };
    // Waits in 100 ms slices so that a cancel in the Progress is noticed while nothing is ready.
    if (wait)
        while (!s.cv.wait_for(lock, std::chrono::milliseconds(100),
                              [&] { return ready() || s.cancelled || s.next >= count; }))
            if (progress_ && progress_->cancelled()) s.cancelled = true;
    if (progress_ && progress_->cancelled()) s.cancelled = true;
    while (!s.cancelled && ready()) {
        if (s.state[s.next] == kHit) {
            out.push_back(std::move(s.hits[s.next]));
            s.hits.erase(s.next);
            // A first-hit-only content search moves the cursor to the end, so the job ends at this
            // hit.
            if (request_.firstHitOnly && request_.mode == SearchMode::Content) {
                s.next = count;
                break;
            }
        }
        ++s.next;
    }
    if (progress_ && count) {
        progress_->setRange(count);
        progress_->step(s.done);
    }
    if (s.next >= count || s.cancelled) {
        // cancel() locks the same mutex, so it is released first; then the workers are joined.
        lock.unlock();
        cancel();
        for (auto& t : s.threads)
            if (t.joinable()) t.join();
        ended_ = true;
        return false;
    }
    return true;
}

// Drains the job with blocking take() calls until it ends, then reports whether a grammar rule was
// bad.
std::vector<SearchHit> runSearch(const store::OpenBook& book, SearchRequest request,
                                 TextCache* cache, TextExtractors extractors, Progress* progress,
                                 bool* badRule) {
    SearchJob job(book, std::move(request), cache, std::move(extractors), progress);
    job.start();
    std::vector<SearchHit> hits;
    while (job.take(hits, true)) {
    }
    if (badRule) *badRule = job.badRule();
    return hits;
}

}  // namespace qz::search
