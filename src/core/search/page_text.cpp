/*
 * Produces a Page's text for searching from a Directory record: the stored index text, a linked
 * file on disk, a packed folder's main page, or the Page's copied bytes. That text is passed to
 * the reader registered for the record's kind: rich text or plain text, MIME, HTML, Office Open
 * XML, older Office through an external extractor, or PDF. Each result is a PageText holding
 * either GBK or valid UTF-8, with a flag saying which, and gbkOf turns either into GBK.
 * streamPlainTextPage instead copies a plain-text Page twice: first until its encoding is decided,
 * then to pass it to a sink as GBK pieces. Every read is capped at kLargestReadPage (512 MiB).
 */
#include "search/page_text.h"

#include "format/content_kind.h"
#include "format/page_kinds.h"
#include "pages/html_text.h"
#include "pages/rtf/rtf_text.h"
#include "pages/text_encoding.h"
#include "text/atomic_file.h"
#include "text/gbk_bytes.h"
#include "text/gbk_codec.h"

namespace qz::search {

namespace fs = std::filesystem;

namespace {

// Pages larger than this are not read whole for their text.
constexpr std::uint64_t kLargestReadPage = 512u << 20;

// A view of the same bytes with no copy, so `s` must outlive it.
std::span<const std::uint8_t> bytesOf(std::string_view s) {
    return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()};
}

// How a search reads a kind's text; None for kinds without text and for
// kinds this version does not know.
store::TextReader readerOf(std::uint8_t k) {
    // A kind missing from the table gets no reader rather than an error.
    const store::PageKind* row = store::pageKind(k);
    return row ? row->reader : store::TextReader::None;
}

// UTF-8 text kept as it is when it is valid, else in GBK.
PageText fromUtf8(std::string utf8) {
    // Invalid UTF-8 is best-fit converted to GBK and flagged as not UTF-8.
    if (pages::isValidUtf8(utf8)) return {std::move(utf8), true};
    return {text::utf8ToGbkBestFit(utf8), false};
}

// The text in an Office Open XML zip.
PageText officeXmlAsRead(std::string_view bytes) {
    auto t = officeXmlText(bytesOf(bytes));
    return t ? fromUtf8(std::move(*t)) : PageText{};
}

// Plain text in whatever encoding its file had.
PageText plainTextAsRead(std::string_view bytes) {
    // GBK text stays raw; any other detected encoding goes through UTF-8.
    switch (pages::detectEncoding(bytes)) {
        case pages::TextEncoding::Gbk:
            return {std::string(bytes), false};
        default:
            return fromUtf8(pages::textToUtf8(bytes));
    }
}

PageText fromHtml(std::string_view html) {
    auto body = pages::htmlBodyText(html);
    return {std::move(body.text), body.utf8};
}

// The text of a file's bytes, by its kind's reader.
PageText textOf(std::uint8_t k, bool plainText, const std::string& bytes,
                const TextExtractors& ex) {
    using R = store::TextReader;
    switch (readerOf(k)) {
        case R::RichText:
            // A rich-text kind whose record marks it as plain text is read as plain text;
            // otherwise its RTF is reduced to plain text, flagged as not UTF-8.
            return plainText ? plainTextAsRead(bytes)
                             : PageText{pages::rtf::pagePlainText(bytes, false), false};
        case R::Mime: {
            auto html = mhtHtml(bytes);
            return html ? fromHtml(*html) : PageText{};
        }
        case R::Html:
            return fromHtml(bytes);
        case R::OfficeXml:
            // Office Open XML is a zip ("PK"), whatever the name says.
            return bytes.rfind("PK", 0) == 0 ? officeXmlAsRead(bytes) : PageText{};
        // A zip is read directly. Anything else needs the external extractor and a scratch folder:
        // the bytes are written to a file named after the kind's extension, extracted, and the
        // file is removed. A failed write gives empty text.
        case R::OldOffice: {
            if (bytes.rfind("PK", 0) == 0) return officeXmlAsRead(bytes);
            if (!ex.officeText || ex.scratch.empty()) return {};
            std::error_code ec;
            fs::create_directories(ex.scratch, ec);
            const fs::path file =
                ex.scratch / (std::string("search-page") + std::string(store::extensionForKind(k)));
            if (!text::writeFileAtomically(file, bytes)) return {};
            auto t = ex.officeText(file);
            fs::remove(file, ec);
            return t ? fromUtf8(std::move(*t)) : PageText{};
        }
        case R::Pdf: {
            auto t = pdfText(bytesOf(bytes));
            return t ? fromUtf8(std::move(*t)) : PageText{};
        }
        case R::None:
            break;
    }
    return {};
}

bool kindHasText(std::uint8_t k) {
    return readerOf(k) != store::TextReader::None;
}

}  // namespace

bool hasSearchText(const store::DirectoryRecord& r) {
    // Stored index text is enough for any link type. Link type 1 needs a kind with a reader, other
    // non-zero link types have none, and link type 0 also needs flen and ft above zero.
    if (r.htl() > 0 && r.flen() > 0) return true;
    if (r.linkType() == 1) return kindHasText(r.istxt());
    if (r.linkType() != 0) return false;
    return r.flen() > 0 && r.ft() > 0 && kindHasText(r.istxt());
}

std::string gbkOf(PageText page) {
    return page.utf8 ? text::utf8ToGbkBestFit(page.text) : std::move(page.text);
}

Result<std::string> pageSearchText(const store::OpenBook& book, const store::DirectoryRecord& r,
                                   const TextExtractors& ex) {
    auto page = pageSearchTextAsRead(book, r, ex);
    if (!page) return page.error();
    return gbkOf(std::move(*page));
}

