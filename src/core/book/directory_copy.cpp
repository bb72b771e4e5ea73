#include "book/directory_copy.h"

#include "common/byte_io.h"
#include "common/ids_and_times.h"
#include "format/attachment_entry.h"
#include "text/gbk_codec.h"

namespace qz::store {

namespace {

using format::kAttachmentEntryBytes;
using format::kAttachmentHeaderBytes;

Error unreadable(const tree::TreeNode& n, const char* item, const Error& why) {
    return makeError(why.code, std::string("目录“") + text::gbkToUtf8Lossy(n.name) + "”的" + item +
                                   "无法读取：" + why.message);
}

// Appends `bytes` to the session file `kind`; the 0-based offset they
// landed at.
Result<std::uint64_t> appendRaw(const OpenBook& book, SessionFileKind kind,
                                std::span<const std::uint8_t> bytes) {
    auto out = book.appender().begin(kind);
    if (!out) return out.error();
    auto at = out->write(bytes);
    if (!at) return at.error();
    out->commit();
    return *at;
}

}  // namespace

Result<CopiedDirectories> copyDirectories(const OpenBook& book, std::size_t first) {
    const auto& m = book.tree().main();
    if (first >= m.size()) return makeError(ErrorCode::Index, "no such Directory");
    CopiedDirectories out;
    const int rootDepth = m[first].depth;
    for (std::size_t i = first; i < m.subtreeEnd(first); ++i) {
        CopiedDirectory c;
        c.node = m[i];
        c.node.depth -= rootDepth;
        c.node.slot = -1;
        c.node.id = tree::newDirectoryId();
        const DirectoryRecord& r = m[i].record;
        auto read = [&](ByteVector& into, const char* item, ItemKind kind, std::uint8_t selector,
                        std::uint64_t position, std::uint64_t length) -> Status {
            auto bytes = book.readItemBytes(kind, selector, position, length);
            if (!bytes) return unreadable(c.node, item, bytes.error());
            into = std::move(*bytes);
            return Ok{};
        };
        if (r.flen() > 0 && r.ft() > 0)
            if (auto s = read(c.page, "正文", ItemKind::Page, r.pageSelector(), r.ft(),
                              r.pageItemBytes());
                !s)
                return s.error();
        if (r.lks() > 0 && r.linkLength() > 0)
            if (auto s =
                    read(c.link, "链接数据", ItemKind::Link, r.linkSelector(),
                         static_cast<std::uint64_t>(r.lks()), 4 + std::uint64_t{r.linkLength()});
                !s)
                return s.error();
        if (r.musicLength() > 0 && r.musicPosition() > 0)
            if (auto s = read(c.music, "音乐", ItemKind::Music, r.musicSelector(),
                              r.musicPosition(), r.musicLength());
                !s)
                return s.error();
        if (r.summaryLength() > 0 && r.summaryPosition() > 0)
            if (auto s = read(c.summary, "摘要", ItemKind::Summary, r.summarySelector(),
                              r.summaryPosition(), 4 + std::uint64_t{r.summaryLength()});
                !s)
                return s.error();
        if (r.attachmentCount() > 0) {
            const std::uint64_t count = r.attachmentCount();
            if (auto s =
                    read(c.attachmentEntries, "附件索引", ItemKind::AttachmentIndex,
                         r.attachmentSelector(), std::uint64_t{r.attachmentIndexPosition()} + 1,
                         count * kAttachmentEntryBytes);
                !s)
                return s.error();
            for (std::uint64_t a = 0; a < count; ++a) {
                std::span<const std::uint8_t> entry(
                    c.attachmentEntries.data() + a * kAttachmentEntryBytes, kAttachmentEntryBytes);
                const std::int32_t length = readLE<std::int32_t>(entry, 4);
                if (length < 0)
                    return unreadable(
                        c.node, "附件",
                        makeError(ErrorCode::Damaged, "an entry's length is negative"));
                ByteVector data;
                if (auto s = read(data, "附件", ItemKind::AttachmentData, r.attachmentSelector(),
                                  std::uint64_t{readLE<std::uint32_t>(entry, 0)} + 1,
                                  kAttachmentHeaderBytes + static_cast<std::uint64_t>(length));
                    !s)
                    return s.error();
                c.attachments.push_back(std::move(data));
            }
        }
        out.push_back(std::move(c));
    }
    return out;
}

Result<std::vector<tree::TreeNode>> storeCopied(OpenBook& book, const CopiedDirectories& copied) {
    std::uint64_t total = 0;
    for (const auto& c : copied) {
        total += c.page.size() + c.link.size() + c.music.size() + c.summary.size() +
                 c.attachmentEntries.size();
        for (const auto& a : c.attachments) total += a.size();
    }
    if (auto fits = book.checkSizeLimit(total); !fits) return fits.error();

    std::vector<tree::TreeNode> nodes;
    nodes.reserve(copied.size());
    for (const auto& c : copied) {
        tree::TreeNode n = c.node;
        DirectoryRecord& r = n.record;
        r.setDirectoryId(newGuid());
        r.setHidden(0);
        if (!c.page.empty()) {
            auto at = appendRaw(book, SessionFileKind::Pages, c.page);
            if (!at) return at.error();
            r.setFt(static_cast<std::uint32_t>(*at + 1));
            r.setPageSelector(1);
        }
        if (!c.link.empty()) {
            auto at = appendRaw(book, SessionFileKind::Links, c.link);
            if (!at) return at.error();
            r.setLks(static_cast<std::int32_t>(*at + 1));
            r.setLinkSelector(1);
        }
        if (!c.music.empty()) {
            auto at = appendRaw(book, SessionFileKind::Music, c.music);
            if (!at) return at.error();
            r.setMusicPosition(static_cast<std::uint32_t>(*at + 1));
            // The tens keep the word-wrap mark.
            r.setMusicSelectorByte(static_cast<std::uint8_t>(r.musicSelectorByte() / 10 * 10 + 1));
        }
        if (!c.summary.empty()) {
            auto at = appendRaw(book, SessionFileKind::Summaries, c.summary);
            if (!at) return at.error();
            r.setSummaryPosition(static_cast<std::uint32_t>(*at + 1));
            r.setSummarySelector(1);
        }
        if (!c.attachmentEntries.empty()) {
            ByteVector entries = c.attachmentEntries;
            for (std::size_t a = 0; a < c.attachments.size(); ++a) {
                auto at = appendRaw(book, SessionFileKind::Attachments, c.attachments[a]);
                if (!at) return at.error();
                std::span<std::uint8_t> entry(entries.data() + a * kAttachmentEntryBytes,
                                              kAttachmentEntryBytes);
                writeLE<std::uint32_t>(entry, 0, static_cast<std::uint32_t>(*at));
            }
            auto at = appendRaw(book, SessionFileKind::Attachments, entries);
            if (!at) return at.error();
            r.setAttachmentIndexPosition(static_cast<std::uint32_t>(*at));
            r.setAttachmentSelector(1);
        }
        nodes.push_back(std::move(n));
    }
    return nodes;
}

}  // namespace qz::store
