// A Book as users keep them: documentation web pages (each stored as a
// packed folder of the page and, on every other one, its picture) and
// text Pages of mixed Chinese and English prose, in chapters of 50
// Directories, to about a given size. A few thousand distinct Pages are
// packed once and then stored again and again: the Book's bytes, and the
// work of reading them, are those of a Book of that many small Pages.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "bench_support.h"
#include "format/book_writer.h"
#include "format/content_kind.h"
#include "format/content_record.h"
#include "format/data_file.h"
#include "format/packed_folder.h"
#include "text/gbk_codec.h"
#include "web_pages_fixture.h"

namespace qz::bench {

namespace webbook {

struct StoredItem {
    std::uint64_t offset = 0;  // in the pool file, at the leading zero
    std::uint64_t bytes = 0;   // the whole item: prefix and Page
    std::uint32_t flen = 0;    // the Page alone
    std::uint8_t kind = 0;
};

inline std::span<const std::uint8_t> bytesOf(const std::string& s) {
    return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()};
}

// Appends `distinct` Page items to `pool` as the session Page file holds
// them: a 32-bit zero (and a time stamp for stamped kinds), then the Page.
inline std::vector<StoredItem> packPages(store::DataFile& pool, const std::filesystem::path& tmp,
                                         int distinct) {
    std::vector<StoredItem> items;
    std::mt19937 rng(23);
    for (int j = 0; j < distinct; ++j) {
        StoredItem it;
        it.offset = pool.size();
        it.kind = j % 3 == 2 ? store::kind::kText : store::kind::kWeb;
        std::vector<std::uint8_t> prefix(4, 0);
        if (store::kindHasStamp(it.kind)) prefix.resize(34, '0');
        if (!pool.append(prefix)) return {};
        if (it.kind == store::kind::kText) {
            std::string text;
            while (text.size() < 12000) text += webpages::paragraph(rng) + "\r\n\r\n";
            const auto rec = store::encodeRecord(bytesOf(text::utf8ToGbkBestFit(text)));
            if (!pool.append(rec)) return {};
            it.flen = static_cast<std::uint32_t>(rec.size());
        } else {
            const bool pic = j % 2 == 0;
            const bool gbk = j % 5 == 4;
            const std::string name = "page" + std::to_string(j);
            std::string html =
                webpages::page(rng, j, distinct, 9000, false, gbk ? "gb2312" : "utf-8");
            if (pic) {
                const auto at = html.rfind("</body>");
                html.insert(at, "<p><img src=\"" + name + "_files/fig.png\" alt=\"图\"></p>\n");
                writeFile(tmp / (name + "_files") / "fig.png", webpages::picture(rng));
            }
            if (gbk) html = text::utf8ToGbkBestFit(html);
            writeFile(tmp / (name + ".htm"), html);
            std::optional<std::filesystem::path> side;
            if (pic) side = tmp / (name + "_files");
            auto length = store::writePackedFolder(pool, tmp / (name + ".htm"), side);
            if (!length) return {};
            it.flen = static_cast<std::uint32_t>(*length);
        }
        it.bytes = pool.size() - it.offset;
        items.push_back(it);
    }
    return items;
}

}  // namespace webbook

// Writes the Book to `path` (its pool of Pages beside it, kept: the Book
// was copied from it) with Pages of about `bytes` in all; returns the
// number of Directories.
inline std::size_t makeWebBook(const std::filesystem::path& path, std::uint64_t bytes,
                               int distinct = 3000) {
    namespace fs = std::filesystem;
    const fs::path tmp = path.parent_path() / (path.stem().string() + "-pages");
    auto pool = store::DataFile::open(path.parent_path() / (path.stem().string() + ".pool"),
                                      store::DataFile::Mode::ReadWrite);
    if (!pool) return 0;
    (void)pool->truncate(0);
    const auto items = webbook::packPages(*pool, tmp, distinct);
    std::error_code ec;
    fs::remove_all(tmp, ec);
    if (items.empty()) return 0;

    store::BookSections s;
    s.header = store::BookHeader::makeNew("qzdoc");
    s.settings.setBookmarkFileName("1.bj");
    std::uint64_t sum = 0;
    for (std::size_t i = 0; sum < bytes; ++i) {
        const webbook::StoredItem& it = items[i % items.size()];
        const bool chapter = i % 50 == 0;
        s.tree.push_back({chapter ? 0 : 1, text::utf8ToGbkBestFit(
                                               (chapter ? "第" + std::to_string(i / 50) + "章"
                                                        : "第" + std::to_string(i) + "节 文档") +
                                               (it.kind == store::kind::kWeb ? "网页" : "说明"))});
        store::DirectoryRecord r;
        r.setDirectoryId("{00000000-0000-0000-0000-" + std::to_string(100000000000 + i) + "}");
        r.setIstxt(it.kind);
        r.setFt(static_cast<std::uint32_t>(sum + 1));
        r.setFlen(it.flen);
        r.setIsv(1);
        s.records.push_back(r);
        s.pageArea.add(store::FileRange{&*pool, it.offset, it.bytes});
        sum += it.bytes;
    }
    auto out = store::DataFile::open(path, store::DataFile::Mode::ReadWrite);
    if (!out || !out->truncate(0) || !store::writeBook(*out, s)) return 0;
    return s.records.size();
}

// The web-page Book of about 1 GiB in the scratch folder, made once per
// run; QZ_BENCH_BOOK_MB sets another size for a quick run.
inline const std::filesystem::path& sizedWebBook() {
    static const std::filesystem::path path = [] {
        std::filesystem::path p = scratch() / "big.qzd";
        std::uint64_t mb = 1024;
        if (const char* env = std::getenv("QZ_BENCH_BOOK_MB")) mb = std::strtoull(env, nullptr, 10);
        if (!makeWebBook(p, mb << 20)) std::fprintf(stderr, "fixture failed\n");
        return p;
    }();
    return path;
}

}  // namespace qz::bench
