/*
 * Indexes one family of Pages (web or Word) in the main tree: it picks the Pages that have no
 * index yet, gets each one's search text through `pageSearchText`, and stores it with
 * `storeIndexText`. `clearIndexes` undoes this by cutting the stored index length (and 4 more
 * bytes) off each record. Both functions refuse to run in reading mode.
 */
#include "search/full_text_index.h"

#include "format/page_kinds.h"
#include "text/error_log.h"
#include "text/gbk_codec.h"

namespace qz::search {

namespace {

// Kinds that `pageKind` does not know map to None, so they are never indexed or cleared.
store::IndexFamily familyOf(std::uint8_t k) {
    const store::PageKind* row = store::pageKind(k);
    return row ? row->index : store::IndexFamily::None;
}
bool isWeb(std::uint8_t k) {
    return familyOf(k) == store::IndexFamily::Web;
}
bool isWord(std::uint8_t k) {
    return familyOf(k) == store::IndexFamily::Word;
}
// Failures to write the session's Page file: every further Page would
// fail alike.
bool writeFailure(ErrorCode c) {
    return c == ErrorCode::Write || c == ErrorCode::Append || c == ErrorCode::NoSpace;
}

}  // namespace

Result<IndexReport> buildIndexes(store::OpenBook& book, IndexKinds kinds,
                                 std::optional<std::size_t> under, const TextExtractors& extractors,
                                 Progress* progress, const std::filesystem::path& journal) {
    if (book.readingMode()) return makeError(ErrorCode::ReadingMode);
    auto& m = book.tree().main();
    std::size_t first = 0, end = m.size();
    // Only Word runs honour `under`. An out-of-range `under` falls back to the whole tree.
    if (kinds == IndexKinds::Word && under && *under < m.size()) {
        first = *under;
        end = m.subtreeEnd(*under);
    }
    std::vector<std::size_t> todo;
    for (std::size_t i = first; i < end; ++i) {
        const auto& r = m[i].record;
        // A nonzero `htl` means the Page already has an index. Linked Pages are skipped.
        if (r.htl() != 0 || r.linkType() != 0) continue;
        // Web Pages need more than 10 bytes; Word Pages need any bytes at all.
        if (kinds == IndexKinds::Web ? isWeb(r.istxt()) && r.flen() > 10
                                     : isWord(r.istxt()) && r.flen() > 0)
            todo.push_back(i);
    }
    IndexReport report;
    report.candidates = todo.size();
    const bool journaled = kinds == IndexKinds::Web && !journal.empty();
    if (journaled) {
        std::error_code ec;
        // The error_code overload is used, so a missing journal is not an error.
        std::filesystem::remove(journal, ec);
    }
    if (progress) progress->setRange(todo.size());
    for (std::size_t n = 0; n < todo.size(); ++n) {
        const std::size_t i = todo[n];
        if (progress && progress->cancelled()) return makeError(ErrorCode::Cancelled);
        if (progress) progress->setText(text::gbkToUtf8Lossy(m[i].name));
        // The journal's lines are laid out as the error log's.
        if (journaled && n > 0) text::appendErrorLog(journal, std::to_string(i) + ":" + m[i].name);
        auto text = pageSearchText(book, m[i].record, extractors);
        // Text that could not be read and text that is empty both count as empty.
        if (!text || text->empty()) {
            ++report.empty;
        } else if (auto stored = book.storeIndexText(i, *text); !stored) {
            // A write failure abandons the run and returns only the error; any other store error
            // is recorded and the run goes on.
            if (writeFailure(stored.error().code)) return stored.error();
            report.failed.push_back(i);
        } else {
            ++report.indexed;
        }
        if (progress) progress->step();
    }
    return report;
}

Result<std::size_t> clearIndexes(store::OpenBook& book) {
    if (book.readingMode()) return makeError(ErrorCode::ReadingMode);
    std::size_t changed = 0;
    auto& m = book.tree().main();
    for (std::size_t i = 0; i < m.size(); ++i) {
        auto& r = m[i].record;
        const std::uint8_t k = r.istxt();
        if (!(isWeb(k) || isWord(k)) || r.htl() == 0 || r.flen() <= 4) continue;
        // A record's length includes the index plus 4 bytes: flen 100 and htl 30 become flen 66
        // and htl 0.
        if (r.flen() < r.htl() + 4) continue;  // damaged lengths: left alone
        r.setFlen(r.flen() - r.htl() - 4);
        r.setHtl(0);
        ++changed;
    }
    // The Book's state is marked only when a record changed.
    if (changed) book.state() = store::savemarkzt(book.state());
    return changed;
}

}  // namespace qz::search
