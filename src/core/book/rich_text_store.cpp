// Storing what the editor changed: a rich-text Page into the session Page
// file, the Book's Annotations.
#include <cstring>

#include "book/open_book.h"
#include "book/session_append.h"
#include "common/ids_and_times.h"
#include "format/content_record.h"
#include "format/content_record_file.h"
#include "text/atomic_file.h"
#include "text/gbk_bytes.h"

namespace qz::store {

namespace fs = std::filesystem;

namespace {

constexpr const char* kLargePage =
    "该目录文档超过2M，处理过程可能会花较多时间及使软件不稳定，如果文档中有图片，"
    "请点转换成网页格式，再粘贴或点右键插入图片\"!";

std::span<const std::uint8_t> bytesOf(std::string_view s) {
    return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()};
}

}  // namespace

Result<bool> OpenBook::storeRichTextPage(std::size_t index, const RichTextPage& page) {
    if (index >= tree_.main().size()) return makeError(ErrorCode::Index, "no such Directory");
    auto& r = tree_.main()[index].record;
    // A link to an outside file or an address keeps its target.
    if (r.linkType() == 1 || r.linkType() == 2) return false;
    if (auto limit = checkSizeLimit(page.content.size(), &r); !limit) return limit.error();
    if (page.content.size() > kLargeRichText) tell(kLargePage);
    // Read before anything is written: the Page's links stay with it.
    std::string linkData;
    if (page.linkData)
        linkData = *page.linkData;
    else if (auto kept = readPageLinkData(index))
        linkData = std::move(*kept);

    // The Page file, then the link file: the order every append over
    // both files takes them in.
    auto data = appender_.begin(SessionFileKind::Pages);
    if (!data) return makeError(ErrorCode::Append, "保存数据出错12！");
    const std::uint64_t at = data->start();
    const fs::path scratch = session_.folder() / (page.plainText ? "rtf.txt" : "rtf.tmp");
    const fs::path textFile = session_.folder() / "ftxt.txt";
    // Each item: a 32-bit zero, then its Content record (none for an empty
    // editor: the Page becomes an empty record).
    auto appendItem = [&](const fs::path& file, std::string_view bytes) -> Result<std::uint64_t> {
        const std::uint8_t zero[4] = {};
        if (!data->write(zero)) return makeError(ErrorCode::Append, "保存数据出错13！");
        if (bytes.empty()) return std::uint64_t{0};
        if (!text::writeFileAtomically(file, bytes))
            return makeError(ErrorCode::Write, "保存数据出错14！");
        auto rec = Compressionfile1(file, data->path());
        std::error_code ignored;
        fs::remove(file, ignored);
        if (!rec) return rec.error();
        return rec->storedLength;
    };
    auto content = appendItem(scratch, page.content);
    if (!content) return content.error();
    std::uint64_t flen = *content;
    std::uint32_t htl = 0;
    // The text for searching, so that a large Page need not be decoded.
    if (flen >= kTextPartFrom && !page.plainText && !page.text.empty()) {
        auto part = appendItem(textFile, page.text);
        if (!part) return part.error();
        htl = static_cast<std::uint32_t>(*part);
        if (htl >= 1) flen += htl + 4;
    }
    if (data->end() - at > kMaxBookData) return makeError(ErrorCode::TooLarge, msg::kTooLarge);
    // Link data goes only with formatted text that has any.
    const bool keepLinks = !page.plainText && !linkData.empty() && !text::trim(page.text).empty();
    tree::StoredItem links;
    AppendTransaction linkFile;
    if (keepLinks) {
        auto t = appender_.begin(SessionFileKind::Links);
        if (!t) return t.error();
        linkFile = std::move(*t);
        std::vector<std::uint8_t> item(4, 0);
        const auto rec = encodeRecord(bytesOf(linkData));
        item.insert(item.end(), rec.begin(), rec.end());
        auto itemAt = linkFile.write(item);
        if (!itemAt) return itemAt.error();
        links = {static_cast<std::uint32_t>(*itemAt + 1), static_cast<std::uint32_t>(rec.size())};
    }
    data->commit();
    linkFile.commit();

    // Everything is written: the record follows.
    r.setFt(static_cast<std::uint32_t>(at + 1));
    r.setFlen(static_cast<std::uint32_t>(flen));
    r.setHtl(htl);
    r.setFormatMark(71);
    r.setIstxt(0);
    r.setPageSelector(1);
    r.setModified(timestamp());
    if (r.isv() == 0) r.setIsv(1);
    if (r.isv() == 3) r.setIsv(4);
    r.setLks(page.plainText ? -1 : 0);
    if (keepLinks) {
        r.setLks(static_cast<std::int32_t>(links.position));
        r.setLinkLength(links.length);
        r.setLinkSelector(1);
    } else {
        r.setLinkLength(0);
    }
    state_.mark();
    tree_.dataChanged(index);  // its kind may have changed: the row follows
    return true;
}

Status OpenBook::setWordWrap(std::size_t index, bool on) {
    if (readingMode()) return makeError(ErrorCode::ReadingMode);
    tree::TreeNode* n = tree_.node(index);
    if (!n) return makeError(ErrorCode::Index, "no such Directory");
    const std::uint8_t b = n->record.musicSelectorByte();
    if (!on && b <= 9) n->record.setMusicSelectorByte(static_cast<std::uint8_t>(b + 10));
    if (on && b >= 10) n->record.setMusicSelectorByte(static_cast<std::uint8_t>(b - 10));
    state_.mark();
    const auto part = index < tree_.main().size() ? tree::TreePart::Main : tree::TreePart::Hidden;
    tree_.change({.kind = tree::TreeChange::Kind::DataChanged, .part = part, .node = n->id}, [] {});
    return Ok{};
}

std::string OpenBook::annotations() const {
    if (annotationRecord_.empty()) return {};
    auto text = decodeAny(annotationRecord_);
    return text ? std::string(text->begin(), text->end()) : std::string();
}

void OpenBook::setAnnotations(std::string_view gbk) {
    annotationRecord_ = gbk.empty() ? std::vector<std::uint8_t>{} : encodeSource(bytesOf(gbk));
    state_.mark();
}

}  // namespace qz::store
