// Publishing whole Books: the CHM compiled by chmcmd opens through our own
// CHM reader with its contents and pages; the web site's links all lead to
// files inside it; hostile titles stay inside the target; a stopped or
// failed run leaves the target as it was.
#include <gtest/gtest.h>

#include <fstream>
#include <regex>
#include <set>

#include "pages/chm_unpack.h"
#include "publish/publish_book.h"
#include "support/book_builder.h"
#include "text/atomic_file.h"
#include "text/gbk_codec.h"
#ifdef QZ_CHM_COMPILER
#include "platform/chm_compiler.h"
#endif

namespace qz::publish {
namespace {

namespace fs = std::filesystem;

std::string gbk(std::string_view utf8) {
    return text::utf8ToGbk(utf8).text;
}

std::string readAll(const fs::path& p) {
    return text::readWholeFile(p).value_or(std::string());
}

struct SmallBook : test::BookFixture {
    std::unique_ptr<store::OpenBook> book = makeBook();
    SmallBook() {
        EXPECT_TRUE(book->createNew().ok());
        // 0 a web page, 1 (child) a text page with a Chinese word, 2 a PDF
        // leaf (not in a CHM), 3 a picture.
        const std::string page = "<html><head><title>x</title></head><body><p>" + gbk("网页正文") +
                                 "</p><a href=\"http://ml-" + gbk("下一页") +
                                 "\">next</a></body></html>";
        addPage(*book, "a.htm", test::Bytes(page.begin(), page.end()));
        const std::string txt = gbk("第一行 汉字检索\r\n第二行");
        addPage(*book, "b.txt", test::Bytes(txt.begin(), txt.end()), 0);
        addPage(*book, "c.pdf", test::textBytes(300));
        addPage(*book, "d.jpg", test::randomBytes(500, 1));
        name(0, gbk("首页"));
        name(1, gbk("文字"));
        name(2, "PDF");
        name(3, gbk("图片"));
    }
    void name(std::size_t i, const std::string& title) { book->tree().main()[i].name = title; }
};

// Every local address of the pages and of the menu data leads to a file
// inside `root`. Returns the broken ones.
std::vector<std::string> brokenLinks(const fs::path& root) {
    std::vector<std::string> broken;
    const std::regex attr(R"re((?:href|src)\s*=\s*(?:"([^"]*)"|'([^']*)'|([^\s>]+)))re",
                          std::regex::icase);
    const std::regex base(R"re(<base\s+href="([^"]*)")re", std::regex::icase);
    const std::regex menuItem(R"re(\[null,'((?:[^'\\]|\\.)*)','((?:[^'\\]|\\.)*)')re");
    const fs::path canonicalRoot = fs::canonical(root);
    auto check = [&](const fs::path& from, std::string address) {
        if (address.empty() || address[0] == '#' || address.find(':') != std::string::npos) return;
        if (auto hash = address.find('#'); hash != std::string::npos) address.resize(hash);
        const fs::path target = (from / text::gbkToPath(address)).lexically_normal();
        std::error_code ec;
        const fs::path real = fs::weakly_canonical(target, ec);
        const auto rel = real.lexically_relative(canonicalRoot);
        if (!fs::exists(target) || rel.empty() || *rel.begin() == "..")
            broken.push_back(from.string() + " -> " + address);
    };
    for (const auto& e : fs::recursive_directory_iterator(root)) {
        if (!e.is_regular_file() || e.path().extension() != ".htm") continue;
        const std::string page = readAll(e.path());
        // Addresses are relative to the page's folder, or to its base.
        const fs::path folder = e.path().parent_path();
        fs::path from = folder;
        std::smatch m;
        std::string baseHref;
        if (std::regex_search(page, m, base)) {
            baseHref = m[1].str();
            check(folder, baseHref);
            from = (folder / text::gbkToPath(baseHref)).parent_path();
        }
        for (auto it = std::sregex_iterator(page.begin(), page.end(), attr);
             it != std::sregex_iterator(); ++it) {
            const auto& s = *it;
            const std::string a = s[1].matched   ? s[1].str()
                                  : s[2].matched ? s[2].str()
                                                 : s[3].str();
            if (a != baseHref) check(from, a);
        }
        if (e.path().filename() == "menu.htm")
            for (auto it = std::sregex_iterator(page.begin(), page.end(), menuItem);
                 it != std::sregex_iterator(); ++it) {
                std::string a = (*it)[2].str();
                // Undo the script escapes (\xNN).
                std::string plain;
                for (std::size_t i = 0; i < a.size(); ++i)
                    if (a[i] == '\\' && i + 3 < a.size() + 0 && a[i + 1] == 'x') {
                        plain += static_cast<char>(std::stoi(a.substr(i + 2, 2), nullptr, 16));
                        i += 3;
                    } else {
                        plain += a[i];
                    }
                check(root, plain);
            }
    }
    for (const char* kit : {"QZWSTree.js", "QZSOFT.js", "home.gif", "folder.gif", "folderopen.gif",
                            "page.gif", "theme.css"})
        check(root, kit);
    return broken;
}

TEST(PublishSite, EveryLinkResolvesInsideTheSite) {
    for (bool titles : {false, true}) {
        SmallBook b;
        SiteRequest r;
        r.folder = b.dir / "site";
        r.titlesAsNames = titles;
        auto made = publishSite(*b.book, r);
        ASSERT_TRUE(made.ok()) << made.error().message;
        EXPECT_EQ(made->directories, 4u);
        EXPECT_TRUE(made->leftOut.empty());
        EXPECT_TRUE(fs::exists(r.folder / "index.htm"));
        EXPECT_EQ(brokenLinks(r.folder), std::vector<std::string>{}) << titles;
        // The PDF leaf is in the site as a file of its own.
        const std::string menu = readAll(r.folder / "menu.htm");
        EXPECT_NE(menu.find(".pdf'"), std::string::npos);
        // Nothing of ours is left behind.
        for (const auto& e : fs::directory_iterator(r.folder))
            EXPECT_FALSE(e.path().filename().string().starts_with(".qzdoc")) << e.path();
        // The first page is the web page, with its pictures' folder as base.
        EXPECT_NE(
            readAll(r.folder / (titles ? "Vidud" : "bookpath") / "fristweb.htm").find("<base"),
            std::string::npos);
    }
}

TEST(PublishSite, HostileTitlesGetDistinctNamesInsideTheFolder) {
    SmallBook b;
    // Siblings with titles that clean to nothing, to dots, or to the same.
    b.name(0, "..");
    b.name(2, "../../escape");
    b.name(3, "..");
    b.addPage(*b.book, "e.jpg", test::randomBytes(50, 2));
    b.name(4, "<img src=x onerror=alert(1)>'\\");
    b.addPage(*b.book, "f.jpg", test::randomBytes(50, 3));
    b.name(5, "");
    // A Book title that would be a folder name outside.
    b.book->settings().setBookText("../../x!end!");
    SiteRequest r;
    r.folder = b.dir / "site";
    r.titlesAsNames = true;
    auto made = publishSite(*b.book, r);
    ASSERT_TRUE(made.ok()) << made.error().message;
    std::set<fs::path> files;
    for (const auto& e : fs::recursive_directory_iterator(b.dir.path()))
        if (e.is_regular_file() && e.path().string().find("/site/") == std::string::npos &&
            e.path().filename().string().rfind("src-", 0) != 0 &&
            e.path().string().find("/work/") == std::string::npos)
            ADD_FAILURE() << "written outside the site: " << e.path();
    for (const auto& e : fs::recursive_directory_iterator(r.folder))
        if (e.is_regular_file()) files.insert(e.path());
    // Four pictures and a text page kept apart, plus the web page.
    std::size_t pictures = 0;
    for (const auto& f : files) pictures += f.extension() == ".jpg";
    EXPECT_EQ(pictures, 3u);
    EXPECT_EQ(brokenLinks(r.folder), std::vector<std::string>{});
    const std::string menu = readAll(r.folder / "menu.htm");
    EXPECT_EQ(menu.find("<img src=x"), std::string::npos);
    EXPECT_EQ(menu.find("onerror=alert(1)>'"), std::string::npos);
}

TEST(PublishSite, StoppedRunLeavesTheFolderAsItWas) {
    SmallBook b;
    const fs::path site = b.dir / "site";
    fs::create_directories(site);
    std::ofstream(site / "index.htm") << "mine";
    Progress p;
    p.cancel();
    SiteRequest r;
    r.folder = site;
    auto made = publishSite(*b.book, r, &p);
    ASSERT_FALSE(made.ok());
    EXPECT_EQ(made.error().code, ErrorCode::Cancelled);
    std::vector<fs::path> left;
    for (const auto& e : fs::directory_iterator(site)) left.push_back(e.path().filename());
    EXPECT_EQ(left, std::vector<fs::path>{"index.htm"});
    EXPECT_EQ(readAll(site / "index.htm"), "mine");
}

TEST(PublishChm, FailedCompileKeepsTheOldTargetAndSaysWhy) {
    SmallBook b;
    const fs::path target = b.dir / "out.chm";
    std::ofstream(target) << "old chm";
    ChmRequest r;
    r.target = target;
    r.scratch = b.dir / "scratch";
    fs::path seen;
    auto failing = [&](const fs::path& folder, const std::string& project, Progress*) {
        seen = folder;
        EXPECT_TRUE(fs::exists(folder / project));
        // The project names only relative paths.
        const std::string hhp = readAll(folder / project);
        EXPECT_EQ(hhp.find(folder.string()), std::string::npos);
        return CompileOutcome{217, "Error: file not found"};
    };
    auto made = publishChm(*b.book, r, failing);
    ASSERT_FALSE(made.ok());
    EXPECT_NE(made.error().message.find("217"), std::string::npos);
    EXPECT_NE(made.error().message.find("Error: file not found"), std::string::npos);
    EXPECT_EQ(readAll(target), "old chm");
    EXPECT_FALSE(fs::exists(seen));  // the private folder is gone

    // A compiler that says it succeeded but wrote nothing fails too.
    auto silent = [](const fs::path&, const std::string&, Progress*) {
        return CompileOutcome{0, ""};
    };
    EXPECT_FALSE(publishChm(*b.book, r, silent).ok());
    EXPECT_EQ(readAll(target), "old chm");
}

TEST(PublishChm, ProjectListsTheShowableDirectories) {
    SmallBook b;
    ChmRequest r;
    r.target = b.dir / "out.chm";
    r.scratch = b.dir / "scratch";
    std::string contents, project, webPage;
    std::set<std::string> files;
    const std::string webId = b.book->tree().main()[0].record.directoryId();
    const std::string textId = b.book->tree().main()[1].record.directoryId();
    auto capture = [&](const fs::path& folder, const std::string& name, Progress*) {
        project = readAll(folder / name);
        webPage = readAll(folder / webId / (webId + ".htm"));
        contents = readAll(folder / "hhc.hhc");
        for (const auto& e : fs::recursive_directory_iterator(folder))
            if (e.is_regular_file())
                files.insert(e.path().lexically_relative(folder).generic_string());
        // Not a CHM file: refused after the project was looked at.
        std::ofstream(folder / "qzdoc-out.chm") << "chm";
        return CompileOutcome{0, ""};
    };
    EXPECT_FALSE(publishChm(*b.book, r, capture).ok());
    EXPECT_FALSE(fs::exists(r.target));
    // The PDF leaf is left out.
    EXPECT_EQ(contents.find("PDF"), std::string::npos);
    EXPECT_NE(contents.find(gbk("文字")), std::string::npos);
    // Each file of the [FILES] list exists in the project folder.
    const auto at = project.find("[FILES]\r\n");
    ASSERT_NE(at, std::string::npos);
    std::istringstream list(project.substr(at + 9));
    int listed = 0;
    for (std::string line; std::getline(list, line);) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.empty()) continue;
        ++listed;
        EXPECT_TRUE(files.count(line)) << line;
    }
    EXPECT_EQ(listed, 3);
    // The web page's "next" link leads to the text page's file.
    EXPECT_NE(webPage.find("href=\"../" + textId + ".htm\""), std::string::npos) << webPage;
}

// Identifiers from the Book become file names only when they are
// identifiers; a run stopped while compiling leaves no file.
TEST(PublishChm, HostileIdentifiersAndAStoppedCompile) {
    SmallBook b;
    b.book->tree().main()[1].record.setDirectoryId("../../../escape");
    b.book->tree().main()[3].record.setDirectoryId(b.book->tree().main()[0].record.directoryId());
    ChmRequest r;
    r.target = b.dir / "out.chm";
    r.scratch = b.dir / "scratch";
    std::set<std::string> files;
    auto stop = [&](const fs::path& folder, const std::string&, Progress* p) {
        for (const auto& e : fs::recursive_directory_iterator(folder))
            if (e.is_regular_file())
                files.insert(e.path().lexically_relative(folder).generic_string());
        p->cancel();
        return CompileOutcome{-1, "cancelled"};
    };
    Progress progress;
    auto made = publishChm(*b.book, r, stop, &progress);
    ASSERT_FALSE(made.ok());
    EXPECT_EQ(made.error().code, ErrorCode::Cancelled);
    EXPECT_FALSE(fs::exists(r.target));
    EXPECT_TRUE(files.count("d1.htm"));  // the text page, under a name of ours
    // The picture sharing the web page's identifier gets a name of its own.
    const std::string id = b.book->tree().main()[0].record.directoryId();
    EXPECT_TRUE(files.count(id + "/" + id + ".htm"));
    EXPECT_TRUE(files.count(id + "_2.jpg"));
    for (const auto& e : fs::recursive_directory_iterator(b.dir.path()))
        EXPECT_EQ(e.path().filename().string().find("escape"), std::string::npos) << e.path();
    EXPECT_TRUE(fs::is_empty(r.scratch));
}

#ifdef QZ_CHM_COMPILER
TEST(PublishChm, CompiledChmOpensWithItsTreeAndPages) {
    if (std::system("command -v chmcmd >/dev/null 2>&1") != 0) GTEST_SKIP() << "no chmcmd";
    SmallBook b;
    ChmRequest r;
    r.target = b.dir / "book.chm";
    r.scratch = b.dir / "scratch";
    r.options.frontPage = true;
    auto made = publishChm(*b.book, r, platform::chmCompiler());
    ASSERT_TRUE(made.ok()) << made.error().message;
    ASSERT_GT(fs::file_size(r.target), 0u);
    auto unpacked = pages::unpackChm(r.target, b.dir / "read", 64u << 20);
    ASSERT_TRUE(unpacked.ok()) << unpacked.error().message;
    EXPECT_EQ(unpacked->startPage.filename(), "index.htm");
    const std::string contents = readAll(b.dir / "read" / "hhc.hhc");
    for (const char* title : {"首页", "文字", "图片"})
        EXPECT_NE(contents.find(gbk(title)), std::string::npos) << title;
    // Every page the contents name is in the archive.
    const std::regex local(R"re(name="Local" value="([^"]*)")re");
    int pagesFound = 0;
    for (auto it = std::sregex_iterator(contents.begin(), contents.end(), local);
         it != std::sregex_iterator(); ++it, ++pagesFound)
        EXPECT_TRUE(fs::exists(b.dir / "read" / text::gbkToPath((*it)[1].str()))) << (*it)[1];
    EXPECT_EQ(pagesFound, 4);  // the front page and three Directories
    // The text page carries its Chinese words as HTML.
    bool found = false;
    for (const auto& e : fs::recursive_directory_iterator(b.dir / "read"))
        if (e.is_regular_file() && readAll(e.path()).find(gbk("汉字检索")) != std::string::npos)
            found = true;
    EXPECT_TRUE(found);
    // Nothing of the project is left in the scratch folder.
    EXPECT_TRUE(fs::is_empty(r.scratch));
}

// A directory listing of many chunks: every page is read back, the ones
// of the first chunk too.
TEST(PublishChm, EveryPageOfALargeChmIsReadBack) {
    if (std::system("command -v chmcmd >/dev/null 2>&1") != 0) GTEST_SKIP() << "no chmcmd";
    test::BookFixture b;
    auto book = b.makeBook();
    ASSERT_TRUE(book->createNew().ok());
    constexpr int kPages = 200;
    for (int i = 0; i < kPages; ++i) {
        const std::string text = "page " + std::to_string(i);
        b.addPage(*book, "p" + std::to_string(i) + ".txt", test::Bytes(text.begin(), text.end()));
    }
    ChmRequest r;
    r.target = b.dir / "big.chm";
    r.scratch = b.dir / "scratch";
    auto made = publishChm(*book, r, platform::chmCompiler());
    ASSERT_TRUE(made.ok()) << made.error().message;
    auto unpacked = pages::unpackChm(r.target, b.dir / "read", 64u << 20);
    ASSERT_TRUE(unpacked.ok()) << unpacked.error().message;
    int pagesRead = 0;
    for (const auto& e : fs::directory_iterator(b.dir / "read"))
        pagesRead += e.path().extension() == ".htm" && e.path().filename() != "qzblank.htm";
    EXPECT_EQ(pagesRead, kPages);
    EXPECT_TRUE(fs::exists(b.dir / "read" / "hhc.hhc"));
}
#endif

}  // namespace
}  // namespace qz::publish
