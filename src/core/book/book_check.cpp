#include "book/book_check.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "book/item_verifier.h"
#include "book/open_book.h"

namespace qz::store {

namespace {

// Directories are handed out in runs: small Pages make a Directory cheap,
// one run per fetch keeps the threads off the shared counter, and the
// Pages of a run are read in one piece.
constexpr std::size_t kRun = 64;

// What the workers found, kept until the caller's thread hands it on in
// order. Runs finish out of order; `ready_` says which have.
class Findings {
  public:
    explicit Findings(std::size_t count) : messages_(count), ready_((count + kRun - 1) / kRun, 0) {}

    std::vector<std::string>& of(std::size_t index) { return messages_[index]; }
    void finished(std::size_t run) {
        {
            std::lock_guard lock(m_);
            ready_[run] = 1;
        }
        cv_.notify_one();
    }
    void awaitRun(std::size_t run) {
        std::unique_lock lock(m_);
        cv_.wait(lock, [&] { return ready_[run] != 0; });
    }
    std::size_t runs() const { return ready_.size(); }

  private:
    std::vector<std::vector<std::string>> messages_;
    std::vector<char> ready_;
    std::mutex m_;
    std::condition_variable cv_;
};

// Verifies Directories [begin, end) with `verifier`, their Pages read ahead.
template <typename Report>
std::size_t verifyRun(const OpenBook& book, ItemVerifier& verifier, std::size_t begin,
                      std::size_t end, Report&& report) {
    std::array<const DirectoryRecord*, kRun> records{};
    for (std::size_t i = begin; i < end; ++i) {
        const tree::TreeNode* n = book.tree().node(i);
        records[i - begin] = n ? &n->record : nullptr;
    }
    verifier.readAhead(std::span(records).first(end - begin));
    std::size_t bad = 0;
    for (std::size_t i = begin; i < end; ++i)
        if (const DirectoryRecord* r = records[i - begin])
            bad +=
                verifier.verify(*r, StoredItems{}, [&](std::string_view what) { report(i, what); });
    return bad;
}

}  // namespace

std::size_t checkDirectories(const OpenBook& book, unsigned threads, const CheckReport& report) {
    const std::size_t count = book.tree().absoluteCount();
    if (threads == 0) threads = std::max(1u, std::thread::hardware_concurrency());
    std::size_t bad = 0;
    const std::shared_ptr<const BookReader> reader = book.reader();
    if (threads == 1 || count <= kRun) {
        ItemVerifier verifier(*reader);
        for (std::size_t i = 0; i < count; i += kRun)
            bad += verifyRun(book, verifier, i, std::min(count, i + kRun), report);
        return bad;
    }
    Findings found(count);
    std::atomic<std::size_t> next{0};
    auto work = [&] {
        ItemVerifier verifier(*reader);
        for (;;) {
            const std::size_t run = next.fetch_add(1, std::memory_order_relaxed);
            if (run >= found.runs()) return;
            (void)verifyRun(
                book, verifier, run * kRun, std::min(count, (run + 1) * kRun),
                [&](std::size_t i, std::string_view what) { found.of(i).emplace_back(what); });
            found.finished(run);
        }
    };
    std::vector<std::jthread> pool;
    for (unsigned k = 0; k < threads; ++k) pool.emplace_back(work);
    for (std::size_t run = 0; run < found.runs(); ++run) {
        found.awaitRun(run);
        const std::size_t end = std::min(count, (run + 1) * kRun);
        for (std::size_t i = run * kRun; i < end; ++i) {
            for (const std::string& what : found.of(i)) report(i, what);
            bad += found.of(i).size();
            std::vector<std::string>().swap(found.of(i));
        }
    }
    return bad;
}

}  // namespace qz::store
