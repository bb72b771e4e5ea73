/*
 * Counts the characters of Page text and of a whole Book's main tree, skipping line breaks.
 * countCharacters does the byte-level count for UTF-8 or GBK text. countPageWords either streams a
 * large plain-text Page in pieces, or reads the search text through the shared TextCache and
 * stores what it read there. countBookWords spreads the main tree's records over worker threads
 * that claim fixed chunks from an atomic index. Meanwhile the calling thread reports progress and
 * turns a cancel into a stop flag that the workers check.
 */
#include "search/word_count.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

#include "text/gbk_bytes.h"

namespace qz::search {

namespace {
constexpr std::size_t kChunk = 16;  // Directories a worker claims at once
// Plain-text Pages this large are counted in pieces and not kept in the
// cache, as a search does with them.
constexpr std::uint32_t kStreamedFrom = 1u << 20;

// Only CR and LF are breaks, so a CR LF pair and a single LF both count as nothing.
bool isBreak(char c) {
    return c == '\r' || c == '\n';
}
}  // namespace

std::uint64_t countCharacters(std::string_view text, bool utf8) {
    std::uint64_t n = 0;
    if (utf8) {
        // Every byte that does not continue a character starts one.
        for (const char c : text)
            if ((static_cast<unsigned char>(c) & 0xC0) != 0x80 && !isBreak(c)) ++n;
        return n;
    }
    for (std::size_t i = 0; i < text.size();) {
        // A lead byte with a byte after it counts the pair as one and skips the trail byte; a lead
        // byte at the very end falls through and counts alone, so "ab" plus one double-byte
        // character gives 3.
        if (text::isLeadByte(text[i]) && i + 1 < text.size()) {
            ++n;
            i += 2;
            continue;
        }
        if (!isBreak(text[i])) ++n;
        ++i;
    }
    return n;
}

bool hasCountableText(const store::DirectoryRecord& r) {
    if (r.linkType() != 0 || r.flen() == 0) return false;
    return r.istxt() == 0 || r.istxt() == 10 || r.htl() > 0;
}

Result<std::uint64_t> countPageWords(const store::OpenBook& book, const store::DirectoryRecord& r,
                                     TextCache* cache, const TextExtractors& extractors) {
    if (!hasCountableText(r)) return std::uint64_t{0};
    // Looking in the cache first means a Page a search already read is not read again.
    std::shared_ptr<const PageText> page = cache ? cache->find(r) : nullptr;
    // Streaming applies only to uncached plain-text Pages, and only when there is no cache at all
    // or the Page is at least 1,048,576 bytes; nothing read this way is put in the cache.
    if (!page && hasPlainTextPage(r) && (!cache || r.flen() >= kStreamedFrom)) {
        std::uint64_t n = 0;
        // The pieces end on character boundaries.
        auto read = streamPlainTextPage(book, r, [&](std::string_view piece) {
            n += countCharacters(piece, false);
            return true;
        });
        if (!read) return read.error();
        return n;
    }
    if (!page) {
        auto text = pageSearchTextAsRead(book, r, extractors);
        if (!text) return text.error();
        page = std::make_shared<const PageText>(std::move(*text));
        // Storing the text lets a later search or count reuse it.
        if (cache) cache->put(r, page);
    }
    return countCharacters(page->text, page->utf8);
}

BookWordCount countBookWords(const store::OpenBook& book, TextCache* cache,
                             const TextExtractors& extractors, Progress* progress,
                             unsigned threads) {
    const auto& main = book.tree().main();
    const std::size_t count = main.size();
    if (progress) progress->setRange(count);
    // claim hands out chunk starts; done counts every Directory passed, skipped ones included,
    // because progress is measured in Directories.
    std::atomic<std::size_t> claim{0}, done{0};
    std::atomic<std::uint64_t> characters{0};
    std::atomic<std::size_t> pages{0}, unreadable{0};
    std::atomic<bool> stop{false};
    std::mutex m;
    std::condition_variable cv;
    auto work = [&] {
        for (;;) {
            // fetch_add can run past count; with count 40 the claims are 0, 16 and 32 (to 40), and
            // the next claim, 48, ends the worker.
            const std::size_t from = claim.fetch_add(kChunk);
            if (from >= count || stop || (progress && progress->cancelled())) break;
            const std::size_t to = std::min(count, from + kChunk);
            for (std::size_t i = from; i < to && !stop; ++i) {
                const auto& r = main[i].record;
                if (!hasCountableText(r)) continue;
                // A Page that fails to read is counted as unreadable and the count goes on.
                if (auto n = countPageWords(book, r, cache, extractors)) {
                    characters += *n;
                    ++pages;
                } else {
                    ++unreadable;
                }
            }
            done += to - from;
        }
        // Notifying under the lock wakes the reporting thread as soon as a worker ends instead of
        // at the next 50 ms timeout.
        std::lock_guard lock(m);
        cv.notify_all();
    };
    // hardware_concurrency may return 0; the max keeps at least one worker.
    const unsigned n = threads ? threads : std::max(1u, std::thread::hardware_concurrency());
    std::vector<std::thread> workers;
    for (unsigned w = 0; w < n; ++w) workers.emplace_back(work);
    // This thread reports and listens for the cancel: Progress reports on
    // one thread only.
    std::size_t reported = 0;
    {
        std::unique_lock lock(m);
        // The timed wait polls done so progress advances while workers run; with an empty tree the
        // loop never runs.
        while (reported < count && !stop) {
            cv.wait_for(lock, std::chrono::milliseconds(50));
            const std::size_t now = std::min(done.load(), count);
            if (progress) {
                progress->step(now - reported);
                if (progress->cancelled()) stop = true;
            }
            reported = now;
        }
    }
    // Workers test stop before each record, so after a cancel they finish at most their current
    // Page before the join returns.
    for (auto& t : workers) t.join();
    BookWordCount total;
    total.characters = characters;
    total.pages = pages;
    total.unreadable = unreadable;
    total.cancelled = stop;
    return total;
}

}  // namespace qz::search
