// The text a search reads from a Directory's Page, whatever its kind: the
// stored index text when the Page has one; rich and plain text; web pages
// and single-file web pages by their body text; Word, Excel and PowerPoint
// files by the text in their XML (old binary ones through a converter the
// front end gives); PDF through Poppler. Always GBK, characters GBK lacks
// in their nearest form ("第 1 章" keeps its spaces), so that matching
// works on one encoding.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "book/open_book.h"

namespace qz::search {

struct TextExtractors {
    // Old binary Office documents (.doc, .xls, .ppt) as UTF-8 text, e.g.
    // by LibreOffice; none: they have no text.
    std::function<std::optional<std::string>(const std::filesystem::path& file)> officeText{};
    // A folder for the files such a converter reads.
    std::filesystem::path scratch{};
};

// Whether a search reads anything from this record's Page.
bool hasSearchText(const store::DirectoryRecord& r);

// The searchable text of a Page (GBK); empty when it has none.
Result<std::string> pageSearchText(const store::OpenBook& book, const store::DirectoryRecord& r,
                                   const TextExtractors& extractors = {});

// The same text as read, before any conversion: UTF-8 where the Page gave
// valid UTF-8 (web pages, text files, Office and PDF text), else GBK. A
// search matches it as it is (converting a Page costs more than finding a
// few bytes in it); pageSearchText is this text in GBK.
struct PageText {
    std::string text;
    bool utf8 = false;
};
Result<PageText> pageSearchTextAsRead(const store::OpenBook& book, const store::DirectoryRecord& r,
                                      const TextExtractors& extractors = {});
// The text in GBK, as pageSearchText gives it.
std::string gbkOf(PageText page);

// A stored plain-text Page, whose text a search can take in pieces rather
// than whole.
bool hasPlainTextPage(const store::DirectoryRecord& r);
// Its searchable text (GBK, as pageSearchText gives it) handed to `sink` in
// pieces that end on character boundaries: the Page is read twice in
// pieces (its encoding, then its text), never whole. `sink` returning false
// stops the reading, which is no failure.
Status streamPlainTextPage(const store::OpenBook& book, const store::DirectoryRecord& r,
                           const std::function<bool(std::string_view)>& sink);

// The pieces, for the kinds that need them (UTF-8 or GBK as said).
// A single-file web page (MIME): its HTML part (bytes as sent).
std::optional<std::string> mhtHtml(std::string_view mht);
// Text in the XML of a .docx, .xlsx or .pptx file (UTF-8), from the first
// `mostXml` bytes of XML its text parts inflate to (in their order; the
// rest is not read: a small file may inflate to gigabytes).
inline constexpr std::size_t kMostOfficeXml = 256u << 20;
std::optional<std::string> officeXmlText(std::span<const std::uint8_t> zip,
                                         std::size_t mostXml = kMostOfficeXml);
// Text of a PDF (UTF-8); nullopt when it cannot be read (or is locked).
std::optional<std::string> pdfText(std::span<const std::uint8_t> pdf);

}  // namespace qz::search
