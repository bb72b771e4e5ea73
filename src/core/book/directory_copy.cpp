/*
 * Copies a main-tree Directory and its sub-tree within one Book in two steps. copyDirectories
 * reads each item of each Directory through the Book and appends its bytes to a fresh copy file.
 * It keeps only offsets and lengths, together with a node that has a new tree ID and a depth
 * relative to the copied root. storeCopied later reads those bytes back, appends them to the
 * session files and rewrites each record's positions and selectors to point at the new items,
 * giving the nodes to insert. The copy file must stay unchanged between the two calls, since only
 * offsets into it are kept.
 */
#include "book/directory_copy.h"

#include "common/byte_io.h"
#include "common/ids_and_times.h"
#include "format/area_source.h"
#include "format/attachment_entry.h"
#include "format/data_file.h"
#include "text/gbk_codec.h"

namespace qz::store {

namespace {

using format::kAttachmentEntryBytes;
using format::kAttachmentHeaderBytes;

// Keeps the read error's code and prefixes the Directory's name, converted from GBK, and the
// item's name.
Error unreadable(const tree::TreeNode& n, const char* item, const Error& why) {
    return makeError(why.code, std::string("目录“") + text::gbkToUtf8Lossy(n.name) + "”的" + item +
                                   "无法读取：" + why.message);
}

Error copyFileError(const std::filesystem::path& file) {
    return makeError(ErrorCode::Io, "复制目录出错：" + file.string());
}

}  // namespace

Result<CopiedDirectories> copyDirectories(const OpenBook& book, std::size_t first,
                                          const std::filesystem::path& file) {
    const auto& m = book.tree().main();
    if (first >= m.size()) return makeError(ErrorCode::Index, "no such Directory");
    std::error_code ec;
    // The file is removed first so that the first item starts a fresh file and nothing of an
    // earlier copy remains.
    std::filesystem::remove(file, ec);
    auto out = DataFile::open(file, DataFile::Mode::ReadWrite);
    if (!out) return copyFileError(file);
    CopiedDirectories copied{file, {}};
    // With the root at depth 3, the root becomes 0 and a child at depth 4 becomes 1.
    const int rootDepth = m[first].depth;
    for (std::size_t i = first; i < m.subtreeEnd(first); ++i) {
        CopiedDirectory c;
        c.node = m[i];
        c.node.depth -= rootDepth;
        // The record inside the node still holds the original's positions; storeCopied overwrites
        // those of every present item.
        c.node.slot = -1;
        c.node.id = tree::newDirectoryId();
        const DirectoryRecord& r = m[i].record;
        // One item at a time, from the Book into the copy file.
        auto read = [&](CopiedItem& into, const char* item, ItemKind kind, std::uint8_t selector,
                        std::uint64_t position, std::uint64_t length,
                        ByteVector* keep = nullptr) -> Status {
            // The record r goes with each read so that the Book reads the item for this Directory;
            // with keep set, the bytes are also handed back for parsing.
            auto bytes = book.readItemBytes(kind, selector, position, length, &r);
            if (!bytes) return unreadable(c.node, item, bytes.error());
            std::uint64_t at = 0;
            if (!out->append(*bytes, &at)) return copyFileError(file);
            into = {at, bytes->size()};
            if (keep) *keep = std::move(*bytes);
            return Ok{};
        };
        // An item is copied only when both its length and its position are nonzero, since a zero
        // position means the Directory has no such item.
        if (r.flen() > 0 && r.ft() > 0)
            if (auto s = read(c.page, "正文", ItemKind::Page, r.pageSelector(), r.ft(),
                              r.pageItemBytes());
                !s)
                return s.error();
        // Link data and summaries are read 4 bytes longer than their stored length: a linkLength
        // of 20 reads 24 bytes.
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
        // The index is kept in memory because each entry gives the place and length of one
        // attachment.
        if (r.attachmentCount() > 0) {
            const std::uint64_t count = r.attachmentCount();
            ByteVector entries;
            // The index position is stored 0-based, unlike the page's ft, so 1 is added for the
            // read of count entries.
            if (auto s =
                    read(c.attachmentEntries, "附件索引", ItemKind::AttachmentIndex,
                         r.attachmentSelector(), std::uint64_t{r.attachmentIndexPosition()} + 1,
                         count * kAttachmentEntryBytes, &entries);
                !s)
                return s.error();
            for (std::uint64_t a = 0; a < count; ++a) {
                std::span<const std::uint8_t> entry(entries.data() + a * kAttachmentEntryBytes,
                                                    kAttachmentEntryBytes);
                // Each entry holds the attachment's 0-based offset at byte 0 and its data length
                // at byte 4; a negative length is refused before it could be widened into a huge
                // unsigned read.
                const std::int32_t length = readLE<std::int32_t>(entry, 4);
                if (length < 0)
                    return unreadable(
                        c.node, "附件",
                        makeError(ErrorCode::Damaged, "an entry's length is negative"));
                CopiedItem data;
                // Each read takes the header together with the data.
                if (auto s = read(data, "附件", ItemKind::AttachmentData, r.attachmentSelector(),
                                  std::uint64_t{readLE<std::uint32_t>(entry, 0)} + 1,
                                  kAttachmentHeaderBytes + static_cast<std::uint64_t>(length));
                    !s)
                    return s.error();
                c.attachments.push_back(data);
            }
        }
        copied.directories.push_back(std::move(c));
    }
    return copied;
}

Result<std::vector<tree::TreeNode>> storeCopied(OpenBook& book, const CopiedDirectories& copied) {
    // The sum is checked against the Book's limit before anything is appended, so a paste that is
    // too large adds nothing.
    std::uint64_t total = 0;
    for (const auto& c : copied.directories) {
        total += c.page.length + c.link.length + c.music.length + c.summary.length +
                 c.attachmentEntries.length;
        for (const auto& a : c.attachments) total += a.length;
    }
    if (auto fits = book.checkSizeLimit(total); !fits) return fits.error();
    auto in = DataFile::open(copied.file, DataFile::Mode::Read);
    if (!in) return copyFileError(copied.file);

    auto load = [&](const CopiedItem& item) -> Result<ByteVector> {
        ByteVector bytes(static_cast<std::size_t>(item.length));
        if (!in->readAt(item.offset, bytes)) return copyFileError(copied.file);
        return bytes;
    };
    // Appends a copied item to the session file `kind`; the 0-based offset
    // it landed at.
    auto append = [&](SessionFileKind kind,
                      std::span<const std::uint8_t> bytes) -> Result<std::uint64_t> {
        // Each item gets its own begin, write and commit, so it is committed as soon as it is
        // written.
        auto out = book.appender().begin(kind);
        if (!out) return out.error();
        auto at = out->write(bytes);
        if (!at) return at.error();
        out->commit();
        return *at;
    };
    auto store = [&](SessionFileKind kind, const CopiedItem& item) -> Result<std::uint64_t> {
        auto bytes = load(item);
        if (!bytes) return bytes.error();
        return append(kind, *bytes);
    };

    std::vector<tree::TreeNode> nodes;
    nodes.reserve(copied.size());
    for (const auto& c : copied.directories) {
        tree::TreeNode n = c.node;
        DirectoryRecord& r = n.record;
        // The record gets a new GUID and loses its hidden mark; the tree ID was already renewed by
        // copyDirectories.
        r.setDirectoryId(newGuid());
        r.setHidden(0);
        if (c.page.present()) {
            auto at = store(SessionFileKind::Pages, c.page);
            if (!at) return at.error();
            // Session offsets are 0-based and ft is 1-based: an item written at offset 0 gets ft
            // 1. Each stored item's selector becomes 1.
            r.setFt(static_cast<std::uint32_t>(*at + 1));
            r.setPageSelector(1);
        }
        if (c.link.present()) {
            auto at = store(SessionFileKind::Links, c.link);
            if (!at) return at.error();
            r.setLks(static_cast<std::int32_t>(*at + 1));
            r.setLinkSelector(1);
        }
        if (c.music.present()) {
            auto at = store(SessionFileKind::Music, c.music);
            if (!at) return at.error();
            r.setMusicPosition(static_cast<std::uint32_t>(*at + 1));
            // The tens keep the word-wrap mark.
            r.setMusicSelectorByte(static_cast<std::uint8_t>(r.musicSelectorByte() / 10 * 10 + 1));
        }
        if (c.summary.present()) {
            auto at = store(SessionFileKind::Summaries, c.summary);
            if (!at) return at.error();
            r.setSummaryPosition(static_cast<std::uint32_t>(*at + 1));
            r.setSummarySelector(1);
        }
        if (c.attachmentEntries.present()) {
            auto entries = load(c.attachmentEntries);
            if (!entries) return entries.error();
            // Each attachment is stored first so that its new 0-based offset can be written into
            // its entry. The patched index goes last, and its offset is stored without the +1 that
            // page positions get.
            for (std::size_t a = 0; a < c.attachments.size(); ++a) {
                auto at = store(SessionFileKind::Attachments, c.attachments[a]);
                if (!at) return at.error();
                std::span<std::uint8_t> entry(entries->data() + a * kAttachmentEntryBytes,
                                              kAttachmentEntryBytes);
                writeLE<std::uint32_t>(entry, 0, static_cast<std::uint32_t>(*at));
            }
            auto at = append(SessionFileKind::Attachments, *entries);
            if (!at) return at.error();
            r.setAttachmentIndexPosition(static_cast<std::uint32_t>(*at));
            r.setAttachmentSelector(1);
        }
        nodes.push_back(std::move(n));
    }
    return nodes;
}

}  // namespace qz::store
