/*
 * Holds the single table of Page kinds as a constexpr array and answers lookups on it, by kind
 * byte and by import extension. Lookup by kind byte goes through a 256-entry row index built at
 * compile time; lookup by extension is a linear scan in table order. The row index, and a
 * static_assert that every row got its own slot, are both computed from kKinds, so adding a row
 * needs no other change here, while two rows with the same kind byte stop the build. pageKind is
 * the one path from a byte to a row; storedAsPackedFolder and turningPage both go through it and
 * fall back to false or Dropped for bytes without a row.
 */
#include "format/page_kinds.h"

#include <string>

#include "text/gbk_bytes.h"

namespace qz::store {
namespace {

using enum PageSurface;
using enum WorkName;
using W = WorkCounter;
using R = TextReader;
using F = ImportForm;
namespace icon = kind_icon;

// The notInstalled texts of the rows below, referenced by constant. Several rows share one: kNoCad
// serves kinds 20, 21 and 22, and kNoSlides serves kinds 7 and 25.
constexpr std::string_view kNoWord = "本机未安装Word软件,不能显示Word文档!";
// Used only by the .docx row (kind 42); kNoWord goes with the older .doc row (kind 2).
constexpr std::string_view kNoWordX =
    "本机未安装Word 2007及以上版本阅读器软件,不能显示该格式Word(docx)文档!";
// kNoExcel goes with the .xls row (kind 3), kNoExcelX with the .xlsx row (kind 43).
constexpr std::string_view kNoExcel = "本机未安装Excel软件,不能显示Excel文档!";
constexpr std::string_view kNoExcelX =
    "本机未安装Excel 2007以上版本阅读软件,不能显示Excel2007 格式文档!";
constexpr std::string_view kNoSlides = "本机未安装powerpoint软件,不能显示幻灯片文档!";
// Kinds the desktop's programs open: said when none here does.
constexpr std::string_view kNoWps = "本机未安装WPS 2005版软件 ,不能显示wps文档!";
// kNoWps and kNoVisio belong to the Outside rows of kinds 17 and 18 respectively.
constexpr std::string_view kNoVisio = "本机未安装visio绘图软件 ,不能显示vsd文档!";
constexpr std::string_view kNoCad = "本机未安装AutoCAD软件,不能显示CAD文件!";
// kNo3dMax and kNoPhotoshop each belong to one Outside row, kinds 23 and 24, which also carry a
// viewerTitleWord.
constexpr std::string_view kNo3dMax = "本机未安装3DMAX软件,不能显示3DMAX文件!";
constexpr std::string_view kNoPhotoshop = "本机未安装PhotoShop软件,不能显示*.psd文件!";
// Only the .pptx row (kind 47) uses this text; the .ppt and .pps rows use kNoSlides instead.
constexpr std::string_view kNoSlidesX = "本机未安装powerpoint 2007软件,不能显示该2007格式幻灯片!";

// In the order extensions are matched: an extension before the ones it is
// part of (".docx" before ".doc", ".xlsx" before ".xls", ".pptx" before
// ".ppt"); ".html" is only ever matched as ".htm".
constexpr std::array kKinds = {
    PageKind{.kind = 10,
             .extension = ".htm",
             .imports = {{{".htm", F::WebPage}, {".html", F::WebPage}}},
             .surface = Web,
             .workName = CountedFolder,
             .workPrefix = "webpage",
             .counter = W::Web,
             .reader = R::Html,
             .index = IndexFamily::Web,
             .packedFolder = true,
             .turning = TurningPage::Web},
    PageKind{.kind = 42,
             .extension = ".docx",
             .imports = {{{".docx"}}},
             .surface = Office,
             .workName = GuidCounted,
             .workPrefix = "tmp",
             .counter = W::Document,
             .notInstalled = kNoWordX,
             .icon = icon::kWord,
             .reader = R::OfficeXml,
             .index = IndexFamily::Word},
    PageKind{.kind = 43,
             .extension = ".xlsx",
             .imports = {{{".xlsx"}}},
             .surface = Office,
             .workName = Counted,
             .workPrefix = "tmp",
             .counter = W::Sheet,
             .notInstalled = kNoExcelX,
             .icon = icon::kExcel,
             .reader = R::OfficeXml},
    PageKind{.kind = 47,
             .extension = ".pptx",
             .imports = {{{".pptx"}}},
             .surface = Office,
             .workName = Counted,
             .workPrefix = "tmppp",
             .counter = W::Slide,
             .notInstalled = kNoSlidesX,
             .icon = icon::kPowerPoint,
             .reader = R::OfficeXml},
    PageKind{.kind = 1,
             .extension = ".mht",
             .imports = {{{".mht"}}},
             .surface = Web,
             .workName = Counted,
             .workPrefix = "htmtmp",
             .counter = W::Web,
             .reader = R::Mime,
             .index = IndexFamily::Web},
    PageKind{.kind = 2,
             .extension = ".doc",
             .imports = {{{".doc"}}},
             .surface = Office,
             .workName = GuidCounted,
             .workPrefix = "tmp",
             .counter = W::Document,
             .notInstalled = kNoWord,
             .icon = icon::kWord,
             .reader = R::OldOffice,
             .index = IndexFamily::Word},
    PageKind{.kind = 3,
             .extension = ".xls",
             .imports = {{{".xls"}}},
             .surface = Office,
             .workName = GuidCounted,
             .counter = W::Sheet,
             .notInstalled = kNoExcel,
             .icon = icon::kExcel,
             .reader = R::OldOffice},
    PageKind{.kind = 4,
             .extension = ".pdf",
             .imports = {{{".pdf"}}},
             .surface = Pdf,
             .workName = Guid,
             .icon = icon::kPdf,
             .reader = R::Pdf,
             .stamped = true},
    PageKind{.kind = 5,
             .extension = ".chm",
             .imports = {{{".chm"}}},
             .surface = Chm,
             .workName = Guid,
             .icon = icon::kChm,
             .stamped = true},
    PageKind{.kind = 6,
             .extension = ".exe",
             .imports = {{{".exe"}}},
             .surface = Outside,
             .workName = Guid,
             .icon = icon::kProgram,
             .stamped = true},
    PageKind{.kind = 7,
             .extension = ".ppt",
             .imports = {{{".ppt"}}},
             .surface = Office,
             .workName = Counted,
             .workPrefix = "tmppp",
             .counter = W::Slide,
             .notInstalled = kNoSlides,
             .icon = icon::kPowerPoint,
             .reader = R::OldOffice},
    // Written where the user chooses, never to the work folder.
    PageKind{.kind = 8,
             .extension = ".rar",
             .imports = {{{".rar"}}},
             .surface = Export,
             .message = "压缩文件不能直接显示，请导出后查看!"},
    PageKind{.kind = 11,
             .extension = ".jpg",
             .imports = {{{".jpg"}, {".jpeg"}}},
             .surface = Picture,
             .workName = Numbered,
             .workPrefix = "pic1",
             .wrapper = PictureWrapper::WhenAsked,
             .icon = icon::kJpeg,
             .turning = TurningPage::Picture},
    PageKind{.kind = 12,
             .extension = ".gif",
             .imports = {{{".gif"}}},
             .surface = Picture,
             .workName = Numbered,
             .workPrefix = "pic1",
             .wrapper = PictureWrapper::Always,
             .icon = icon::kGif,
             .turning = TurningPage::Picture},
    PageKind{.kind = 0,
             .extension = ".rtf",
             .imports = {{{".rtf", F::RichText}, {".txt", F::PlainText}}},
             .surface = RichText,  // decoded into memory
             .reader = R::RichText,
             .turning = TurningPage::Text},
    PageKind{.kind = 13,
             .extension = ".swf",
             .imports = {{{".swf"}}},
             .surface = Message,
             .workName = Numbered,
             .workPrefix = "pic1",
             .message = "本机不能播放Flash动画,不能显示swf文件!"},
    PageKind{.kind = 14,
             .extension = ".ico",
             .imports = {{{".ico"}}},
             .surface = Picture,
             .workName = Numbered,
             .workPrefix = "pic1",
             .wrapper = PictureWrapper::WhenAsked},
    // No browser shows TIFF: it always stays in the picture view.
    PageKind{.kind = 15,
             .extension = ".tif",
             .imports = {{{".tif"}}},
             .surface = Picture,
             .workName = Numbered,
             .workPrefix = "pic1",
             .turning = TurningPage::Kept},
    PageKind{.kind = 16,
             .extension = ".bmp",
             .imports = {{{".bmp"}}},
             .surface = Picture,
             .workName = Numbered,
             .workPrefix = "pic1",
             .wrapper = PictureWrapper::WhenAsked,
             .icon = icon::kBmp,
             .turning = TurningPage::Picture},
    PageKind{.kind = 20,
             .extension = ".dwg",
             .imports = {{{".dwg"}}},
             .surface = Outside,
             .workName = NumberedClock,
             .notInstalled = kNoCad,
             .viewerTitleWord = "AutoCAD"},
    PageKind{.kind = 23,
             .extension = ".max",
             .imports = {{{".max"}}},
             .surface = Outside,
             .workName = Numbered,
             .notInstalled = kNo3dMax,
             .viewerTitleWord = "3DSMAX"},
    PageKind{.kind = 24,
             .extension = ".psd",
             .imports = {{{".psd"}}},
             .surface = Outside,
             .workName = Numbered,
             .notInstalled = kNoPhotoshop,
             .viewerTitleWord = "hotoshop"},
    PageKind{.kind = 21,
             .extension = ".dwt",
             .imports = {{{".dwt"}}},
             .surface = Outside,
             .workName = NumberedClock,
             .notInstalled = kNoCad,
             .viewerTitleWord = "AutoCAD"},
    PageKind{.kind = 22,
             .extension = ".dxf",
             .imports = {{{".dxf"}}},
             .surface = Outside,
             .workName = NumberedClock,
             .notInstalled = kNoCad,
             .viewerTitleWord = "AutoCAD"},
    PageKind{.kind = 17,
             .extension = ".wps",
             .imports = {{{".wps"}}},
             .surface = Outside,
             .workName = Counted,
             .workPrefix = "tmp",
             .counter = W::Wps,
             .notInstalled = kNoWps},
    PageKind{.kind = 18,
             .extension = ".vsd",
             .imports = {{{".vsd"}}},
             .surface = Outside,
             .workName = Counted,
             .workPrefix = "tmp",
             .counter = W::Visio,
             .notInstalled = kNoVisio,
             .viewerTitleWord = "Visio"},
    PageKind{.kind = 19,
             .extension = ".djvu",
             .imports = {{{".djvu"}}},
             .surface = Outside,
             .workName = Numbered,
             .workPrefix = "pic1"},
    PageKind{.kind = 25,
             .extension = ".pps",
             .imports = {{{".pps"}}},
             .surface = Office,
             .workName = Counted,
             .workPrefix = "tmppp",
             .counter = W::Slide,
             .notInstalled = kNoSlides,
             .reader = R::OldOffice},
    PageKind{.kind = 26,
             .extension = ".ceb",
             .imports = {{{".ceb"}}},
             .surface = Message,
             .message = "本机未安装Apabi Reader,不能阅读CEB文档!"},
    PageKind{.kind = 27,
             .extension = ".png",
             .imports = {{{".png"}}},
             .surface = Picture,
             .workName = Numbered,
             .workPrefix = "pic1",
             .wrapper = PictureWrapper::WhenAsked},
    PageKind{.kind = 28,
             .extension = ".gd",
             .imports = {{{".gd"}}},
             .surface = Message,
             .message = "本机未安装书生阅读器,不能阅读GD文档!"},
};

// Row numbers by kind byte, -1 for kinds without a row.
constexpr std::array<std::int8_t, 256> kRowOf = [] {
    // The array starts value-initialised to zero and is then filled with -1, so a byte that no row
    // claims reads as -1 rather than as row 0 (kind 10).
    std::array<std::int8_t, 256> rows{};
    rows.fill(-1);
    // Each row writes its own index at its kind byte: kind 10, the first row, gets 0, and kind 42,
    // the second, gets 1. The 31 rows fit an int8_t, but an index past 127 would not survive the
    // cast.
    for (std::size_t i = 0; i < kKinds.size(); ++i)
        rows[kKinds[i].kind] = static_cast<std::int8_t>(i);
    return rows;
}();

// Each kind has one row.
static_assert([] {
    // Counts the bytes that received a row. If two rows shared a kind byte, the later would
    // overwrite the earlier, the count would fall short of kKinds.size(), and the build would
    // stop.
    std::size_t rows = 0;
    for (std::int8_t r : kRowOf) rows += r >= 0;
    return rows == kKinds.size();
}());

}  // namespace

// The whole table in match order, as a view of the static array, so it stays valid for the life of
// the program.
std::span<const PageKind> pageKinds() {
    return kKinds;
}

const PageKind* pageKind(std::uint8_t k) {
    // The kind byte indexes the 256-entry table directly, so every byte value is in range. Kind 9,
    // for instance, has no row and reads -1.
    const std::int8_t row = kRowOf[k];
    // The returned pointer refers into the static table; the caller never owns or frees it.
    return row < 0 ? nullptr : &kKinds[static_cast<std::size_t>(row)];
}

// Only the web page row (kind 10) sets packedFolder, so this is true for that byte alone; a byte
// without a row gives false.
bool storedAsPackedFolder(std::uint8_t k) {
    const PageKind* row = pageKind(k);
    return row && row->packedFolder;
}

TurningPage turningPage(std::uint8_t k) {
    // A byte without a row is Dropped, the same value a row keeps when it sets no turning, as the
    // PDF row (kind 4) does.
    const PageKind* row = pageKind(k);
    return row ? row->turning : TurningPage::Dropped;
}

ImportForm importForm(std::string_view extension) {
    // Lower-cases ASCII first, then returns the form of the first row, in table order, that lists
    // the text exactly, dot included. So ".HTML" becomes ".html" and matches the web page row's
    // second import, giving WebPage, while ".TXT" gives PlainText from the rich-text row.
    const std::string ext = text::lowerAscii(extension);
    for (const PageKind& k : kKinds)
        for (const KindExtension& e : k.imports)
            if (!e.text.empty() && e.text == ext) return e.form;
    // Reached when no row lists the text exactly, as with "htm" without its dot, or ".tiff" where
    // only ".tif" is listed. The empty-text check in the loop keeps the unused second import slot
    // of single-extension rows from matching an empty extension.
    return ImportForm::AsIs;
}

}  // namespace qz::store
