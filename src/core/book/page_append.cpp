// Pages appended to the session Page file: a file as it is, a record built
// elsewhere (an import compresses on several cores), a web page with its
// side folder. Each is a 32-bit zero, for stamped kinds a 30-byte time
// stamp block, the Page, and for large Pages a zero and the text part.
// The Directory record follows only once everything is written.
#include <chrono>
#include <cstdio>
#include <ctime>

#include "book/item_files.h"
#include "book/open_book.h"
#include "common/ids_and_times.h"
#include "format/area_source.h"
#include "format/content_kind.h"
#include "format/content_record_file.h"
#include "format/packed_folder.h"
#include "format/page_kinds.h"
#include "text/gbk_bytes.h"

namespace qz::store {

namespace fs = std::filesystem;

namespace {

constexpr const char* kAppendFailed = "保存数据出错32！";

// "hhnnsszzzyymmdd" of now, then zeros to 30 bytes.
std::vector<std::uint8_t> stampBlock() {
    using namespace std::chrono;
    const auto now = system_clock::now();
    const std::time_t t = system_clock::to_time_t(now);
    std::tm tm{};
    localtime_r(&t, &tm);
    const int ms =
        static_cast<int>(duration_cast<milliseconds>(now.time_since_epoch()).count() % 1000);
    char text[32];
    std::snprintf(text, sizeof text, "%02d%02d%02d%03d%02d%02d%02d", tm.tm_hour, tm.tm_min,
                  tm.tm_sec, ms, tm.tm_year % 100, tm.tm_mon + 1, tm.tm_mday);
    std::vector<std::uint8_t> block(30, 0);
    std::copy_n(text, 15, block.begin());
    return block;
}

std::span<const std::uint8_t> bytesOf(std::string_view s) {
    return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()};
}

// One Page appended: the leading zero (and stamp) are written by `begin`,
// the Page by the caller, the text part by `finish`. It holds the Page
// file's append transaction: anything failing cuts the file back.
class PageAppend {
  public:
    explicit PageAppend(const SessionAppender& appender) {
        auto t = appender.begin(SessionFileKind::Pages);
        if (t) out_ = std::move(*t);
        ok_ = static_cast<bool>(t);
    }
    bool opened() const { return ok_; }
    DataFile& file() { return out_.file(); }
    const fs::path& path() const { return out_.path(); }
    std::uint64_t at() const { return out_.start(); }

    bool begin(std::uint8_t kind) {
        std::vector<std::uint8_t> prefix(4, 0);
        if (kindHasStamp(kind)) {
            auto stamp = stampBlock();
            prefix.insert(prefix.end(), stamp.begin(), stamp.end());
        }
        return static_cast<bool>(out_.write(prefix));
    }
    // The text part behind the Page; its stored length (0: none).
    Result<std::uint32_t> textPart(std::string_view text) {
        if (text.empty()) return std::uint32_t{0};
        auto record = encodeSource(bytesOf(text));
        const std::uint8_t zero[4] = {};
        if (!out_.write(zero) || !out_.write(record))
            return makeError(ErrorCode::Append, kAppendFailed);
        return static_cast<std::uint32_t>(record.size());
    }
    Result<StoredPage> finish(std::uint8_t kind, std::uint64_t pageLength, std::string_view text) {
        auto part = textPart(text);
        if (!part) return part.error();
        StoredPage page;
        page.ft = static_cast<std::uint32_t>(at() + 1);
        page.htl = *part;
        page.flen = static_cast<std::uint32_t>(pageLength + (page.htl ? page.htl + 4 : 0));
        page.kind = kind;
        if (out_.end() > kMaxBookData) return makeError(ErrorCode::TooLarge, msg::kTooLarge);
        out_.commit();
        return page;
    }

  private:
    AppendTransaction out_;
    bool ok_ = false;
};

}  // namespace

Result<StoredPage> OpenBook::appendPageFile(const fs::path& file, std::optional<std::uint8_t> kind,
                                            std::string_view text) {
    std::error_code ec;
    if (!fs::is_regular_file(file, ec)) {
        // A FIFO or a device is no file to store (it would block or never end).
        if (fs::exists(file, ec))
            return makeError(ErrorCode::Unreadable, file.string() + " is not a regular file");
        return makeError(ErrorCode::Missing, "数据文件已被删除！");
    }
    // Refused before anything is written: stored media is as large as the
    // file, and a Book cannot hold more than its positions can address.
    const std::uint64_t sourceSize = fs::file_size(file, ec);
    if (ec) return makeError(ErrorCode::Io, "cannot read " + file.string());
    if (!withinSizeLimit(sourceSize)) return makeError(ErrorCode::TooLarge, msg::kTooLarge);
    const std::uint8_t k = kind.value_or(kindForFile(file).value_or(kind::kWeb));
    PageAppend out(appender_);
    if (!out.opened() || !out.begin(k)) return makeError(ErrorCode::Append, kAppendFailed);
    auto rec = Compressionfile1(file, out.path());
    if (!rec) return rec.error();
    // A source that vanished or shrank to nothing meanwhile is no Page.
    if (rec->storedLength == 0 && sourceSize > 0)
        return makeError(ErrorCode::Io, "cannot read " + file.string());
    auto page = out.finish(k, rec->storedLength, text);
    if (page && importForm(file.extension().string()) == ImportForm::PlainText)
        page->plainText = true;
    return page;
}

