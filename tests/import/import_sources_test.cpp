/*
 * Decides which files an import takes and in what order. importOrder sorts the chosen files or
 * follows an import-list file among them. passedOver, typeFilterTakes and isSideFolder judge
 * single names. walkFolder visits a folder through a FolderVisitor: enter and leave around each
 * folder, file for each file taken, refused for each entry it will not take. Any callback
 * returning false ends the walk, which then returns false.
 */
#include "import/import_sources.h"

#include <sys/stat.h>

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
    // Sorted by name without regard to case: a.txt, B.doc, c.pdf.
    EXPECT_EQ(importOrder({c, b, a}), (std::vector<fs::path>{a, b, c}));

    // An import-list file first: the files it names, in its order; names
    // that do not exist are left out.
    const auto other = touch(dir / "elsewhere" / "图.png");
    // The list starts with kImportListHeader in GBK. A relative name is read against the list's
    // own folder, and an absolute one as it stands.
    const auto list =
        touch(dir / "0list.txt", text::utf8ToGbk(std::string(kImportListHeader)).text +
                                     "\r\nc.pdf\r\n" + text::utf8ToGbk(other.string()).text +
                                     "\r\nmissing.doc\r\na.txt\r\n");
    // The list replaces the whole choice: b, chosen beside it, is not imported, and missing.doc is
    // dropped.
    EXPECT_EQ(importOrder({b, list}), (std::vector<fs::path>{dir / "c.pdf", other, dir / "a.txt"}));
    // Any other text file is just a file.
    const auto plain = touch(dir / "0plain.txt", "not a list\r\nc.pdf\r\n");
    // Without the header the file is sorted with the others, so 0plain.txt comes before B.doc.
    EXPECT_EQ(importOrder({b, plain}), (std::vector<fs::path>{plain, b}));
}

TEST(ImportSources, FilesPassedOverAndTheTypeFilter) {
    for (const char* name : {"~$report.docx", ".hidden.txt"}) EXPECT_TRUE(passedOver(name)) << name;
    for (const char* name : {"report.docx", "a~$b.txt"}) EXPECT_FALSE(passedOver(name)) << name;
    // The cases show an extension taken when the filter holds it in any case, even inside a longer
    // one, as .htm within .html. A name without extension is not taken.
    const std::string filter = ".html.txt*.doc;*.docx.pdf";
    for (const char* name : {"a.htm", "b.TXT", "c.docx", "d.Pdf"})
        EXPECT_TRUE(typeFilterTakes(filter, name)) << name;
    for (const char* name : {"e.jpg", "noextension", "f.rar"})
        EXPECT_FALSE(typeFilterTakes(filter, name)) << name;
    // A side folder's name ends in _files or .files, in any case.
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
    // Files and folders come in one case-insensitive name order, with depth 0 for top. page_files,
    // ~$lock.txt and skip.jpg are left out, and the link back to top is not entered.
    EXPECT_EQ(events, (std::vector<std::string>{"enter top 0", "top/a.txt", "top/B.txt",
                                                "top/page.htm", "enter top/sub 1", "top/sub/c.txt",
                                                "leave top/sub", "leave top"}));

    // A visitor that stops the walk stops it at once.
    events.clear();
    v.file = [&](const fs::path& f) {
        events.push_back(rel(f));
        // Returns false on the third event, so the walk ends right after B.txt, before page.htm.
        return events.size() < 3;
    };
    EXPECT_FALSE(walkFolder(top, ".html.txt", v));
    EXPECT_EQ(events.back(), "top/B.txt");
}

TEST(ImportSources, AFolderWalkStaysInTheFolderAndTakesOnlyFiles) {
    test::TempDir dir;
    const fs::path top = dir / "top";
    touch(top / "a.txt");
    touch(dir / "outside" / "secret.txt");
    touch(dir / "outside" / "deeper" / "id.txt");
    fs::create_directory_symlink(dir / "outside", top / "etclink");     // a folder out
    fs::create_symlink(dir / "outside" / "secret.txt", top / "s.txt");  // a file out
    fs::create_symlink(top / "a.txt", top / "same.txt");                // a file in: taken
    fs::create_directories(top / "sub");
    fs::create_directory_symlink(top / "sub", top / "subtoo");  // a folder in: entered
    fs::create_symlink(dir / "none.txt", top / "broken.txt");
    fs::create_symlink("/dev/zero", top / "zero.txt");
    ASSERT_EQ(::mkfifo((top / "pipe.txt").c_str(), 0600), 0);
    ASSERT_EQ(::mkfifo((top / "pipe.jpg").c_str(), 0600), 0);  // a type not asked for
    std::vector<std::string> events;
    auto rel = [&](const fs::path& p) { return p.lexically_relative(dir.path()).string(); };
    FolderVisitor v;
    v.enter = [&](const fs::path& f, int) { return events.push_back("enter " + rel(f)), true; };
    v.file = [&](const fs::path& f) { return events.push_back(rel(f)), true; };
    v.refused = [&](const fs::path& f, std::string_view why) {
        events.push_back(rel(f) + ": " + std::string(why));
        return true;
    };
    EXPECT_TRUE(walkFolder(top, ".txt", v));
    // Links leading out of the folder, /dev/zero included, broken links and pipes are reported
    // through refused, among the other entries in name order. pipe.jpg is not reported, as .jpg
    // was not asked for.
    EXPECT_EQ(events, (std::vector<std::string>{
                          "enter top",
                          "top/a.txt",
                          "top/broken.txt: " + std::string(kBrokenLink),
                          "top/etclink: " + std::string(kLinkLeadsOut),
                          "top/pipe.txt: " + std::string(kNotRegularFile),
                          "top/s.txt: " + std::string(kLinkLeadsOut),
                          "top/same.txt",
                          "enter top/sub",
                          "top/zero.txt: " + std::string(kLinkLeadsOut),
                      }));

    // A refusal the visitor stops at stops the walk.
    v.refused = [](const fs::path&, std::string_view) { return false; };
    EXPECT_FALSE(walkFolder(top, ".txt", v));

    // A pipe or a device chosen first is not read as an import list.
    EXPECT_EQ(importOrder({top / "pipe.txt"}), (std::vector<fs::path>{top / "pipe.txt"}));
    EXPECT_EQ(importOrder({top / "zero.txt"}), (std::vector<fs::path>{top / "zero.txt"}));
}

}  // namespace
}  // namespace qz::import
