// The pieces of a published Book: names and escaping of hostile titles,
// page finishing, the CHM project files and the site's menu data.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "publish/chm_project.h"
#include "publish/page_finish.h"
#include "publish/web_site.h"
#include "text/gbk_codec.h"

namespace qz::publish {
namespace {

// Converts a UTF-8 literal to GBK bytes so that the expectations are in the same encoding the
// publishing functions work in; only the converted text of the result is kept.
std::string gbk(std::string_view utf8) {
    return text::utf8ToGbk(utf8).text;
}

// A GBK character whose trail byte is '\\' (0x5C), and one whose trail is '|'.
const std::string kTrailBackslash = "\x81\x5C";
const std::string kTrailBar = "\x81\x7C";

// Each case pairs raw title bytes with the cleaned result. The last two check that a GBK pair
// whose trail byte equals '\\' or '|' survives while a lone '|' is removed, and that a lead byte
// left unfinished at the end is dropped rather than kept as half a character.
TEST(PublishNames, CleanTitleDropsMarkupCharactersButKeepsWholeCharacters) {
    struct Case {
        std::string in, out;
    } cases[] = {
        {"a/b:c?", "abc"},
        {"x<script>'\"|*\\", "xscript"},
        {"line\r\nbreak", "linebreak"},
        {"a-->b", "ab"},
        {kTrailBackslash + "|" + kTrailBar, kTrailBackslash + kTrailBar},
        {gbk("中文") + "\xD6", gbk("中文")},  // a trailing half character
    };
    // Streaming c.in makes a failing case name its input.
    for (const auto& c : cases) EXPECT_EQ(cleanTitle(c.in), c.out) << c.in;
}

// Whenever cleaning leaves nothing, or only dots and spaces, safeName returns the given default
// "F", so no name can resolve to the folder itself or its parent. Leading dots and trailing dots
// and spaces are stripped, and '%', '#' and control bytes are dropped.
TEST(PublishNames, SafeNamesNeverLeaveTheFolder) {
    struct Case {
        std::string in, out;
    } cases[] = {
        {"", "F"},
        {".", "F"},
        {"..", "F"},
        {"...", "F"},
        {"  ", "F"},
        {".hidden", "hidden"},
        {"name. ", "name"},
        {"a%2f#b", "a2fb"},
        {std::string("a\x01"
                     "b"),
         "ab"},
        {kTrailBackslash, kTrailBackslash},
    };
    // After the loop, the third argument gives a limit of 5: three GBK characters take six bytes,
    // so only the first two whole characters (four bytes) fit.
    for (const auto& c : cases) EXPECT_EQ(safeName(c.in, "F"), c.out) << c.in;
    // Cut at a whole character.
    EXPECT_EQ(safeName(gbk("中文字"), "F", 5), gbk("中文"));
}

// Only the exact braced 8-4-4-4-12 hex form passes. The rejected inputs are empty, one digit
// short, a path climbing upward, text after the brace, a '/' in place of a hyphen, and dots in
// place of digits.
TEST(PublishNames, DirectoryIdPattern) {
    EXPECT_TRUE(isDirectoryId("{0A1B2C3D-4E5F-6071-8293-A4B5C6D7E8F9}"));
    for (const char* bad :
         {"", "{0A1B2C3D-4E5F-6071-8293-A4B5C6D7E8F}", "../../../../etc/passwd",
          "{0A1B2C3D-4E5F-6071-8293-A4B5C6D7E8F9}x", "{0A1B2C3D/4E5F-6071-8293-A4B5C6D7E8F9}",
          "{..1B2C3D-4E5F-6071-8293-A4B5C6D7E8F9}"})
        EXPECT_FALSE(isDirectoryId(bad)) << bad;
}

// htmlEscape turns the five markup characters into entities. jsEscape writes the quote, backslash,
// angle brackets and newline as \xNN escapes, so the text cannot end a string literal or a script
// element. The GBK cases show that both functions walk by character.
TEST(PublishNames, EscapingForHtmlAndScript) {
    EXPECT_EQ(htmlEscape("<a href='x'>\"&"), "&lt;a href=&#39;x&#39;&gt;&quot;&amp;");
    EXPECT_EQ(jsEscape("a'b\\c</script>\n"), "a\\x27b\\x5Cc\\x3C/script\\x3E\\x0A");
    // A trail byte that looks like a backslash belongs to its character.
    EXPECT_EQ(jsEscape(kTrailBackslash + "'"), kTrailBackslash + "\\x27");
    EXPECT_EQ(htmlEscape(kTrailBar), kTrailBar);
}

// With a default TextLook each source line becomes one zero-margin paragraph at 150% line height,
// and "a<b" is escaped. The empty line between the two CR LF pairs becomes a paragraph holding a
// full-width space instead of an empty one.
TEST(PublishPages, RichTextParagraphsAndFonts) {
    TextLook look;
    EXPECT_EQ(textPageBody("a<b\r\n\r\nc", look),
              "<p style=\"line-height: 150%;margin-top: 0; margin-bottom: 0; text-indent: 0; \">"
              "a&lt;b</p>\r\n"
              "<p style=\"line-height: 150%;margin-top: 0; margin-bottom: 0; text-indent: 0; \">" +
                  gbk("\u3000") +
                  "</p>\r\n"
                  "<p style=\"line-height: 150%;margin-top: 0; margin-bottom: 0; text-indent: 0; "
                  "\">c</p>");
    look.fontSize = 12;
    look.fontName = "SimSun";
    // The colour is stored blue-green-red, so 0x0000FF comes out as #FF0000 in the font tag.
    look.colour = 0x0000FF;  // red
    look.lineSpacingPercent = 200;
    const std::string body = textPageBody("x", look);
    EXPECT_NE(body.find("line-height: 200%;"), std::string::npos);
    EXPECT_NE(body.find("<font size=\"3\" color=\"#FF0000\" face=\"SimSun\">x</font></p>"),
              std::string::npos);
    // Point sizes fall into ranges: up to 8 gives 1, 9–10 gives 2, 11–12 gives 3, 13–14 gives 4,
    // 15–18 gives 5, 19–24 gives 6 and 25–36 gives 7. Above 36 the size goes back to 3, as the 37
    // case shows.
    const std::pair<int, int> sizes[] = {{8, 1},  {9, 2},  {10, 2}, {11, 3}, {12, 3},
                                         {13, 4}, {14, 4}, {15, 5}, {18, 5}, {19, 6},
                                         {24, 6}, {25, 7}, {36, 7}, {37, 3}};
    for (auto [points, html] : sizes) EXPECT_EQ(htmlFontSize(points), html) << points;
}

// What follows </html> is outside the document.
std::string afterDocument(const std::string& page) {
    // rfind takes the last </html>, and 7 is that tag's length, so the result is everything after
    // it.
    const auto at = page.rfind("</html>");
    return at == std::string::npos ? "<no /html>" : page.substr(at + 7);
}

// Every Finishing setting is turned on at once to check where each piece lands. The transition
// meta and the head snippet go before </head> and the script goes inside the body. The body
// snippet follows the opening tag, which gains the background, and the end snippet sits just
// before </body>. The new title replaces the old one, escaped.
TEST(PublishPages, FinishingKeepsThePageWellFormed) {
    const std::string page = "<html><head><title>old</title></head><body><p>x</p></body></html>";
    Finishing f;
    f.title = "A&B <i>";
    f.transitions = true;
    f.transitionNumber = 7;
    f.scrollScript = true;
    f.snippetBody = "<!--s1-->";
    f.snippetEnd = "<!--s2-->";
    f.snippetHead = "<!--s3-->";
    f.background = "../image/qzbkpic.jpg";
    const std::string out = finishPage(page, f);
    EXPECT_EQ(afterDocument(out), "");
    const auto head = out.find("</head>");
    EXPECT_LT(out.find("Page-Enter"), head);
    EXPECT_LT(out.find("Transition=7"), head);
    EXPECT_LT(out.find("<!--s3-->"), head);
    EXPECT_GT(out.find("<script"), out.find("<body"));
    EXPECT_LT(out.find("</script>"), out.find("</body>"));
    EXPECT_NE(out.find("<title>A&amp;B &lt;i&gt;</title>"), std::string::npos);
    EXPECT_EQ(out.find("old"), std::string::npos);
    EXPECT_NE(out.find("<body background=\"../image/qzbkpic.jpg\"><!--s1--><p>"),
              std::string::npos);
    EXPECT_NE(out.find("<!--s2--></body>"), std::string::npos);

    // Without a title element one goes into the head.
    const std::string titled = setTitle("<html><head></head><body></body></html>", "T");
    // The inserted element is followed by CR LF directly before </head>.
    EXPECT_NE(titled.find("<title>T</title>\r\n</head>"), std::string::npos);
}

// The page holds a picture in two forms: a VML shape inside a conditional comment and a plain img
// fallback with its own markers. The VML block and the fallback markers are removed and the img is
// kept. A bare v:imagedata outside any block becomes an img in place, which leaves the doubled
// space in the expectation.
TEST(PublishPages, WordPicturesBecomeImages) {
    const std::string page =
        "<body><!--[if gte vml 1]><v:shape><v:imagedata src=\"a.files/image001.png\"/>"
        "</v:shape><![endif]--><![if !vml]><img src=\"a.files/image002.gif\"><![endif]>"
        "<v:imagedata src=\"b.png\"></body>";
    const std::string out = replaceVmlPictures(page);
    EXPECT_EQ(out, "<body><img src=\"a.files/image002.gif\"><img  src=\"b.png\"></body>");
}

TEST(PublishPages, ProgramLinksLeadToPublishedFiles) {
    // Three published Directories; the page is the first one's.
    const std::string id = "{0A1B2C3D-4E5F-6071-8293-A4B5C6D7E8F9}";
    // resolve answers a link target: the Directory id maps to its published file, and the two
    // navigation words map to the previous page (empty here) and the next page. Anything else
    // gives nullopt.
    auto resolve = [&](std::string_view t) -> std::optional<std::string> {
        if (t == id) return std::string("c.htm");
        if (t == gbk("上一页")) return std::string();  // nothing before the first
        if (t == gbk("下一页")) return std::string("b.htm");
        return std::nullopt;
    };
    // The scheme and "ml-" prefix are matched regardless of case, and %7b/%7d become braces before
    // lookup. A target that resolve does not know keeps only the part after the prefix, so the
    // stray quote in x"y passes through.
    const std::string page =
        "<a href=\"http://ml-%7b0A1B2C3D-4E5F-6071-8293-A4B5C6D7E8F9%7d\">"
        "<a href=\"HTTP://ML-" +
        gbk("上一页") + "\"><a href=\"http://ml-" + gbk("下一页") +
        "\"><a href=\"http://ml-x\"y\">";
    EXPECT_EQ(rewriteProgramLinks(page, resolve),
              "<a href=\"c.htm\"><a href=\"\"><a href=\"b.htm\"><a href=\"x\"y\">");
    // A page without such links comes back as it was.
    EXPECT_EQ(rewriteProgramLinks("<a href=\"http://example.com\">", resolve),
              "<a href=\"http://example.com\">");
}

// Splits on CR LF only; a lone LF stays inside its line. The text after the last CR LF becomes the
// final element even when empty, so "a\r\n" gives {"a", ""}.
std::vector<std::string> lines(const std::string& s) {
    std::vector<std::string> out;
    std::size_t from = 0;
    for (auto at = s.find("\r\n"); at != std::string::npos; at = s.find("\r\n", from)) {
        out.push_back(s.substr(from, at - from));
        from = at + 2;
    }
    out.push_back(s.substr(from));
    return out;
}

// Each search resumes one byte after the last hit, so overlapping matches count: "aaa" holds "aa"
// twice.
int count(const std::string& s, std::string_view what) {
    int n = 0;
    for (auto at = s.find(what); at != std::string::npos; at = s.find(what, at + 1)) ++n;
    return n;
}

// Lines are checked by fixed index, so the order of the [OPTIONS] keys is part of what is tested.
TEST(ChmProject, ProjectFileLines) {
    ChmOptions o;
    const std::vector<ChmEntry> entries{{0, "A", "a.htm"}, {1, "B", "b.jpg"}, {2, "C", "c.htm"}};
    auto p = chmProject(o, gbk("书名"), "out.chm", entries, {"a.htm", "b.jpg", "c.htm"});
    auto l = lines(p.project);
    ASSERT_GE(l.size(), 20u);
    EXPECT_EQ(l[0], "[OPTIONS]");
    EXPECT_EQ(l[2], "Compiled file=out.chm");
    EXPECT_EQ(l[3], "Contents file=hhc.hhc");
    EXPECT_EQ(l[5], "Default topic=a.htm");
    EXPECT_EQ(l[7], "Full-text search=Yes");
    EXPECT_EQ(l[8], "Index file=hhk.hhk");
    EXPECT_EQ(l[9], gbk("Language=0x804 中文(中国)"));
    EXPECT_EQ(l[10], "Title=" + gbk("书名"));
    EXPECT_EQ(l[13], "[WINDOWS]");
    EXPECT_EQ(l[14],
              "Main=\"" + gbk("书名") +
                  "\",\"hhc.hhc\",\"hhk.hhk\",\"a.htm\",\"a.htm\",,,,,0x61520,200,0x304E,,,,,0");
    EXPECT_EQ(l[15], "[FILES]");
    EXPECT_EQ(l[16], "a.htm");
    // This is the same style number written in the Main window line.
    EXPECT_EQ(chmNavigationStyle(o), 0x61520u);

    // Index off, no search, a window rectangle, the front page.
    o.index = false;
    o.search = false;
    o.frontPage = true;
    o.noToolbar = true;
    o.window = std::array<int, 4>{10, 20, 800, 600};
    // The title carries a CR LF and a section header. The expected output shows the break removed,
    // so "[FILES]" stays inside the Title line.
    p = chmProject(o, "T\r\n[FILES]", "out.chm", entries, {"a.htm"});
    l = lines(p.project);
    EXPECT_EQ(l[5], "Default topic=index.htm");
    EXPECT_EQ(l[7], "Full-text search=No");
    EXPECT_EQ(l[8], "");
    EXPECT_EQ(l[10], "Title=T[FILES]");  // a title cannot start a section
    EXPECT_NE(l[14].find(",\"\",\"index.htm\""), std::string::npos);
    // The rectangle goes in as left, top, width, height and comes out as left, top, right, bottom:
    // 10+800=810 and 20+600=620. With these options the style becomes 0x69120 instead of 0x61520.
    EXPECT_NE(l[14].find(",0x69120,200,0x304E,[10,20,810,620],,,,0"), std::string::npos);
    EXPECT_EQ(l[16], "index.htm");
    EXPECT_NE(p.front.find("<a href=\"c.htm\">C</a>"), std::string::npos);
}

// Levels 0,1,2,0,1,2 give the outer list plus one list for each of the four steps down, five <UL>
// in all, and each must be closed.
TEST(ChmProject, ContentsNestByLevelAndAreBalanced) {
    ChmOptions o;
    const std::vector<ChmEntry> entries{{0, "A", "a.htm"},  {1, "B", "b.htm"}, {2, "C", "c.htm"},
                                        {0, "D&", "d.htm"}, {1, "E", "e.htm"}, {2, "F\"", "f.htm"}};
    auto p = chmProject(o, "T", "out.chm", entries, {});
    EXPECT_EQ(count(p.contents, "<UL>"), count(p.contents, "</UL>"));
    EXPECT_EQ(count(p.contents, "<UL>"), 5);
    EXPECT_NE(p.contents.find("value=\"D&amp;\""), std::string::npos);
    EXPECT_NE(p.contents.find("value=\"F&quot;\""), std::string::npos);
    // The index lists every entry with its name twice, flat.
    EXPECT_EQ(count(p.index, "<UL>"), 1);
    // Six entries with two Name params each make twelve.
    EXPECT_EQ(count(p.index, "<param name=\"Name\""), 12);
    // CR LF only.
    for (const auto* f : {&p.project, &p.contents, &p.index})
        for (std::size_t i = 0; i < f->size(); ++i) {
            if ((*f)[i] == '\n') {
                ASSERT_TRUE(i > 0 && (*f)[i - 1] == '\r');
            }
        }
}

// Each item is written as [null,'title','address',null. A child list opens inside its parent
// before the parent's closing bracket, and every element, the last one included, is followed by a
// comma.
TEST(WebSite, MenuDataOfTheExampleTree) {
    const std::vector<MenuItem> items{{0, "A", "a"}, {1, "B", "b"}, {1, "C", "c"}, {0, "D", "d"}};
    EXPECT_EQ(menuData(items),
              "var menu =[\r\n"
              "[null,'A','a',null,\r\n"
              "[null,'B','b',null],\r\n"
              "[null,'C','c',null],\r\n"
              "],\r\n"
              "[null,'D','d',null],];");
}

// The nesting depth the brackets of menu data reach, or -1 when they do
// not balance.
int bracketDepth(const std::string& data) {
    int depth = 0, deepest = 0;
    bool quoted = false;
    for (std::size_t i = 0; i < data.size(); ++i) {
        const char c = data[i];
        // Skipping the byte after a backslash keeps an escaped quote or bracket from toggling
        // quoting or changing the depth.
        if (c == '\\') {
            ++i;
        }
        if (c == '\'') quoted = !quoted;
        if (quoted) continue;
        if (c == '[') deepest = std::max(deepest, ++depth);
        if (c == ']' && --depth < 0) return -1;
    }
    // Unbalanced brackets or an unclosed string give -1.
    return depth == 0 && !quoted ? deepest : -1;
}

// The outer array counts as one level and each item's bracket as one more, so a lone level-0 item
// reaches 2 and {0,1,2} reaches 4. A jump from 0 to 3 reaches only 3, so skipped levels add no
// brackets. A quote, '<' and backslash in every title and address check that escaping keeps the
// count right.
TEST(WebSite, MenuDataBalancesWhateverTheLastLevel) {
    struct Case {
        std::vector<int> levels;
        int depth;
    } cases[] = {
        {{0}, 2}, {{0, 1, 2}, 4}, {{0, 1, 2, 0}, 4}, {{0, 1, 1, 2, 3, 0, 1}, 5}, {{0, 3}, 3},
    };
    for (const auto& c : cases) {
        std::vector<MenuItem> items;
        for (int l : c.levels) items.push_back({l, "t'<\\", "a'b"});
        const std::string data = menuData(items);
        EXPECT_EQ(bracketDepth(data), c.depth) << data;
    }
}

// The title must come out escaped in both pages, so it can neither close the title element nor
// open a script.
TEST(WebSite, TitleIsEscapedInFrontAndMenuPages) {
    const std::string hostile = "</title><script>alert('x')</script>";
    const std::string front = siteFrontPage(hostile, "bookpath/fristweb.htm");
    EXPECT_EQ(front.find("<script>"), std::string::npos);
    const std::string menu = siteMenuPage(hostile, "var menu =[];");
    EXPECT_EQ(menu.find("alert('x')"), std::string::npos);
    EXPECT_EQ(menu.find("</script>alert"), std::string::npos);
}

// Each GIF must start with the GIF89a signature and end with the ';' trailer. The name list holds
// every file the menu page loads.
TEST(WebSite, KitHasEveryFileTheMenuPageUses) {
    auto kit = siteKit();
    std::vector<std::string> names;
    for (const auto& [name, bytes] : kit) {
        names.push_back(name);
        ASSERT_FALSE(bytes.empty()) << name;
        if (name.ends_with(".gif")) {
            EXPECT_EQ(bytes.substr(0, 6), "GIF89a");
            EXPECT_EQ(bytes.back(), ';');
        }
    }
    for (const char* needed : {"QZWSTree.js", "QZSOFT.js", "theme.css", "home.gif", "folder.gif",
                               "folderopen.gif", "page.gif"})
        EXPECT_NE(std::find(names.begin(), names.end(), needed), names.end()) << needed;
}

// chmContentsItems reads a contents file back. With a front page an extra level-0 item for
// index.htm comes first, so every entry sits one place later. The &amp; written for "A&B" is
// decoded back.
TEST(WebSite, ChmContentsBecomeMenuItems) {
    ChmOptions o;
    o.frontPage = true;
    const std::vector<ChmEntry> entries{
        {0, "A&B", "a.htm"}, {1, "B", "x/b.htm"}, {2, "C", "c.htm"}, {0, "D", "d.htm"}};
    const auto p = chmProject(o, "T", "out.chm", entries, {});
    const auto items = chmContentsItems(p.contents);
    ASSERT_EQ(items.size(), 5u);  // the front page first
    EXPECT_EQ(items[0].address, "index.htm");
    EXPECT_EQ(items[1].title, "A&B");
    const int levels[] = {0, 0, 1, 2, 0};
    for (std::size_t i = 0; i < items.size(); ++i) EXPECT_EQ(items[i].level, levels[i]) << i;
    EXPECT_EQ(items[2].address, "x/b.htm");
}

}  // namespace
}  // namespace qz::publish
