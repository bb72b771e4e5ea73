#include "import/import_sources.h"

#include <gtest/gtest.h>

#include "support/book_builder.h"
#include "support/temp_dir.h"
#include "text/gbk_codec.h"

namespace qz::import {
namespace {

namespace fs = std::filesystem;

using test::touch;

TEST(ImportSources, ChosenFilesInNameOrderOrAsTheirListSays) {
    test::TempDir dir;
    const auto b = touch(dir / "B.doc"), a = touch(dir / "a.txt"), c = touch(dir / "c.pdf");
    EXPECT_EQ(importOrder({c, b, a}), (std::vector<fs::path>{a, b, c}));

    // An import-list file first: the files it names, in its order; names
    // that do not exist are left out.
    const auto other = touch(dir / "elsewhere" / "图.png");
    const auto list =
        touch(dir / "0list.txt", text::utf8ToGbk(std::string(kImportListHeader)).text +
                                     "\r\nc.pdf\r\n" + text::utf8ToGbk(other.string()).text +
                                     "\r\nmissing.doc\r\na.txt\r\n");
    EXPECT_EQ(importOrder({b, list}), (std::vector<fs::path>{dir / "c.pdf", other, dir / "a.txt"}));
    // Any other text file is just a file.
    const auto plain = touch(dir / "0plain.txt", "not a list\r\nc.pdf\r\n");
    EXPECT_EQ(importOrder({b, plain}), (std::vector<fs::path>{plain, b}));
}

TEST(ImportSources, FilesPassedOverAndTheTypeFilter) {
    for (const char* name : {"~$report.docx", ".hidden.txt"}) EXPECT_TRUE(passedOver(name)) << name;
    for (const char* name : {"report.docx", "a~$b.txt"}) EXPECT_FALSE(passedOver(name)) << name;
    const std::string filter = ".html.txt*.doc;*.docx.pdf";
    for (const char* name : {"a.htm", "b.TXT", "c.docx", "d.Pdf"})
        EXPECT_TRUE(typeFilterTakes(filter, name)) << name;
    for (const char* name : {"e.jpg", "noextension", "f.rar"})
        EXPECT_FALSE(typeFilterTakes(filter, name)) << name;
    EXPECT_TRUE(isSideFolder("/x/page_files"));
    EXPECT_TRUE(isSideFolder("/x/Page.FILES"));
    EXPECT_FALSE(isSideFolder("/x/files"));
}

TEST(ImportSources, AFolderWalkedWithoutSideFoldersOrLoops) {
    test::TempDir dir;
    const fs::path top = dir / "top";
    touch(top / "B.txt");
    touch(top / "a.txt");
    touch(top / "page.htm");
    touch(top / "page_files" / "pic.htm");
    touch(top / "~$lock.txt");
    touch(top / "skip.jpg");
    touch(top / "sub" / "c.txt");
    fs::create_directory_symlink(top, top / "sub" / "loop");  // back to the top
    std::vector<std::string> events;
    auto rel = [&](const fs::path& p) { return p.lexically_relative(dir.path()).string(); };
    FolderVisitor v;
    v.enter = [&](const fs::path& f, int depth) {
        events.push_back("enter " + rel(f) + " " + std::to_string(depth));
        return true;
    };
    v.file = [&](const fs::path& f) {
        events.push_back(rel(f));
        return true;
    };
    v.leave = [&](const fs::path& f) { events.push_back("leave " + rel(f)); };
    EXPECT_TRUE(walkFolder(top, ".html.txt", v));
    EXPECT_EQ(events, (std::vector<std::string>{"enter top 0", "top/a.txt", "top/B.txt",
                                                "top/page.htm", "enter top/sub 1", "top/sub/c.txt",
                                                "leave top/sub", "leave top"}));

    // A visitor that stops the walk stops it at once.
    events.clear();
    v.file = [&](const fs::path& f) {
        events.push_back(rel(f));
        return events.size() < 3;
    };
    EXPECT_FALSE(walkFolder(top, ".html.txt", v));
    EXPECT_EQ(events.back(), "top/B.txt");
}

}  // namespace
}  // namespace qz::import
