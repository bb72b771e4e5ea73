/*
 * Checks how a stored Directory record is planned for display: the surface for each page kind, the
 * temporary file name it gets, and where its content comes from. Also covered are the Office-only
 * rule, when a picture goes through a wrapper page, and the title words that find outside viewers.
 * planPage draws file numbers from a TempNames that keeps counting across calls, so the order of
 * cases fixes the expected names.
 */
#include "pages/page_plan.h"

#include <gtest/gtest.h>

#include "support/records.h"

namespace qz::pages {
namespace {

using test::storedPage;

TEST(PagePlan, EachKindItsSurfaceAndFile) {
    // Kinds sharing a family share a counter: kinds 1 and 10 give htmtmp1 then webpage2, the three
    // presentation kinds give 1, 2 and 3, and kinds 2 and 42 give 1 and 2.
    const struct {
        std::uint8_t kind;
        Surface surface;
        const char* file;
    } cases[] = {
        {0, Surface::RichText, ""},
        {1, Surface::Web, "htmtmp1.mht"},
        {10, Surface::Web, "webpage2"},
        {2, Surface::Office, "tmp{G}1.doc"},
        {42, Surface::Office, "tmp{G}2.docx"},
        {3, Surface::Office, "{G}1.xls"},
        {43, Surface::Office, "tmp2.xlsx"},
        {7, Surface::Office, "tmppp1.ppt"},
        {25, Surface::Office, "tmppp2.pps"},
        {47, Surface::Office, "tmppp3.pptx"},
        {4, Surface::Pdf, "{G}.pdf"},
        {5, Surface::Chm, "{G}.chm"},
        {6, Surface::Outside, "{G}.exe"},
        {8, Surface::Export, ""},
        {11, Surface::Picture, "pic17.jpg"},
        {12, Surface::Picture, "pic17.gif"},
        {15, Surface::Picture, "pic17.tif"},
        {27, Surface::Picture, "pic17.png"},
        {17, Surface::Outside, "tmp1.wps"},
        {18, Surface::Outside, "tmp1.vsd"},
        {20, Surface::Outside, "7101112.dwg"},
        {24, Surface::Outside, "7.psd"},
        {26, Surface::Message, ""},
        {28, Surface::Message, ""},
        {33, Surface::Message, ""},  // a newer version's kind
    };
    TempNames names;  // counters grow across the table, as across a session
    for (const auto& c : cases) {
        // The 7 passed here shows up in pic17, 7.psd and 7101112.dwg, together with "101112" in
        // the dwg name. "newer" is the text given to kinds it does not know.
        auto p = planPage(storedPage(c.kind), 7, names, "101112", "newer");
        EXPECT_EQ(p.surface, c.surface) << int(c.kind);
        EXPECT_EQ(p.fileName, c.file) << int(c.kind);
        EXPECT_EQ(p.source, PageSource::Stored) << int(c.kind);
    }
    // The unknown kind carries the passed text as its message.
    EXPECT_EQ(planPage(storedPage(33), 0, names, "", "newer").message, "newer");
}

TEST(PagePlan, OfficePagesWithoutAViewer) {
    // Each Office kind has a not-installed message; PDF has none.
    for (std::uint8_t k : {2, 3, 7, 25, 42, 43, 47}) EXPECT_FALSE(notInstalledMessage(k).empty());
    EXPECT_TRUE(notInstalledMessage(4).empty());
    // The PDF made of an Office Page is found again while the Page is the same.
    auto r = storedPage(2);
    const std::string name = officePdfName(r);
    EXPECT_EQ(officePdfName(r), name);
    // A changed length gives a new PDF name, so a stale conversion is not reused.
    r.setFlen(101);
    EXPECT_NE(officePdfName(r), name);
}

// "35、Office文档只允许Office软件打开" keeps a read Book's Office Pages
// from any program but Office: its message stands in.
TEST(PagePlan, OfficeOnlyByOffice) {
    // Only reading with the rule on turns Office kinds into a message; other kinds never change.
    const struct {
        std::uint8_t kind;
        bool reading, officeOnly;
        Surface surface;
    } cases[] = {
        {2, true, true, Surface::Message},  {43, true, true, Surface::Message},
        {47, true, true, Surface::Message}, {2, false, true, Surface::Office},
        {2, true, false, Surface::Office},  {4, true, true, Surface::Pdf},
        {17, true, true, Surface::Outside},
    };
    TempNames names;
    for (const auto& c : cases) {
        auto p = planPage(storedPage(c.kind), 1, names, "", "");
        keepOfficeToOffice(p, c.reading, c.officeOnly);
        EXPECT_EQ(p.surface, c.surface) << int(c.kind);
        // A refused page shows the not-installed text and names no file, so nothing is extracted.
        if (c.surface == Surface::Message) {
            EXPECT_EQ(p.message, notInstalledMessage(c.kind));
            EXPECT_TRUE(p.fileName.empty());
        }
    }
}

TEST(PagePlan, LinksPlainTextAndEmptyPages) {
    TempNames names;
    auto plain = storedPage(0);
    // Kind 0 with lks -1 becomes plain text instead of rich text.
    plain.setLks(-1);
    EXPECT_EQ(planPage(plain, 0, names, "", "").surface, Surface::PlainText);

    store::DirectoryRecord web;
    web.setLinkType(2);
    auto p = planPage(web, 0, names, "", "");
    EXPECT_EQ(p.surface, Surface::Web);
    EXPECT_EQ(p.source, PageSource::WebAddress);

    // A linked outside file is shown where it is: nothing is extracted.
    store::DirectoryRecord linked;
    linked.setLinkType(1);
    linked.setIstxt(4);
    p = planPage(linked, 0, names, "", "");
    EXPECT_EQ(p.surface, Surface::Pdf);
    EXPECT_EQ(p.source, PageSource::LinkedFile);
    EXPECT_EQ(p.fileName, "");

    store::DirectoryRecord empty;
    // A kind with no stored content and no link plans as empty.
    empty.setIstxt(4);
    EXPECT_EQ(planPage(empty, 0, names, "", "").surface, Surface::Empty);
}

TEST(PagePlan, PicturesThroughTheWrapperPage) {
    // A GIF always uses the wrapper, and JPEG and PNG use it when shown as a web page or opened
    // apart. A TIFF never does.
    const struct {
        std::uint8_t kind;
        std::uint8_t asWebPage;
        std::int32_t lks;
        bool wrapper;
    } cases[] = {
        {12, 0, 0, true},                       // GIF always
        {11, 0, 0, false},                      // JPEG in the view
        {11, 1, 0, true},                       // shown as a web page
        {27, 0, -1, true},                      // opened apart
        {15, 1, -1, false},                     // TIFF: no browser shows it
        {16, 0, 0, false},  {0, 1, -1, false},  // not a picture
    };
    for (const auto& c : cases) {
        store::DirectoryRecord r;
        r.setIstxt(c.kind);
        r.setPicturesAsWebPage(c.asWebPage);
        r.setLks(c.lks);
        EXPECT_EQ(pictureInWrapper(r), c.wrapper) << int(c.kind);
    }
}

TEST(PagePlan, OutsideViewersAreFoundByTheirOwnTitle) {
    // Each word is looked for in the viewer's window title, so a part-word like "hotoshop" is
    // enough; kinds with no outside viewer give a null pointer.
    EXPECT_STREQ(viewerTitleWord(23), "3DSMAX");  // 3DMAX, not AutoCAD
    EXPECT_STREQ(viewerTitleWord(21), "AutoCAD");
    EXPECT_STREQ(viewerTitleWord(24), "hotoshop");
    EXPECT_STREQ(viewerTitleWord(18), "Visio");
    EXPECT_EQ(viewerTitleWord(4), nullptr);
}

}  // namespace
}  // namespace qz::pages