Result<PageText> pageSearchTextAsRead(const store::OpenBook& book, const store::DirectoryRecord& r,
                                      const TextExtractors& ex) {
    if (!hasSearchText(r)) return PageText{};
    // The stored index text stands for the Page.
    if (r.htl() > 0 && r.linkType() == 0) {
        auto t = book.readTextPart(r);
        if (!t) return t.error();
        return PageText{std::move(*t), false};
    }
    const std::uint8_t k = r.istxt();
    if (r.linkType() == 1) {
        auto target = book.readLinkText(r);
        if (!target || target->empty()) return PageText{};
        // The link target is stored as GBK and converted to a path. A relative path is taken from
        // the Book file's folder.
        fs::path file = text::gbkToPath(*target);
        if (file.is_relative()) file = book.path().parent_path() / file;
        std::error_code ec;
        // If the size cannot be read, file_size returns the largest value, which exceeds the cap,
        // so the Page yields empty text rather than an error.
        if (!fs::is_regular_file(file, ec) || fs::file_size(file, ec) > kLargestReadPage)
            return PageText{};
        auto bytes = text::readWholeFile(file, kLargestReadPage);
        if (!bytes) return PageText{};
        const bool plain =
            store::importForm(file.extension().string()) == store::ImportForm::PlainText;
        return textOf(k, plain, *bytes, ex);
    }
    std::string bytes;
    if (store::storedAsPackedFolder(k)) {
        auto page = book.readWebMainPage(r);
        if (!page) return page.error();
        bytes = std::move(*page);
    } else {
        auto copied = book.copyPage(r, [&](std::span<const std::uint8_t> piece) {
            // A piece that would take the total past kLargestReadPage is refused, which ends the
            // copy.
            if (bytes.size() + piece.size() > kLargestReadPage) return false;
            bytes.append(reinterpret_cast<const char*>(piece.data()), piece.size());
            return true;
        });
        if (!copied) return copied.error();
    }
    return textOf(k, r.lks() == -1, bytes, ex);
}

// These are the conditions under which streamPlainTextPage applies: an unlinked Page without index
// text, of a rich-text kind that is marked plain.
bool hasPlainTextPage(const store::DirectoryRecord& r) {
    return r.linkType() == 0 && r.htl() == 0 &&
           readerOf(r.istxt()) == store::TextReader::RichText && r.lks() == -1 && r.flen() > 0 &&
           r.ft() > 0;
}

Status streamPlainTextPage(const store::OpenBook& book, const store::DirectoryRecord& r,
                           const std::function<bool(std::string_view)>& sink) {
    auto view = [](std::span<const std::uint8_t> p) {
        return std::string_view(reinterpret_cast<const char*>(p.data()), p.size());
    };
    // The encoding, as detectEncoding on the whole: reading stops once the
    // rest cannot change it (at the first byte that is no UTF-8).
    pages::EncodingDetector detector;
    // Returning false stops the copy once the detector has decided. Such a stopped copy may report
    // failure, so its error counts only while the encoding is still undecided.
    auto looked = book.copyPage(r, [&](std::span<const std::uint8_t> p) {
        detector.feed(view(p));
        return !detector.decided();
    });
    if (!looked && !detector.decided()) return looked.error();
    bool stopped = false;
    // Once the sink declines, `stopped` stays true and every later piece is refused, which makes
    // copyPage stop.
    auto give = [&](std::string_view gbk) {
        if (!stopped && !gbk.empty() && !sink(gbk)) stopped = true;
        return !stopped;
    };
    std::string carry;
    Result<std::uint64_t> read = std::uint64_t{0};
    if (detector.result() == pages::TextEncoding::Gbk) {
        // GBK as stored; a lead byte at a piece's end waits for its pair.
        read = book.copyPage(r, [&](std::span<const std::uint8_t> p) {
            std::string_view piece = view(p);
            if (piece.empty()) return true;
            if (!carry.empty()) {  // the lead byte of the last piece, and its pair
                carry.push_back(piece.front());
                if (!give(carry)) return false;
                carry.clear();
                piece.remove_prefix(1);
            }
            // `last` is only used after the empty check. The boundary test keeps a trail byte that
            // merely falls in the lead-byte range from being held back. For a piece ending in a
            // lead byte B0 whose trail A1 begins the next piece, "\xB0\xA1" is passed on alone,
            // then the rest of that piece.
            const std::size_t last = piece.size() - 1;
            if (!piece.empty() && text::charStartAtOrBefore(piece, last) == last &&
                text::isLeadByte(piece.back())) {
                carry.assign(1, piece.back());
                piece.remove_suffix(1);
            }
            return give(piece);
        });
        // A lead byte left at the text's end is passed on alone.
        if (!stopped) give(carry);
    } else {
        pages::Utf8Decoder decoder(detector.result());
        auto convert = [&](std::string utf8, bool last) {
            carry += utf8;
            // Only the complete UTF-8 prefix is converted; a character split across pieces waits
            // in `carry`. The final call flushes everything.
            const std::size_t cut = last ? carry.size() : pages::completeUtf8Length(carry);
            const bool more = give(text::utf8ToGbkBestFit(std::string_view(carry).substr(0, cut)));
            carry.erase(0, cut);
            return more;
        };
        read = book.copyPage(r, [&](std::span<const std::uint8_t> p) {
            return convert(decoder.feed(view(p)), false);
        });
        if (!stopped) convert(decoder.finish(), true);
    }
    // A failed copy is an error only when the sink did not stop it.
    if (!read && !stopped) return read.error();
    return Ok{};
}

}  // namespace qz::search
