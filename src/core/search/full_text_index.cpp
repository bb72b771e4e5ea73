#include "search/full_text_index.h"

#include "format/page_kinds.h"
#include "text/gbk_codec.h"

namespace qz::search {

namespace {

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

}  // namespace

Result<IndexReport> buildIndexes(store::OpenBook& book, IndexKinds kinds,
                                 std::optional<std::size_t> under, const TextExtractors& extractors,
                                 Progress* progress) {
    if (book.readingMode()) return makeError(ErrorCode::ReadingMode);
    auto& m = book.tree().main();
    std::size_t first = 0, end = m.size();
    if (kinds == IndexKinds::Word && under && *under < m.size()) {
        first = *under;
        end = m.subtreeEnd(*under);
    }
    std::vector<std::size_t> todo;
    for (std::size_t i = first; i < end; ++i) {
        const auto& r = m[i].record;
        if (r.htl() != 0 || r.linkType() != 0) continue;
        if (kinds == IndexKinds::Web ? isWeb(r.istxt()) && r.flen() > 10
                                     : isWord(r.istxt()) && r.flen() > 0)
            todo.push_back(i);
    }
    IndexReport report;
    report.candidates = todo.size();
    if (progress) progress->setRange(todo.size());
    for (std::size_t i : todo) {
        if (progress && progress->cancelled()) return makeError(ErrorCode::Cancelled);
        if (progress) progress->setText(text::gbkToUtf8Lossy(m[i].name));
        auto text = pageSearchText(book, m[i].record, extractors);
        if (!text || text->empty()) {
            ++report.empty;
        } else if (auto stored = book.storeIndexText(i, *text); !stored) {
            return stored.error();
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
        if (r.flen() < r.htl() + 4) continue;  // damaged lengths: left alone
        r.setFlen(r.flen() - r.htl() - 4);
        r.setHtl(0);
        ++changed;
    }
    if (changed) book.state() = store::savemarkzt(book.state());
    return changed;
}

}  // namespace qz::search
