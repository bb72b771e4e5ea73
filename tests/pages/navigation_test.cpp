#include "pages/navigation.h"

#include <gtest/gtest.h>

namespace qz::pages {
namespace {

using A = Navigation::Action;

TEST(Navigation, TheProgramsOwnLinkForms) {
    const struct {
        const char* address;
        A action;
        const char* target;
        const char* word;
        bool inside;
    } cases[] = {
        {"https://example.org/a.htm", A::Follow, "", "", false},
        {"about:blank", A::Follow, "", "", false},
        {"file:///w/qzmusicnext.htm", A::NextDirectory, "", "", false},
        {"file:///w/QZSWFNEXT.HTM", A::NextPlayable, "", "", false},
        {"http:ml-12", A::GoToDirectory, "12", "", false},
        {"http://ml-第二章/", A::GoToDirectory, "第二章", "", false},
        {"http:ml-第二章##关键字", A::GoToDirectory, "第二章", "关键字", false},
        {"http:ml-第二章/gjz关键字", A::GoToDirectory, "第二章", "关键字", false},
        {"file:///w/page.htm#http:ml-3", A::GoToDirectory, "3", "", false},
        {"http:ml-page.htm", A::Follow, "", "", false},
        {"http:zs-5", A::GoToAnnotation, "5", "5", false},
        {"http:vi-data/a.doc", A::OpenFile, "data/a.doc", "", false},
        {"http://vi-data/movie.mp4/gjz", A::OpenFile, "data/movie.mp4", "", true},
        {"http:vi-a.htm##3", A::OpenFile, "a.htm", "", true},
        {"http:vi-a.htm##1", A::OpenFile, "a.htm", "", false},
        {"http:vi-www.example.org//x", A::OpenFile, "www.example.org://x", "", false},
        {"http:vi-exit", A::ExitProgram, "", "", false},
        // A file whose name holds "exit" is a file, not a request to quit.
        {"http:vi-exit-plan.pdf", A::OpenFile, "exit-plan.pdf", "", false},
    };
    for (const auto& c : cases) {
        auto n = classifyNavigation(c.address);
        EXPECT_EQ(n.action, c.action) << c.address;
        EXPECT_EQ(n.target, c.target) << c.address;
        EXPECT_EQ(n.word, c.word) << c.address;
        EXPECT_EQ(n.inside, c.inside) << c.address;
    }
}

// Links inside the work folder: anchors go, dead pages stop (not on
// single-file web Pages), other files are not judged.
TEST(Navigation, WorkFolderLinks) {
    const struct {
        const char* path;
        bool exists;
        std::uint8_t kind;
        bool follow;
    } cases[] = {
        {"/w/page.htm#part2", false, 10, true},  // an anchor, even of a page not found
        {"/w/Page.HTML#top", true, 10, true},
        {"/w/there.htm", true, 10, true},
        {"/w/gone.htm", false, 10, false},  // dead: nothing happens
        {"/w/gone.HTML", false, 0, false},
        {"/w/gone.htm", false, 1, true},  // single-file web Page: the browser decides
        {"/w/picture.jpg", false, 10, true},
        {"/w/gone.htm?x=1", false, 10, true},  // not a page name as such
    };
    for (const auto& c : cases)
        EXPECT_EQ(followWorkFolderLink(c.path, c.exists, c.kind), c.follow) << c.path;
}

TEST(Navigation, WhatAFileLinkDoes) {
    using F = FileLink::Action;
    const struct {
        const char* target;
        bool inside;
        const char* found;
        F action;
        const char* path;
    } cases[] = {
        {"c:/doc/a.htm", true, "/b/doc/a.htm", F::ShowInPage, "/b/doc/a.htm"},
        {"c:/doc/a.htm", false, "/b/doc/a.htm", F::OpenWithDesktop, "/b/doc/a.htm"},
        {"movie.swf", true, "/b/movie.swf", F::ShowInPage, "/b/movie.swf"},
        {"data/song.mp3", true, "/b/data/song.mp3", F::Play, "/b/data/song.mp3"},
        {"clip.rmvb", true, "/b/clip.rmvb", F::Play, "/b/clip.rmvb"},
        {"clip.rmvb", false, "/b/clip.rmvb", F::OpenWithDesktop, "/b/clip.rmvb"},
        {"report.doc", true, "/b/report.doc", F::OpenWithDesktop, "/b/report.doc"},
        // A web address counts as found; with the marker it is media.
        {"http://example.org/live", true, "", F::Play, "http://example.org/live"},
        {"http://example.org/a.html", true, "", F::ShowInPage, "http://example.org/a.html"},
        {"www.example.org", false, "", F::OpenWithDesktop, "www.example.org"},
        // Nothing found: the folder before "/folder", or the message.
        {"docs/manuals/folder", false, "", F::OpenFolder, "docs/manuals"},
        {"d:/work /folder", true, "", F::OpenFolder, "d:/work"},
        {"/folder", false, "", F::Missing, ""},
        {"missing.mp3", true, "", F::Missing, ""},
    };
    for (const auto& c : cases) {
        const auto f = planFileLink(c.target, c.inside, c.found);
        EXPECT_EQ(f.action, c.action) << c.target;
        EXPECT_EQ(f.path, c.path) << c.target;
    }
    EXPECT_TRUE(isMediaTarget("A.WMV"));
    EXPECT_FALSE(isMediaTarget("a.mp4.txt"));
}

}  // namespace
}  // namespace qz::pages
