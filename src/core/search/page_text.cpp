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

std::span<const std::uint8_t> bytesOf(std::string_view s) {
    return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()};
}

// How a search reads a kind's text; None for kinds without text and for
// kinds this version does not know.
store::TextReader readerOf(std::uint8_t k) {
    const store::PageKind* row = store::pageKind(k);
    return row ? row->reader : store::TextReader::None;
}

// The text in an Office Open XML zip, as GBK.
std::string officeXmlAsGbk(std::string_view bytes) {
    auto t = officeXmlText(bytesOf(bytes));
    return t ? text::utf8ToGbkBestFit(*t) : std::string();
}

// Plain text in whatever encoding its file had, as GBK.
std::string plainTextAsGbk(std::string_view bytes) {
    switch (pages::detectEncoding(bytes)) {
        case pages::TextEncoding::Gbk:
            return std::string(bytes);
        default:
            return text::utf8ToGbkBestFit(pages::textToUtf8(bytes));
    }
}

// The text of a file's bytes, by its kind's reader.
std::string textOf(std::uint8_t k, bool plainText, const std::string& bytes,
                   const TextExtractors& ex) {
    using R = store::TextReader;
    switch (readerOf(k)) {
        case R::RichText:
            return plainText ? plainTextAsGbk(bytes) : pages::rtf::pagePlainText(bytes, false);
        case R::Mime: {
            auto html = mhtHtml(bytes);
            return html ? pages::htmltostr(*html) : std::string();
        }
        case R::Html:
            return pages::htmltostr(bytes);
        case R::OfficeXml:
            // Office Open XML is a zip ("PK"), whatever the name says.
            return bytes.rfind("PK", 0) == 0 ? officeXmlAsGbk(bytes) : std::string();
        case R::OldOffice: {
            if (bytes.rfind("PK", 0) == 0) return officeXmlAsGbk(bytes);
            if (!ex.officeText || ex.scratch.empty()) return {};
            std::error_code ec;
            fs::create_directories(ex.scratch, ec);
            const fs::path file =
                ex.scratch / (std::string("search-page") + std::string(store::extensionForKind(k)));
            if (!text::writeFileAtomically(file, bytes)) return {};
            auto t = ex.officeText(file);
            fs::remove(file, ec);
            return t ? text::utf8ToGbkBestFit(*t) : std::string();
        }
        case R::Pdf: {
            auto t = pdfText(bytesOf(bytes));
            return t ? text::utf8ToGbkBestFit(*t) : std::string();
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
    if (r.htl() > 0 && r.flen() > 0) return true;
    if (r.linkType() == 1) return kindHasText(r.istxt());
    if (r.linkType() != 0) return false;
    return r.flen() > 0 && r.ft() > 0 && kindHasText(r.istxt());
}

Result<std::string> pageSearchText(const store::OpenBook& book, const store::DirectoryRecord& r,
                                   const TextExtractors& ex) {
    if (!hasSearchText(r)) return std::string();
    // The stored index text stands for the Page.
    if (r.htl() > 0 && r.linkType() == 0) return book.readTextPart(r);
    const std::uint8_t k = r.istxt();
    if (r.linkType() == 1) {
        auto target = book.readLinkText(r);
        if (!target || target->empty()) return std::string();
        fs::path file = text::gbkToPath(*target);
        if (file.is_relative()) file = book.path().parent_path() / file;
        std::error_code ec;
        if (!fs::is_regular_file(file, ec) || fs::file_size(file, ec) > kLargestReadPage)
            return std::string();
        auto bytes = text::readWholeFile(file, kLargestReadPage);
        if (!bytes) return std::string();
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
            if (bytes.size() + piece.size() > kLargestReadPage) return false;
            bytes.append(reinterpret_cast<const char*>(piece.data()), piece.size());
            return true;
        });
        if (!copied) return copied.error();
    }
    return textOf(k, r.lks() == -1, bytes, ex);
}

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
    auto looked = book.copyPage(r, [&](std::span<const std::uint8_t> p) {
        detector.feed(view(p));
        return !detector.decided();
    });
    if (!looked && !detector.decided()) return looked.error();
    bool stopped = false;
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
            const std::size_t last = piece.size() - 1;
            if (!piece.empty() && text::charStartAtOrBefore(piece, last) == last &&
                text::isLeadByte(piece.back())) {
                carry.assign(1, piece.back());
                piece.remove_suffix(1);
            }
            return give(piece);
        });
        if (!stopped) give(carry);
    } else {
        pages::Utf8Decoder decoder(detector.result());
        auto convert = [&](std::string utf8, bool last) {
            carry += utf8;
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
    if (!read && !stopped) return read.error();
    return Ok{};
}

}  // namespace qz::search
