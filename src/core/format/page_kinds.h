// The table of Page kinds. A Directory record's kind byte says what its Page
// is (rich text, web page, picture, PDF, Office file, ...); everything the
// program does differently by kind is one row here: the surface that shows
// it and the work file it is written to first, the message standing in for
// it, its tree icon, how a search reads its text, which files an import
// turns into it, the extension it is written with, how its item is laid
// out. The parts of the program look their kind up here instead of
// switching on the byte, so a new kind is one row plus, where it needs one,
// its own view or reader.
//
// The table sits in the format layer so that every layer above it (tree
// icons, the display plan, the import, the search) sees the same rows; it
// names surfaces and readers by tags that each of those layers maps to its
// own code.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string_view>

namespace qz::store {

// The surface that shows a Page (pages/page_plan).
enum class PageSurface {
    Empty,      // no Page: a blank surface
    RichText,   // rich text, or plain text when the Directory says so (lks -1)
    PlainText,  // (a rich-text kind marked plain text; never a row's own)
    Web,        // web Pages, mht, wrappers, web addresses
    Picture,    // JPEG, GIF, icon, TIFF, BMP, PNG
    Pdf,
    Office,   // Word, Excel, PowerPoint (shown as PDF after conversion)
    Chm,      // a CHM file, its pages unpacked and shown by the web view
    Outside,  // a program of the desktop opens it
    Export,   // an archive: offered for saving, not shown
    Message,  // a text stands in for the Page (no player, newer version)
};

// The name in the work folder a stored Page is written to before it is
// shown. The prefix, the counter and the extension come from the row; the
// Directory gives its GUID and its absolute index, the session a clock.
enum class WorkName {
    None,           // read into memory, or not written at all
    Counted,        // prefix + counter + extension
    CountedFolder,  // prefix + counter: a folder, the page unpacked with its side files
    GuidCounted,    // prefix + GUID + counter + extension
    Guid,           // GUID + extension
    Numbered,       // prefix + index + extension
    NumberedClock,  // index + clock ("hhnnsszz") + extension
};

// The counter behind a work name (pages::TempNames).
enum class WorkCounter { None, Web, Document, Sheet, Slide, Wps, Visio };

// Whether a picture is left to the browser through the picture wrapper page.
enum class PictureWrapper {
    Never,
    Always,
    WhenAsked,  // when the Directory shows pictures as a web page or opens them apart
};

// How a search reads a Page's text (search/page_text maps each to its reader).
enum class TextReader {
    None,       // no text
    RichText,   // rich text; plain text in any encoding when marked so
    Mime,       // a single-file web page: the text of its HTML part
    Html,       // a web page's body text
    OldOffice,  // an old binary Office file: its XML when it is a zip, else a converter's text
    OfficeXml,  // Office Open XML
    Pdf,
};

// Which full-text index a Page of the kind may carry (search/full_text_index).
enum class IndexFamily { None, Web, Word };

// Whether a stored Page of kind `k` is a packed folder (a web page with
// its side files), unpacked into a folder rather than copied to one file.
bool storedAsPackedFolder(std::uint8_t k);

// What a page-turning Reader build (one shown as pages to turn) makes of a
// stored Page of the kind.
enum class TurningPage {
    Dropped,  // left out
    Kept,     // kept
    Picture,  // kept; counts as a page to turn when it holds a picture
    Text,     // kept with its link data; any rich text makes a Book one to turn
    Web,      // left out, its link data kept unless the build only browses;
              // counts as a page to turn when it links without a template
};

// How an import takes in a file whose extension is exactly one of a row's.
enum class ImportForm {
    AsIs,       // the file as it is
    WebPage,    // captured with the files it uses
    PlainText,  // text, stored in GBK where it can be (marked plain text)
    RichText,   // rich text, with a text part when it is large
};

// Tree icon numbers of the kinds (tree/icons).
namespace kind_icon {
inline constexpr std::uint8_t kSheet = 2;  // the default icon
inline constexpr std::uint8_t kExcel = 13;
inline constexpr std::uint8_t kWord = 14;
inline constexpr std::uint8_t kPowerPoint = 15;
inline constexpr std::uint8_t kPdf = 16;
inline constexpr std::uint8_t kChm = 17;
inline constexpr std::uint8_t kProgram = 18;
inline constexpr std::uint8_t kJpeg = 19;
inline constexpr std::uint8_t kGif = 20;
inline constexpr std::uint8_t kBmp = 21;
}  // namespace kind_icon

struct KindExtension {
    std::string_view text{};  // lower case, with its dot; empty: no extension
    ImportForm form = ImportForm::AsIs;
};

struct PageKind {
    std::uint8_t kind = 0;
    // The extension a file of this kind is written with.
    std::string_view extension{};
    // The extensions that make a file this kind, in the order they are tried.
    std::array<KindExtension, 2> imports{};
    // Showing it.
    PageSurface surface = PageSurface::Message;
    WorkName workName = WorkName::None;
    std::string_view workPrefix{};
    WorkCounter counter = WorkCounter::None;
    std::string_view message{};       // the text shown instead of the Page (UTF-8)
    std::string_view notInstalled{};  // the text when nothing here shows it (UTF-8)
    // The word in the title of the desktop program's window that shows it.
    const char* viewerTitleWord = nullptr;
    PictureWrapper wrapper = PictureWrapper::Never;
    std::uint8_t icon = kind_icon::kSheet;
    // Reading its text.
    TextReader reader = TextReader::None;
    IndexFamily index = IndexFamily::None;
    // Its item in the Book: a 30-byte stamp before the record; a packed
    // folder (the page and its side files) rather than one file.
    bool stamped = false;
    bool packedFolder = false;
    // In a page-turning Reader build.
    TurningPage turning = TurningPage::Dropped;
};

// Every kind this version knows, in the order an extension is matched (see
// kindForExtension): an extension before any that it is part of (".docx"
// before ".doc").
std::span<const PageKind> pageKinds();

// The row of kind `k`; nullptr for a kind this version does not know (made
// by a newer one).
const PageKind* pageKind(std::uint8_t k);

// Whether a stored Page of kind `k` is a packed folder (a web page with
// its side files), unpacked into a folder rather than copied to one file.
bool storedAsPackedFolder(std::uint8_t k);

// What a page-turning Reader build makes of a Page of kind `k` (left out
// for a kind this version does not know).
TurningPage turningPage(std::uint8_t k);

// How an import takes in a file of this extension (any case): the form of
// the row that lists it exactly, else as it is.
ImportForm importForm(std::string_view extension);

}  // namespace qz::store
