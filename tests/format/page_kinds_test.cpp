// Every Page kind, what each part of the program makes of it: the view
// that shows it and the file it is written to first, its tree icon, the
// extension it is written with, whether a search reads text from it, the
// extensions an import turns into it. The expected values are what the
// program has always done with each kind.
#include <gtest/gtest.h>

#include <cctype>
#include <optional>
#include <string>
#include <vector>

#include "format/content_kind.h"
#include "format/directory_record.h"
#include "format/page_kinds.h"
#include "pages/page_plan.h"
#include "search/page_text.h"
#include "support/records.h"
#include "tree/icons.h"

namespace qz {
namespace {

using pages::Surface;

// Whether a picture goes through the wrapper page.
enum class Wrap { Never, Always, WhenAsked };

// One row per known kind, read across by EachKnownKindAsEveryPartSeesIt. Each field is compared
// with the function a part of the program calls, and most also with the same column of the kind's
// table row. An empty string means that part gives nothing for the kind. A null viewerWord means
// viewerTitleWord must return a null pointer, not an empty string.
struct Expected {
    std::uint8_t kind;
    Surface surface;
    // Each case plans with a fresh TempNames, so every counted name here carries its counter's
    // first value. Kinds 20 to 22 join directory and clock, as in 7101112.dwg. Kinds 23 and 24
    // take the directory alone, as in 7.max.
    const char* workFile;  // Directory 7, clock "101112", first of its counter
    const char* message;
    std::uint8_t icon;
    const char* extension;
    bool searchText;
    // Every extension listed must map back to this kind, in upper case too and at the end of a
    // file name. The table row must list the same ones in the same order.
    std::vector<const char*> imports;
    const char* notInstalled;
    const char* viewerWord;
    // Checked twice, with the pictures-as-web-page setting at 0 and at 1. Always wraps in both,
    // WhenAsked only at 1, and Never in neither.
    Wrap wrap;
};

// Handed to planPage as the message for a kind it does not know. AKindOfANewerVersion expects
// exactly this text back, so an unlisted kind is told apart from the known kinds' own messages.
const char* const kNewer = "newer";

// Built on the first call and kept for the whole run. The table holds 31 kinds: 0 to 8, 10 to 28,
// 42, 43 and 47. Kind 9 and every value between and above these are left to AKindOfANewerVersion.
const std::vector<Expected>& expectations() {
    // clang-format off
    static const std::vector<Expected> all = {
        // kind, surface, work file, message, icon, extension, search text,
        // import extensions, when not installed, viewer's title word, wrapper
        {0, Surface::RichText, "", "", 2, ".rtf", true, {".rtf", ".txt"}, "", nullptr, Wrap::Never},
        {1, Surface::Web, "htmtmp1.mht", "", 2, ".mht", true, {".mht"}, "", nullptr, Wrap::Never},
        {2, Surface::Office, "tmp{G}1.doc", "", 14, ".doc", true, {".doc"},
         "本机未安装Word软件,不能显示Word文档!", nullptr, Wrap::Never},
        {3, Surface::Office, "{G}1.xls", "", 13, ".xls", true, {".xls"},
         "本机未安装Excel软件,不能显示Excel文档!", nullptr, Wrap::Never},
        {4, Surface::Pdf, "{G}.pdf", "", 16, ".pdf", true, {".pdf"}, "", nullptr, Wrap::Never},
        {5, Surface::Chm, "{G}.chm", "", 17, ".chm", false, {".chm"}, "", nullptr, Wrap::Never},
        {6, Surface::Outside, "{G}.exe", "", 18, ".exe", false, {".exe"}, "", nullptr, Wrap::Never},
        {7, Surface::Office, "tmppp1.ppt", "", 15, ".ppt", true, {".ppt"},
         "本机未安装powerpoint软件,不能显示幻灯片文档!", nullptr, Wrap::Never},
        {8, Surface::Export, "", "压缩文件不能直接显示，请导出后查看!", 2, ".rar", false, {".rar"},
         "", nullptr, Wrap::Never},
        {10, Surface::Web, "webpage1", "", 2, ".htm", true, {".htm", ".html"}, "", nullptr, Wrap::Never},
        {11, Surface::Picture, "pic17.jpg", "", 19, ".jpg", false, {".jpg", ".jpeg"}, "", nullptr, Wrap::WhenAsked},
        {12, Surface::Picture, "pic17.gif", "", 20, ".gif", false, {".gif"}, "", nullptr, Wrap::Always},
        {13, Surface::Message, "pic17.swf", "本机不能播放Flash动画,不能显示swf文件!", 2, ".swf", false,
         {".swf"}, "", nullptr, Wrap::Never},
        {14, Surface::Picture, "pic17.ico", "", 2, ".ico", false, {".ico"}, "", nullptr, Wrap::WhenAsked},
        {15, Surface::Picture, "pic17.tif", "", 2, ".tif", false, {".tif"}, "", nullptr, Wrap::Never},
        {16, Surface::Picture, "pic17.bmp", "", 21, ".bmp", false, {".bmp"}, "", nullptr, Wrap::WhenAsked},
        {17, Surface::Outside, "tmp1.wps", "", 2, ".wps", false, {".wps"},
         "本机未安装WPS 2005版软件 ,不能显示wps文档!", nullptr, Wrap::Never},
        {18, Surface::Outside, "tmp1.vsd", "", 2, ".vsd", false, {".vsd"},
         "本机未安装visio绘图软件 ,不能显示vsd文档!", "Visio", Wrap::Never},
        {19, Surface::Outside, "pic17.djvu", "", 2, ".djvu", false, {".djvu"}, "", nullptr, Wrap::Never},
        {20, Surface::Outside, "7101112.dwg", "", 2, ".dwg", false, {".dwg"},
         "本机未安装AutoCAD软件,不能显示CAD文件!", "AutoCAD", Wrap::Never},
        {21, Surface::Outside, "7101112.dwt", "", 2, ".dwt", false, {".dwt"},
         "本机未安装AutoCAD软件,不能显示CAD文件!", "AutoCAD", Wrap::Never},
        {22, Surface::Outside, "7101112.dxf", "", 2, ".dxf", false, {".dxf"},
         "本机未安装AutoCAD软件,不能显示CAD文件!", "AutoCAD", Wrap::Never},
        {23, Surface::Outside, "7.max", "", 2, ".max", false, {".max"},
         "本机未安装3DMAX软件,不能显示3DMAX文件!", "3DSMAX", Wrap::Never},
        {24, Surface::Outside, "7.psd", "", 2, ".psd", false, {".psd"},
         "本机未安装PhotoShop软件,不能显示*.psd文件!", "hotoshop", Wrap::Never},
        {25, Surface::Office, "tmppp1.pps", "", 2, ".pps", true, {".pps"},
         "本机未安装powerpoint软件,不能显示幻灯片文档!", nullptr, Wrap::Never},
        {26, Surface::Message, "", "本机未安装Apabi Reader,不能阅读CEB文档!", 2, ".ceb", false,
         {".ceb"}, "", nullptr, Wrap::Never},
        {27, Surface::Picture, "pic17.png", "", 2, ".png", false, {".png"}, "", nullptr, Wrap::WhenAsked},
        {28, Surface::Message, "", "本机未安装书生阅读器,不能阅读GD文档!", 2, ".gd", false,
         {".gd"}, "", nullptr, Wrap::Never},
        {42, Surface::Office, "tmp{G}1.docx", "", 14, ".docx", true, {".docx"},
         "本机未安装Word 2007及以上版本阅读器软件,不能显示该格式Word(docx)文档!", nullptr, Wrap::Never},
        {43, Surface::Office, "tmp1.xlsx", "", 13, ".xlsx", true, {".xlsx"},
         "本机未安装Excel 2007以上版本阅读软件,不能显示Excel2007 格式文档!", nullptr, Wrap::Never},
        {47, Surface::Office, "tmppp1.pptx", "", 15, ".pptx", true, {".pptx"},
         "本机未安装powerpoint 2007软件,不能显示该2007格式幻灯片!", nullptr, Wrap::Never},
    };
    // clang-format on
    return all;
}

using test::storedPage;

// The reader a search uses, the index a Page may carry, how its item is laid
// out: the kinds that differ from "none".
store::TextReader readerOf(std::uint8_t kind) {
    using R = store::TextReader;
    // Compared with each row's reader column. These eleven kinds are exactly the ones whose
    // searchText is true, so a reader without search text, or search text without a reader, fails
    // the row check.
    switch (kind) {
        case 0:
            return R::RichText;
        case 1:
            return R::Mime;
        case 10:
            return R::Html;
        case 2:
        case 3:
        case 7:
        case 25:
            return R::OldOffice;
        case 42:
        case 43:
        case 47:
            return R::OfficeXml;
        case 4:
            return R::Pdf;
        default:
            return R::None;
    }
}
// Only kinds 1 and 10 carry the web index, and only kinds 2 and 42 the other one. Kinds 3, 7, 25,
// 43 and 47 share readers with them but carry none.
store::IndexFamily indexOf(std::uint8_t kind) {
    if (kind == 1 || kind == 10) return store::IndexFamily::Web;
    if (kind == 2 || kind == 42) return store::IndexFamily::Word;
    return store::IndexFamily::None;
}

// What a page-turning Reader build makes of each kind: rich text, JPEG,
// GIF, TIFF and BMP Pages stay, web Pages keep their link data.
store::TurningPage turningOf(std::uint8_t kind) {
    using T = store::TurningPage;
    // Kinds 27 and 14 fall into Dropped although they show on the picture surface. Kind 15 is Kept
    // rather than Picture.
    switch (kind) {
        case 0:
            return T::Text;
        case 10:
            return T::Web;
        case 11:
        case 12:
        case 16:
            return T::Picture;
        case 15:
            return T::Kept;
        default:
            return T::Dropped;
    }
}

// Reports whether a stored Page of this kind goes through the wrapper page with its
// pictures-as-web-page setting forced to asWebPage. Each call starts from a new storedPage copy,
// so the two calls per kind cannot affect each other.
bool inWrapper(std::uint8_t kind, std::uint8_t asWebPage) {
    auto r = storedPage(kind);
    r.setPicturesAsWebPage(asWebPage);
    return pages::pictureInWrapper(r);
}

// Each value is checked from two sides: the function a part of the program calls, and the kind's
// row in the shared table. This keeps the two from drifting apart.
TEST(PageKinds, EachKnownKindAsEveryPartSeesIt) {
    for (const auto& e : expectations()) {
        SCOPED_TRACE(int(e.kind));
        EXPECT_TRUE(store::isKnownKind(e.kind));
        pages::TempNames names;
        // Directory 7 and clock 101112 are what the work names in the table are built from. kNewer
        // is passed too, but no known kind may show it.
        const auto plan = pages::planPage(storedPage(e.kind), 7, names, "101112", kNewer);
        EXPECT_EQ(plan.surface, e.surface);
        EXPECT_EQ(plan.kind, e.kind);
        EXPECT_EQ(plan.fileName, e.workFile);
        EXPECT_EQ(plan.message, e.message);
        EXPECT_EQ(tree::kindIcon(e.kind), e.icon);
        EXPECT_EQ(store::extensionForKind(e.kind), e.extension);
        EXPECT_EQ(search::hasSearchText(storedPage(e.kind)), e.searchText);
        for (const char* ext : e.imports) {
            EXPECT_EQ(store::kindForExtension(ext), e.kind) << ext;
            // Upper case too, and as the end of a file's name.
            std::string upper(ext);
            // The cast through unsigned char keeps std::toupper defined for every byte value.
            for (char& c : upper)
                c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
            EXPECT_EQ(store::kindForExtension(upper), e.kind) << upper;
            // For example a.b.rtf must be judged as kind 0, not by the .b inside the name.
            EXPECT_EQ(store::kindForFile(std::string("a.b") + ext), e.kind) << ext;
        }
        EXPECT_EQ(pages::notInstalledMessage(e.kind), e.notInstalled);
        if (e.viewerWord)
            EXPECT_STREQ(pages::viewerTitleWord(e.kind), e.viewerWord);
        else
            EXPECT_EQ(pages::viewerTitleWord(e.kind), nullptr);
        // Kind 12 gives true on both lines, kind 11 false then true, and kind 15 false on both.
        EXPECT_EQ(inWrapper(e.kind, 0), e.wrap == Wrap::Always);
        EXPECT_EQ(inWrapper(e.kind, 1), e.wrap != Wrap::Never);

        // The row says the same.
        const store::PageKind* row = store::pageKind(e.kind);
        ASSERT_NE(row, nullptr);
        EXPECT_EQ(row->kind, e.kind);
        EXPECT_EQ(row->surface, e.surface);
        EXPECT_EQ(row->icon, e.icon);
        EXPECT_EQ(row->extension, e.extension);
        std::vector<std::string> imports;
        // The row's import slots may hold empty texts. Only the filled ones are kept, in their
        // order, before comparing with the expected list.
        for (const auto& x : row->imports)
            if (!x.text.empty()) imports.emplace_back(x.text);
        EXPECT_EQ(imports, std::vector<std::string>(e.imports.begin(), e.imports.end()));
        EXPECT_EQ(row->message, e.message);
        EXPECT_EQ(row->notInstalled, e.notInstalled);
        // Only presence is compared here, since the word itself was checked through
        // viewerTitleWord above.
        EXPECT_EQ(row->viewerTitleWord == nullptr, e.viewerWord == nullptr);
        EXPECT_EQ(row->reader, readerOf(e.kind));
        // A kind has search text exactly when its row names a reader. This ties the reader column
        // to the same searchText value hasSearchText was checked against.
        EXPECT_EQ(row->reader != store::TextReader::None, e.searchText);
        EXPECT_EQ(row->index, indexOf(e.kind));
        // Only kinds 4, 5 and 6 are stamped.
        EXPECT_EQ(row->stamped, e.kind == 4 || e.kind == 5 || e.kind == 6);
        // Only kind 10 is stored as a packed folder. Kind 1, though also on the web surface, is
        // not.
        EXPECT_EQ(row->packedFolder, e.kind == 10);
        EXPECT_EQ(store::storedAsPackedFolder(e.kind), e.kind == 10);
        EXPECT_EQ(row->turning, turningOf(e.kind));
        EXPECT_EQ(store::turningPage(e.kind), turningOf(e.kind));
    }
    // 31 rows are expected. Since every kind above was found by pageKind, an extra row for any
    // other kind would make the sizes differ.
    EXPECT_EQ(store::pageKinds().size(), expectations().size());
}

TEST(PageKinds, AKindOfANewerVersion) {
    // Tries all 256 values a kind byte can hold and skips the 31 listed, so 225 kinds are checked
    // to be handled as coming from a newer version.
    for (int k = 0; k < 256; ++k) {
        bool listed = false;
        for (const auto& e : expectations()) listed = listed || e.kind == k;
        if (listed) continue;
        const auto kind = static_cast<std::uint8_t>(k);
        SCOPED_TRACE(k);
        EXPECT_FALSE(store::isKnownKind(kind));
        pages::TempNames names;
        const auto plan = pages::planPage(storedPage(kind), 7, names, "101112", kNewer);
        // An unknown kind gets the message surface with the kNewer text and no work file, whatever
        // directory and clock are given.
        EXPECT_EQ(plan.surface, Surface::Message);
        EXPECT_EQ(plan.message, kNewer);
        EXPECT_EQ(plan.fileName, "");
        EXPECT_EQ(tree::kindIcon(kind), tree::kIconDefault);
        EXPECT_EQ(store::extensionForKind(kind), "");
        EXPECT_FALSE(search::hasSearchText(storedPage(kind)));
        EXPECT_EQ(pages::notInstalledMessage(kind), "");
        EXPECT_EQ(pages::viewerTitleWord(kind), nullptr);
        // Only the setting at 1 is tried, as it is the one under which any picture kind is
        // wrapped.
        EXPECT_FALSE(inWrapper(kind, 1));
        EXPECT_EQ(store::pageKind(kind), nullptr);
        EXPECT_FALSE(store::kindHasStamp(kind));
        EXPECT_FALSE(store::storedAsPackedFolder(kind));
        EXPECT_EQ(store::turningPage(kind), store::TurningPage::Dropped);
    }
}

// The counters behind work names move for every Page shown, linked or
// stored, and each kind moves its own.
TEST(PageKinds, WorkNamesCountPerCounter) {
    // One TempNames serves every call, so counters carry over from call to call. Directory 0 and
    // an empty clock are given because none of these kinds builds its name from them.
    pages::TempNames names;
    auto linked = storedPage(1);
    linked.setLinkType(1);
    // A linked web Page gets no work name but still moves the counter that kinds 1 and 10 share.
    // It takes 1, so kind 10 then gets webpage2 and kind 1 gets htmtmp3.mht.
    EXPECT_EQ(pages::planPage(linked, 0, names, "", "").fileName, "");
    EXPECT_EQ(pages::planPage(storedPage(10), 0, names, "", "").fileName, "webpage2");
    EXPECT_EQ(pages::planPage(storedPage(1), 0, names, "", "").fileName, "htmtmp3.mht");
    // Kinds 7 and 47 share a counter, taking 1 and then 2.
    EXPECT_EQ(pages::planPage(storedPage(7), 0, names, "", "").fileName, "tmppp1.ppt");
    EXPECT_EQ(pages::planPage(storedPage(47), 0, names, "", "").fileName, "tmppp2.pptx");
    EXPECT_EQ(pages::planPage(storedPage(2), 0, names, "", "").fileName, "tmp{G}1.doc");
    // Kinds 3 and 43 share another, so the .xlsx planned after {G}1.xls is tmp2.xlsx. Kinds 17 and
    // 18 each start at 1 on their own.
    EXPECT_EQ(pages::planPage(storedPage(3), 0, names, "", "").fileName, "{G}1.xls");
    EXPECT_EQ(pages::planPage(storedPage(43), 0, names, "", "").fileName, "tmp2.xlsx");
    EXPECT_EQ(pages::planPage(storedPage(17), 0, names, "", "").fileName, "tmp1.wps");
    EXPECT_EQ(pages::planPage(storedPage(18), 0, names, "", "").fileName, "tmp1.vsd");
}

// An extension is matched by the first listed text it contains, so that a
// longer extension is never taken for a shorter one it begins with.
TEST(PageKinds, ExtensionsAnImportTakesIn) {
    // An empty optional means no kind. A name holding two listed texts gives the kind of the one
    // tried first. The cases fix that order: .docx before .doc, .jpg before .rtf, .rar before .txt
    // and .doc before .pdf. Containment alone is enough, as .htmx, .ppsx, .gdx and .tar.gd show.
    const struct {
        const char* extension;
        std::optional<std::uint8_t> kind;
    } cases[] = {
        {".html", 10},   {".HTM", 10},     {".docx", 42},   {".doc", 2},     {".xlsx", 43},
        {".xls", 3},     {".pptx", 47},    {".ppt", 7},     {".pps", 25},    {".ppsx", 25},
        {".jpeg", 11},   {".txt", 0},      {".gd", 28},     {".gdx", 28},    {".htmx", 10},
        {".mp3", {}},    {"", {}},         {".", {}},       {".tar.gd", 28}, {".pdf.doc", 2},
        {".doc.pdf", 2}, {".rtf.jpg", 11}, {".txt.rar", 8}, {".zip", {}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(store::kindForExtension(c.extension), c.kind) << c.extension;
}

// Only a file whose extension is exactly one listed is taken in its own
// way; one that merely contains it is stored as it is.
TEST(PageKinds, HowAnImportTakesAFileIn) {
    using F = store::ImportForm;
    // Only .htm, .html, .txt and .rtf, matched whole and in any case, get a form of their own.
    // .htmx and .txtx merely contain one and stay AsIs. .mht and .doc are known kinds but are
    // stored as they are.
    const struct {
        const char* extension;
        F form;
    } cases[] = {
        {".htm", F::WebPage},   {".HTML", F::WebPage},  {".htmx", F::AsIs},
        {".txt", F::PlainText}, {".TXT", F::PlainText}, {".txtx", F::AsIs},
        {".rtf", F::RichText},  {".doc", F::AsIs},      {".jpeg", F::AsIs},
        {"", F::AsIs},          {".mht", F::AsIs},
    };
    for (const auto& c : cases) EXPECT_EQ(store::importForm(c.extension), c.form) << c.extension;
}

}  // namespace
}  // namespace qz
