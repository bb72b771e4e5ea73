/*
 * Checks BrowserSteps, which picks what a browser view shows first for a mode, a kind and a file,
 * then answers each finished load with the file to open next or an empty string, and
 * saveWhenLeaving, which decides from the address, design mode and markers whether to save on
 * leaving. naviblank records the page file and returns the first step; step and loaded then track
 * the pending navigation.
 */
#include "pages/browser_steps.h"

#include <gtest/gtest.h>

namespace qz::pages {
namespace {

using First = BrowserSteps::First;

TEST(BrowserSteps, NeutralPageFirstExceptForWebPagesAndPictures) {
    const struct {
        int mode, kind;
        const char* file;
        First first;
    } cases[] = {
        {7, 10, "/w/page.htm", First::PageFile},   // a web Page
        {7, 11, "/w/pic13.jpg", First::PageFile},  // a picture
        {7, 13, "/w/findhtmtmp2.htm", First::PageFile},
        {7, 13, "/w/pic13.swf", First::Blank},  // Flash without its wrapper
        {7, 1, "/w/htmtmp1.mht", First::Blank},
        {7, 42, "/w/tmp1.docx", First::Blank},
        {70, 1, "/w/htmtmp1.mht", First::PageFile},
        {3, 0, "", First::BlankCopy},
        {20, 0, "", First::MediaPage},
        {0, 10, "/w/page.htm", First::Blank},
    };
    // A fresh BrowserSteps per row, so no row sees another's page file.
    for (const auto& c : cases) {
        BrowserSteps steps;
        EXPECT_EQ(steps.naviblank(c.mode, c.kind, c.file), c.first) << c.mode << " " << c.kind;
    }
}

// After naviblank returns Blank, one step is pending; the first about:blank load returns the page
// file and clears it, and later loads return empty.
TEST(BrowserSteps, TheNeutralPageLoadsThePageOnce) {
    BrowserSteps steps;
    ASSERT_EQ(steps.naviblank(7, 1, "/w/htmtmp1.mht"), First::Blank);
    EXPECT_EQ(steps.step(), 1);
    EXPECT_EQ(steps.loaded("about:blank"), "/w/htmtmp1.mht");
    EXPECT_EQ(steps.step(), 0);
    EXPECT_EQ(steps.loaded("file:///w/htmtmp1.mht"), "");
    EXPECT_EQ(steps.loaded("about:blank"), "");  // the Page itself went blank

    // Going straight to a web Page: a later blank load stays blank.
    ASSERT_EQ(steps.naviblank(7, 10, "/w/p.htm"), First::PageFile);
    EXPECT_EQ(steps.loaded("file:///w/p.htm"), "");
    EXPECT_EQ(steps.loaded("about:blank"), "");

    // Mode 0 forgets the Page.
    steps.naviblank(0, 10, "/w/p.htm");
    EXPECT_EQ(steps.pageFile(), "");
    EXPECT_FALSE(BrowserSteps::offersSave(7));
    EXPECT_TRUE(BrowserSteps::offersSave(0));
}

TEST(BrowserSteps, SaveWhenLeaving) {
    const LeaveMarkers none;
    LeaveMarkers noWords;
    noWords.noWords = true;
    LeaveMarkers noSave;
    noSave.noSave = true;
    LeaveMarkers noSlides;
    noSlides.noSlides = true;
    // noWords stops the .docx save but not .xlsx, noSlides stops .pps, an upper-case .DOC
    // extension still saves, a web page saves only in design mode unless noSave is set, and a pdf
    // does not save.
    const struct {
        const char* address;
        bool design;
        const LeaveMarkers& markers;
        bool save;
    } cases[] = {
        {"/w/tmp{G}1.DOC", false, none, true},  {"/w/tmp1.docx", false, noWords, false},
        {"/w/tmp1.xlsx", false, noWords, true}, {"/w/tmppp1.pps", false, noSlides, false},
        {"/w/page.htm", false, none, false},  // a web Page not being edited
        {"/w/page.htm", true, none, true},      {"/w/page.htm", true, noSave, false},
        {"/w/a.pdf", true, none, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(saveWhenLeaving(c.address, c.design, c.markers), c.save) << c.address;
}

}  // namespace
}  // namespace qz::pages
