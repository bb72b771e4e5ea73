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

}  // namespace
}  // namespace qz::pages
