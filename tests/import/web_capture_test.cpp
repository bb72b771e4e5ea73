/*
 * Exercises the page-capture routines: rewriteAttribute copies each local file a page names into a
 * side folder beside the output page and rewrites the reference, while outsideFiles, savehtml,
 * pageWebAddress, joinWebAddress and prepareForStoring are checked end to end. The Capture fixture
 * builds a temporary source folder of small files and passes one CopyMap to every call, so a file
 * already copied keeps its name until the map is cleared. Most cases are tables run in a loop,
 * each row resetting the output folder and the map so it does not depend on earlier rows. Expected
 * copy names are the base name, "qz", a running number, then the extension.
 */
#include "import/web_capture.h"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include "support/temp_dir.h"
#include "text/gbk_codec.h"

namespace qz::import {
namespace {

namespace fs = std::filesystem;

// Gives each test a fresh temporary tree with a source folder "src" holding the files the cases
// refer to, and an output folder "out" that the rewriters fill.
class Capture : public ::testing::Test {
  protected:
    // Writes the files the table rows name; "my pic.png" is reached through a percent escape, and
    // "noext" shows a copy with no extension keeps its bare name.
    void SetUp() override {
        put("pic.jpg", "P");
        put("bg.gif", "G");
        put("my pic.png", "S");
        put("other.htm", "<html></html>");
        put("noext", "N");
    }
    // Creates any missing folders first, so a name such as ".ssh/id_rsa" also makes the hidden
    // folder, and returns the full path for tests that need it.
    fs::path put(const std::string& name, const std::string& bytes) {
        const fs::path p = dir / "src" / name;
        fs::create_directories(p.parent_path());
        test::writeFile(p, bytes);
        return p;
    }
    // Fixes the page at src/page.htm and the output at out/page.htm, so relative references
    // resolve against src and copies land in out/page.files, listed in qzimagelist.txt; the
    // fixture's copies map is passed on every call so successive calls share it.
    std::string rewrite(std::string_view html, std::string_view pattern,
                        RewriteMode mode = RewriteMode::Attribute,
                        const CaptureOptions& options = {}) {
        return rewriteAttribute(dir / "src" / "page.htm", html, dir / "out" / "page.htm", mode,
                                pattern, "qzimagelist.txt", copies, options);
    }
    // Owns the temporary tree for the test's lifetime.
    test::TempDir dir;
    // Carried across rewrite calls; tests clear it to restart numbering at qz1.
    CopyMap copies;
};

TEST_F(Capture, TheAttributeRewriterTable) {
    struct Case {
        const char* html;
        const char* pattern;
        RewriteMode mode;
        const char* expected;
    };
    // Rows cover double, single and no quotes, a pattern matched regardless of case ("src=" finds
    // "SRC="), an unquoted value ending at the next space, CSS url() with and without quotes, and
    // references left alone: missing files, anchors, web addresses, empty values and an unclosed
    // quote.
    const Case cases[] = {
        {"<img src=\"pic.jpg\">", "src=", RewriteMode::Attribute,
         "<img src=\"page.files/picqz1.jpg\">"},
        {"<img SRC='pic.jpg'>", "src=", RewriteMode::Attribute,
         "<img SRC='page.files/picqz1.jpg'>"},
        {"<img src=pic.jpg>", "src=", RewriteMode::Attribute, "<img src=page.files/picqz1.jpg>"},
        {"<img src=pic.jpg alt=x>", "src=", RewriteMode::Attribute,
         "<img src=page.files/picqz1.jpg alt=x>"},
        // The same file twice: one copy, one name.
        {"<img src=\"pic.jpg\"><img src=\"pic.jpg\">", "src=", RewriteMode::Attribute,
         "<img src=\"page.files/picqz1.jpg\"><img src=\"page.files/picqz1.jpg\">"},
        {"a{background:url(bg.gif)}", "url(", RewriteMode::CssUrl,
         "a{background:url(page.files/bgqz1.gif)}"},
        {"a{background:url(\"bg.gif\")}", "url(", RewriteMode::CssUrl,
         "a{background:url(\"page.files/bgqz1.gif\")}"},
        // Escapes and numeric references name the file.
        {"<img src=\"my%20pic.png\">", "src=", RewriteMode::Attribute,
         "<img src=\"page.files/my picqz1.png\">"},
        {"<img src=\"&#112;ic.jpg\">", "src=", RewriteMode::Attribute,
         "<img src=\"page.files/picqz1.jpg\">"},
        {"<img src=\"noext\">", "src=", RewriteMode::Attribute, "<img src=\"page.files/noext\">"},
        // What does not name a local file stays as written.
        {"<a href=\"gone.htm\">", "href=", RewriteMode::Attribute, "<a href=\"gone.htm\">"},
        {"<a href=\"#top\">", "href=", RewriteMode::Attribute, "<a href=\"#top\">"},
        {"<a href=\"http://x.org/pic.jpg\">", "href=", RewriteMode::Attribute,
         "<a href=\"http://x.org/pic.jpg\">"},
        {"<a href=\"http:ml-第一章\">", "href=", RewriteMode::Attribute,
         "<a href=\"http:ml-第一章\">"},
        {"<img src=>", "src=", RewriteMode::Attribute, "<img src=>"},
        {"<img src=\"pic.jpg", "src=", RewriteMode::Attribute, "<img src=\"pic.jpg"},
    };
    // SetUp writes the source files again; clearing the map and the output folder makes every row
    // start numbering at qz1.
    for (const auto& c : cases) {
        SetUp();
        copies.clear();
        fs::remove_all(dir / "out");
        EXPECT_EQ(rewrite(c.html, c.pattern, c.mode), c.expected) << c.html;
    }
}

// Runs the CSS pass and then the attribute pass over the same text with the same list name.
TEST_F(Capture, CopiesAreSharedBetweenPatternsAndListedPerPattern) {
    std::string html = "<body background=\"bg.gif\"><div style=\"background:url(bg.gif)\">";
    // The CssUrl pass copies bg.gif as bgqz1.gif and records it in the map.
    html = rewriteAttribute(dir / "src" / "page.htm", html, dir / "out" / "page.htm",
                            RewriteMode::CssUrl, "url(", "qzbackimglist.txt", copies, {});
    // The attribute pass finds bg.gif already in the map and reuses bgqz1.gif, so no second copy
    // is made and the list keeps one CRLF-ended line.
    html = rewriteAttribute(dir / "src" / "page.htm", html, dir / "out" / "page.htm",
                            RewriteMode::Attribute, "background=", "qzbackimglist.txt", copies, {});
    EXPECT_EQ(html,
              "<body background=\"page.files/bgqz1.gif\">"
              "<div style=\"background:url(page.files/bgqz1.gif)\">");
    EXPECT_EQ(test::readFile(dir / "out" / "page.files" / "qzbackimglist.txt"), "bgqz1.gif\r\n");
    std::size_t files = 0;
    // Counts only regular files; the bool from is_regular_file adds 0 or 1.
    for (auto& e : fs::directory_iterator(dir / "out" / "page.files")) files += e.is_regular_file();
    EXPECT_EQ(files, 2u);  // the copy and the list
}

// With onlyExtensions set to "jpg", a gif reference is left as written; hidden folders and system
// paths are left too, while with default options a sibling folder of the page's folder is copied.
TEST_F(Capture, OnlyListedExtensionsAndNoSecretFiles) {
    CaptureOptions only;
    only.onlyExtensions = "jpg";
    EXPECT_EQ(rewrite("<img src=\"bg.gif\">", "src=", RewriteMode::Attribute, only),
              "<img src=\"bg.gif\">");
    // Nothing from a hidden folder beside the page.
    put(".ssh/id_rsa", "secret");
    EXPECT_EQ(rewrite("<img src=\".ssh/id_rsa\">", "src="), "<img src=\".ssh/id_rsa\">");
    EXPECT_EQ(rewrite("<img src=\"/proc/self/environ\">", "src="),
              "<img src=\"/proc/self/environ\">");
    // A sibling folder of the page is the user's own.
    const fs::path up = dir / "shared" / "logo.png";
    fs::create_directories(up.parent_path());
    test::writeFile(up, "L");
    EXPECT_EQ(rewrite("<img src=\"../shared/logo.png\">", "src="),
              "<img src=\"page.files/logoqz1.png\">");
}

// Each row runs with importFolder set to "imported" and an outside policy of Leave, Carry or
// Approved; a kept reference adds one report.left entry and creates no side folder.
TEST_F(Capture, FilesFromOutsideThePagesFolderComeOnlyWhenAllowed) {
    // Beside the page's folder: a file of the user's, a hidden key, links
    // to both from inside the page's folder, a pipe, and the imported folder.
    test::touch(dir / "outside" / "secret.txt", "S");
    test::touch(dir / "home" / ".ssh" / "id_rsa", "K");
    test::touch(dir / "imported" / "shared.png", "I");
    // Links inside the page's folder are judged by their targets: key.png leads to a hidden key
    // and is left even under Carry, link.txt leads outside and is left under Leave.
    fs::create_symlink(dir / "home" / ".ssh" / "id_rsa", dir / "src" / "key.png");
    fs::create_symlink(dir / "outside" / "secret.txt", dir / "src" / "link.txt");
    // A named pipe under a picture name is not a regular file, so its row expects it left.
    ASSERT_EQ(::mkfifo((dir / "src" / "pipe.jpg").c_str(), 0600), 0);
    // The approved set is given the canonical path of the outside file; under Approved, only the
    // row that supplies it gets a copy.
    const fs::path secret = fs::canonical(dir / "outside" / "secret.txt");
    struct Case {
        const char* html;
        RewriteMode mode;
        OutsideFiles outside;
        bool approveSecret;
        const char* expected;  // empty: left as it was
    };
    // Rows in order: system and hidden paths in several spellings are left under Carry; the
    // outside file follows the policy; a file in the import folder is copied even under Leave.
    const Case cases[] = {
        // Never: system folders in every spelling, hidden files, non-files.
        {"<img src=\"/etc/passwd\">", RewriteMode::Attribute, OutsideFiles::Carry, false, ""},
        {"<img src=\"file:///etc/passwd\">", RewriteMode::Attribute, OutsideFiles::Carry, false,
         ""},
        {"<img src=\"../../../../../../../../../etc/passwd\">", RewriteMode::Attribute,
         OutsideFiles::Carry, false, ""},
        {"a{background:url('file:///etc/passwd')}", RewriteMode::CssUrl, OutsideFiles::Carry, false,
         ""},
        {"<img src=\"key.png\">", RewriteMode::Attribute, OutsideFiles::Carry, false, ""},
        {"<img src=\"pipe.jpg\">", RewriteMode::Attribute, OutsideFiles::Carry, false, ""},
        // Outside: as the options say.
        {"<img src=\"../outside/secret.txt\">", RewriteMode::Attribute, OutsideFiles::Leave, false,
         ""},
        {"<img src=\"link.txt\">", RewriteMode::Attribute, OutsideFiles::Leave, false, ""},
        {"<img src=\"../outside/secret.txt\">", RewriteMode::Attribute, OutsideFiles::Carry, false,
         "<img src=\"page.files/secretqz1.txt\">"},
        {"<img src=\"../outside/secret.txt\">", RewriteMode::Attribute, OutsideFiles::Approved,
         false, ""},
        {"<img src=\"../outside/secret.txt\">", RewriteMode::Attribute, OutsideFiles::Approved,
         true, "<img src=\"page.files/secretqz1.txt\">"},
        // The imported folder's files are the page's own.
        {"<img src=\"../imported/shared.png\">", RewriteMode::Attribute, OutsideFiles::Leave, false,
         "<img src=\"page.files/sharedqz1.png\">"},
    };
    for (const auto& k : cases) {
        fs::remove_all(dir / "out");
        copies.clear();
        CaptureOptions options;
        options.outside = k.outside;
        options.importFolder = dir / "imported";
        if (k.approveSecret) options.approved = {secret};
        CaptureReport report;
        const std::string out =
            rewriteAttribute(dir / "src" / "page.htm", k.html, dir / "out" / "page.htm", k.mode,
                             k.mode == RewriteMode::CssUrl ? "url(" : "src=", "qzimagelist.txt",
                             copies, options, &report);
        // Empty expected text means the reference must stay exactly as in the input.
        const bool kept = *k.expected == '\0';
        EXPECT_EQ(out, kept ? std::string(k.html) : std::string(k.expected)) << k.html;
        EXPECT_EQ(report.left.size(), kept ? 1u : 0u) << k.html;
        if (kept) {
            EXPECT_FALSE(fs::exists(dir / "out" / "page.files")) << k.html;
        }
    }
}

TEST_F(Capture, OutsideFilesAreFoundWithoutCopyingAndALinkedSideFolderStaysBehind) {
    test::touch(dir / "outside" / "secret.txt", "S");
    put("page.htm",
        "<img src=\"pic.jpg\"><img src=\"../outside/secret.txt\"><img src=\"/etc/passwd\">"
        "<a href=\"../outside/none.txt\">x</a>");
    auto found = outsideFiles(dir / "src" / "page.htm", {});
    ASSERT_TRUE(found.ok());
    EXPECT_EQ(*found, std::set<fs::path>{fs::canonical(dir / "outside" / "secret.txt")});
    // Finding outside files creates no side folder beside the source page.
    EXPECT_FALSE(fs::exists(dir / "src" / "page.files"));

    // A side folder that is a link out of the page's folder is not copied.
    put("linked.htm", "<p>x</p>");
    // The page's side folder is a directory link pointing out of src; savehtml copies nothing
    // through it and records it as one left item.
    fs::create_directory_symlink(dir / "outside", dir / "src" / "linked.files");
    CaptureReport report;
    ASSERT_TRUE(savehtml(dir / "src" / "linked.htm", dir / "out" / "linked.htm", {}, &report));
    EXPECT_FALSE(fs::exists(dir / "out" / "linked.files" / "secret.txt"));
    EXPECT_EQ(report.left.size(), 1u);
}

// Deep nesting and an exhausted time limit make savehtml fail with ErrorCode::Refused and write no
// output page.
TEST_F(Capture, PagesNestedTooDeepOrTakingTooLongAreRefused) {
    // Repeats s n times.
    auto times = [](std::string_view s, std::size_t n) {
        std::string out;
        for (std::size_t i = 0; i < n; ++i) out += s;
        return out;
    };
    std::string manyPictures;
    // 80000 references to files that do not exist, so the cost is the scanning alone.
    for (int i = 0; i < 80000; ++i) manyPictures += "<img src=\"p" + std::to_string(i) + ".jpg\">";
    struct Case {
        const char* what;
        std::string html;
        std::chrono::milliseconds limit;
        bool refused;
    };
    // Rows: 5000 unclosed table/row/cell sets and 300000 unclosed b/i pairs are refused; 1000 divs
    // with many elements that take no end tag, plus divs inside script and comment text, stay
    // within bounds; the same large page is refused with a zero limit.
    const Case cases[] = {
        {"tables left open", "<title>t</title>" + times("<table><tr><td>", 5000),
         std::chrono::minutes(1), true},
        {"inline elements left open", times("<b><i>", 300000), std::chrono::minutes(1), true},
        {"deep within bounds, with elements that need no end",
         times("<div>", 1000) + times("<p>x<li>y<br><img src=pic.jpg>", 20000) + "<script>" +
             times("<div>", 5000) + "</script><!--" + times("<div>", 5000) + "-->",
         std::chrono::minutes(1), false},
        // Each reference costs the same however far into the page it is.
        {"many references", manyPictures, std::chrono::minutes(1), false},
        {"out of time", manyPictures, std::chrono::milliseconds(0), true},
    };
    for (const auto& k : cases) {
        fs::remove_all(dir / "out");
        put("page.htm", k.html);
        CaptureOptions options;
        options.timeLimit = k.limit;
        auto html = savehtml(dir / "src" / "page.htm", dir / "out" / "page.htm", options);
        // A failed result must carry the Refused code, and a success must leave the page on disk.
        EXPECT_EQ(!html, k.refused) << k.what;
        if (!html) {
            EXPECT_EQ(html.error().code, ErrorCode::Refused) << k.what;
        }
        EXPECT_EQ(fs::exists(dir / "out" / "page.htm"), !k.refused) << k.what;
    }
}

// A capture deletes the copies its list names that the new page no longer uses.
TEST_F(Capture, CopiesNoLongerNamedAreClearedOnTheNextCapture) {
    // The running number counts across files, so the second distinct file becomes bgqz2.gif.
    rewrite("<img src=\"pic.jpg\"><img src=\"bg.gif\">", "src=");
    const fs::path side = dir / "out" / "page.files";
    ASSERT_TRUE(fs::exists(side / "bgqz2.gif"));
    // A list naming a file outside the folder is never followed.
    test::writeFile(side / "qzimagelist.txt", "picqz1.jpg\r\nbgqz2.gif\r\n../keep.txt\r\n");
    test::writeFile(dir / "out" / "keep.txt", "k");
    copies.clear();
    // The second capture names only pic.jpg: bgqz2.gif is deleted, keep.txt survives, and the list
    // is rewritten with the current copy alone.
    rewrite("<img src=\"pic.jpg\">", "src=");
    EXPECT_TRUE(fs::exists(side / "picqz1.jpg"));
    EXPECT_FALSE(fs::exists(side / "bgqz2.gif"));
    EXPECT_TRUE(fs::exists(dir / "out" / "keep.txt"));
    EXPECT_EQ(test::readFile(side / "qzimagelist.txt"), "picqz1.jpg\r\n");
}

TEST_F(Capture, SavehtmlRunsEveryPassAndHandlesTheZoomScript) {
    put("page.htm",
        "<html><head><base href=\"x\"></head><body><img src=\"pic.jpg\">"
        "<a href=\"http:ml-Intro\">i</a><embed src=\"bg.gif\"></body></html>");
    // zoomMarks adds the onmousewheel handler to images; keepZoomScript keeps the script block the
    // handler calls.
    CaptureOptions zoom;
    zoom.zoomMarks = true;
    zoom.keepZoomScript = true;
    auto html = savehtml(dir / "src" / "page.htm", dir / "out" / "page.htm", zoom);
    ASSERT_TRUE(html.ok());
    EXPECT_EQ(html->find("<base"), std::string::npos);
    EXPECT_NE(
        html->find("<img src=\"page.files/picqz1.jpg\" onmousewheel=\"return bbimg(this)\" >"),
        std::string::npos)
        << *html;
    EXPECT_NE(html->find("http://ml-Intro"), std::string::npos);
    EXPECT_NE(html->find("function CheckComment(){"), std::string::npos);
    EXPECT_EQ(test::readFile(dir / "out" / "page.htm"), *html);
    // Stored again without the zoom: the marks and the script go.
    test::writeFile(dir / "src" / "page2.htm", *html);
    // Saving that output again with default options removes both the handlers and the script.
    auto plain = savehtml(dir / "src" / "page2.htm", dir / "out" / "page2.htm", {});
    ASSERT_TRUE(plain.ok());
    EXPECT_EQ(plain->find("bbimg"), std::string::npos) << *plain;
    EXPECT_EQ(plain->find("CheckComment"), std::string::npos);
}

// pageWebAddress reads a base href in any case or quoting, skipping a base tag without href, or
// else a saved-from-url comment; a relative base or a file: address gives an empty string.
TEST_F(Capture, APageFromTheWebKnowsItsAddressAndJoinsReferencesToIt) {
    struct Case {
        const char* html;
        const char* address;
    };
    for (const auto& c : std::initializer_list<Case>{
             {"<HEAD><BASE HREF=\"https://a.cn/x/p.htm\"></HEAD>", "https://a.cn/x/p.htm"},
             {"<base target=_top><base href='http://a.cn/'>", "http://a.cn/"},
             {"<base href=http://a.cn/d/ >", "http://a.cn/d/"},
             {"<!-- saved from url=(0022)http://a.cn/y/q.html -->\n<html>", "http://a.cn/y/q.html"},
             {"<base href=\"x/\"><html>", ""},  // not an address of the web
             {"<html><body>saved from url=(0010)file:///c</body>", ""},
         })
        EXPECT_EQ(pageWebAddress(c.html), c.address) << c.html;

    struct Join {
        const char *base, *ref, *joined;
    };
    // Rows: plain relative joins, query and fragment of the base dropped, dot segments resolved, a
    // bare host given "/", root-relative, scheme-relative taking the base's scheme, extra ".."
    // stopping at the root with the query kept, and backslashes turned into slashes.
    for (const auto& j : std::initializer_list<Join>{
             {"http://a.cn/x/p.htm", "img/b.gif", "http://a.cn/x/img/b.gif"},
             {"http://a.cn/x/p.htm?id=3#top", "../c.css", "http://a.cn/c.css"},
             {"http://a.cn/x/", "./d/../e.png", "http://a.cn/x/e.png"},
             {"http://a.cn", "f.png", "http://a.cn/f.png"},
             {"https://a.cn/x/p.htm", "/root.js", "https://a.cn/root.js"},
             {"https://a.cn/x/p.htm", "//cdn.cn/g.js", "https://cdn.cn/g.js"},
             {"http://a.cn/x/p.htm", "../../../h.png?v=1", "http://a.cn/h.png?v=1"},
             {"http://a.cn/x/p.htm", "img\\i.png", "http://a.cn/x/img/i.png"},
         })
        EXPECT_EQ(joinWebAddress(j.base, j.ref), j.joined) << j.ref;
}

// A page saved from the web without some of its files: what it has is
// taken in, what it lacks is referred to where the page came from; page
// links and the page's own anchors stay as written.
TEST_F(Capture, WhatAPageFromTheWebLacksIsTakenFromItsAddress) {
    const std::string page =
        "<!-- saved from url=(0024)http://a.cn/news/p.html -->\n"
        "<html><head><base href=\"http://a.cn/news/p.html\"></head><body>"
        "<img src=\"pic.jpg\"><img src=\"photos/gone.jpg\"><img src=\"/logo.png\">"
        "<img src=\"data:image/gif;base64,R0lG\"><a href=\"more.htm\">m</a>"
        "<a href=\"#top\">t</a><div style=\"background:url(../bg/back.gif)\"></div>"
        "</body></html>";
    put("web.htm", page);
    auto html = savehtml(dir / "src" / "web.htm", dir / "out" / "web.htm", {});
    ASSERT_TRUE(html.ok());
    // Present files are copied, missing ones joined to the page's address; rooted paths, data
    // URIs, page links and anchors stay as written.
    for (const char* expected : {
             "<img src=\"web.files/picqz1.jpg\">",
             "<img src=\"http://a.cn/news/photos/gone.jpg\">",
             "<img src=\"/logo.png\">",  // a rooted path is a file of this machine
             "<img src=\"data:image/gif;base64,R0lG\">",
             "<a href=\"more.htm\">",
             "<a href=\"#top\">",
             "url(http://a.cn/bg/back.gif)",
         })
        EXPECT_NE(html->find(expected), std::string::npos) << expected << "\n" << *html;
    EXPECT_EQ(html->find("<base"), std::string::npos);

    // The address the caller gives wins over what the page says; without
    // any, a missing file stays as written.
    CaptureOptions given;
    // baseAddress set by the caller replaces the address read from the page.
    given.baseAddress = "https://b.cn/other/";
    html = savehtml(dir / "src" / "web.htm", dir / "out" / "web.htm", given);
    ASSERT_TRUE(html.ok());
    EXPECT_NE(html->find("\"https://b.cn/other/photos/gone.jpg\""), std::string::npos) << *html;
    // A page with no address of its own leaves a missing file's reference unchanged.
    put("local.htm", "<html><body><img src=\"photos/gone.jpg\"></body></html>");
    html = savehtml(dir / "src" / "local.htm", dir / "out" / "local.htm", {});
    ASSERT_TRUE(html.ok());
    EXPECT_NE(html->find("<img src=\"photos/gone.jpg\">"), std::string::npos) << *html;
}

TEST_F(Capture, AUtf8PageIsSearchedByBytesAndAGbkPageByCharacters) {
    // In UTF-8, "中" is E4 B8 AD: read as GBK pairs the last byte would
    // swallow the "s" of "src=".
    EXPECT_EQ(rewrite("中src=\"pic.jpg\"", "src="), "中src=\"page.files/picqz1.jpg\"");
    // In GBK, a trail byte that looks like "s" never starts a match.
    const std::string gbkTrap =
        "\x81s"
        "rc=\"pic.jpg\"";
    EXPECT_EQ(rewrite(gbkTrap, "src="), gbkTrap);
}

// prepareForStoring rewrites references into the program's qzomusic folder as "qzwsexepath+" plus
// the file name, deletes listed music no longer referenced, matches names regardless of case so
// Kept.MP3 keeps kept.mp3, and does not follow a list entry leading out of the side folder.
TEST_F(Capture, AStoredPageNamesTheProgramsMediaByItsMarkAndDropsUnusedMusic) {
    const fs::path program = dir / "program";
    const fs::path page = dir / "out" / "page.htm";
    fs::create_directories(page.parent_path() / "page.files");
    test::writeFile(page, "<bgsound src=\"" + (program / "qzomusic" / "a.mp3").string() +
                              "\"><embed src=\"page.files/Kept.MP3\">");
    test::writeFile(page.parent_path() / "page.files" / "kept.mp3", "k");
    test::writeFile(page.parent_path() / "page.files" / "gone.mp3", "g");
    test::writeFile(page.parent_path() / "page.files" / "qzmusiclist.txt",
                    "kept.mp3\r\ngone.mp3\r\n../../keep.txt\r\n");
    test::writeFile(dir / "keep.txt", "k");
    ASSERT_TRUE(prepareForStoring(page, program).ok());
    EXPECT_EQ(test::readFile(page),
              "<bgsound src=\"qzwsexepath+a.mp3\"><embed src=\"page.files/Kept.MP3\">");
    EXPECT_TRUE(fs::exists(page.parent_path() / "page.files" / "kept.mp3"));
    EXPECT_FALSE(fs::exists(page.parent_path() / "page.files" / "gone.mp3"));
    EXPECT_TRUE(fs::exists(dir / "keep.txt"));
}

}  // namespace
}  // namespace qz::import