Result<StoredPage> OpenBook::appendPageRecord(std::uint8_t kind,
                                              std::span<const std::uint8_t> record,
                                              std::string_view text) {
    if (!withinSizeLimit(record.size() + text.size()))
        return makeError(ErrorCode::TooLarge, msg::kTooLarge);
    PageAppend out(appender_);
    if (!out.opened() || !out.begin(kind)) return makeError(ErrorCode::Append, kAppendFailed);
    if (!record.empty() && !out.file().writeAt(out.file().size(), record))
        return makeError(ErrorCode::Append, kAppendFailed);
    return out.finish(kind, record.size(), text);
}

Result<StoredPage> OpenBook::appendWebPage(const fs::path& page,
                                           const std::optional<fs::path>& sideFolder,
                                           std::string_view text) {
    if (!withinSizeLimit(0)) return makeError(ErrorCode::TooLarge, msg::kTooLarge);
    PageAppend out(appender_);
    if (!out.opened() || !out.begin(kind::kWeb)) return makeError(ErrorCode::Append, kAppendFailed);
    // The Page is the packed folder, its own leading zero included.
    auto length = writePackedFolder(out.file(), page, sideFolder);
    if (!length) return length.error();
    return out.finish(kind::kWeb, *length, text);
}

Status OpenBook::storeIndexText(std::size_t index, std::string_view text) {
    if (index >= tree_.main().size()) return makeError(ErrorCode::Index, "no such Directory");
    auto& r = tree_.main()[index].record;
    if (r.flen() == 0 || r.ft() == 0 || r.htl() != 0)
        return makeError(ErrorCode::State, "no Page without an index");
    auto where = locator().page(r);
    if (!where) return where.error();
    ItemFiles files(path_, file_.get());
    const std::uint64_t pageAt = where->offset + r.pageItemBytes() - r.flen();
    auto range = files.range({where->file, pageAt, r.flen()}, r.flen());
    if (!range) return range.error();
    if (!withinSizeLimit(r.flen() + text.size(), &r))
        return makeError(ErrorCode::TooLarge, msg::kTooLarge);
    PageAppend out(appender_);
    if (!out.opened() || !out.begin(r.istxt())) return makeError(ErrorCode::Append, kAppendFailed);
    // The Page's own record, copied as it is.
    AreaSource record;
    record.add(*range);
    std::uint64_t at = out.file().size();
    if (!writeArea(out.file(), at, record)) return makeError(ErrorCode::Append, kAppendFailed);
    auto page = out.finish(r.istxt(), r.flen(), text);
    if (!page) return page.error();
    // Everything is written: the record follows. Link data stays.
    r.setFt(page->ft);
    r.setFlen(page->flen);
    r.setHtl(page->htl);
    r.setPageSelector(1);
    if (r.isv() == 0) r.setIsv(1);
    if (r.isv() == 3) r.setIsv(4);
    state_.mark();
    return Ok{};
}

Status OpenBook::adoptPage(std::size_t index, const StoredPage& page) {
    if (index >= tree_.main().size()) return makeError(ErrorCode::Index, "no such Directory");
    auto& r = tree_.main()[index].record;
    r.setFt(page.ft);
    r.setFlen(page.flen);
    r.setHtl(page.htl);
    r.setPageSelector(1);
    r.setIstxt(page.kind);
    r.setFormatMark(71);
    r.setModified(timestamp());
    // A Page of its own drops the old Page's link data; a link keeps its target.
    if (r.linkType() == 0) {
        r.setLks(page.plainText ? -1 : 0);
        r.setLinkLength(0);
    }
    if (r.isv() == 0) r.setIsv(1);
    if (r.isv() == 3) r.setIsv(4);
    state_.mark();
    return Ok{};
}

Status OpenBook::storePageFile(std::size_t index, const fs::path& file) {
    if (index >= tree_.main().size()) return makeError(ErrorCode::Index, "no such Directory");
    // The Directory's own data file must take it too (very-large-file mode).
    std::error_code ec;
    const std::uint64_t size = fs::file_size(file, ec);
    if (!ec && !withinSizeLimit(size, &tree_.main()[index].record)) {
        tell(msg::kTooLarge);
        return shownError(ErrorCode::TooLarge, msg::kTooLarge);
    }
    auto page = appendPageFile(file);
    if (!page && page.error().code == ErrorCode::TooLarge) {
        tell(msg::kTooLarge);
        return shownError(ErrorCode::TooLarge, msg::kTooLarge);
    }
    if (!page) return page.error();
    return adoptPage(index, *page);
}

}  // namespace qz::store
