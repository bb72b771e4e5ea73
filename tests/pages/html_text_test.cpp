#include "pages/html_text.h"

#include <gtest/gtest.h>

#include "pages/page_wrappers.h"
#include "text/gbk_codec.h"

namespace qz::pages {
namespace {

std::string gbk(std::string_view utf8) {
    return text::utf8ToGbk(utf8).text;
}

TEST(HtmlText, BodyTextWithoutScriptsStylesOrComments) {
    const std::string page =
        "<html><head><title>T</title><style>p{color:red}</style></head>"
        "<body>First <b>bold</b><!-- note --><script>var a = '<p>';</script>"
        "<p>第二段 &amp; &lt;x&gt;&nbsp;end</p><div title=\"a>b\">c</div></body></html>";
    EXPECT_EQ(htmltostr(page), gbk("First bold\r\n第二段 & <x> end\r\nc\r\n"));
    // The same page in GBK.
    EXPECT_EQ(htmltostr(gbk(page)), gbk("First bold\r\n第二段 & <x> end\r\nc\r\n"));
    EXPECT_EQ(htmltostr1("a<b>c</b>d<e"), "acd");
}

TEST(HtmlText, TitleWithoutLineBreaks) {
    EXPECT_EQ(pageTitle("<title lang=zh>\r\n第一\r\n章 </title>"), gbk("第一章"));
    EXPECT_EQ(pageTitle("<body>none</body>"), "");
}

TEST(HtmlText, TheTitleIsTheFirstTitleElementOutsideCommentsAndScripts) {
    auto times = [](std::string_view s, std::size_t n) {
        std::string out;
        for (std::size_t i = 0; i < n; ++i) out += s;
        return out;
    };
    struct Case {
        const char* what;
        std::string html;
        std::string title;
    };
    const Case cases[] = {
        {"after a comment and a script",
         "<!-- <title>old</title> --><script>w('<title>no</title>')</script>"
         "<TITLE>A &amp; B</TITLE><title>second</title>",
         "A & B"},
        {"unclosed", "<title>open to the end", "open to the end"},
        {"a title tag name's longer cousin", "<titles>x</titles><title>y</title>", "y"},
        // Only the title element is parsed: pages that nest without end cost
        // no more than their bytes, and nothing recurses over their depth.
        {"after 300,000 nested elements", times("<b><i>", 300000) + "<title>deep</title>", "deep"},
        {"after 50,000 open tables", times("<table><tr><td>", 50000) + "<title>t</title>", "t"},
        {"a long title cut", "<title>" + times("x", 100000) + "</title>",
         times("x", (64u << 10) - 7)},
    };
    for (const auto& k : cases) EXPECT_EQ(pageTitle(k.html), k.title) << k.what;
}

TEST(HtmlText, AddressesAndReferencesToPaths) {
    EXPECT_EQ(webstrtofilepath("a%20b%7bc%7d%2b%23%3d%26%3F%2541"), "a b{c}+#=&?%41");
    EXPECT_EQ(htmlasicpath("&#20013;&#x4e2d;&#abc;"), gbk("中") + "&#x4e2d;&#abc;");
    struct Case {
        const char* path;
        int style;
        const char* expected;
    };
    const Case cases[] = {
        {"/a/b/page.htm", 1, "/a/b/page.files"},
        {"/a/b/page.htm", 2, "page.files"},
        {"/a/b/page.htm", 11, "/a/b/page_files"},
        {"/a/b/page.htm", 12, "page_files"},
        {"/a/b/page.htm", 5, "page"},
        {"/a/b/x_ytmpf.htm", 12, "x_files"},
        {"/a/b/.htm", 5, ".htm"},
    };
    for (const auto& c : cases) EXPECT_EQ(getnoextfile(c.path, c.style), c.expected) << c.path;
}

TEST(HtmlText, PlainTextAsParagraphs) {
    ParagraphStyle st;
    EXPECT_EQ(txttohtml("a<b\r\n", st),
              "<p style=\"line-height: 150%;margin-top: 0pt; margin-bottom: 0pt; text-indent: "
              "0pt; \">a&lt;b</p><p style=\"line-height: 150%;margin-top: 0pt; margin-bottom: "
              "0pt; text-indent: 0pt; \">\xA1\xA1</p>");
}

TEST(HtmlText, TheZoomScriptComesOutWhole) {
    const std::string page = "<html>\n<img src=a.jpg onmousewheel=\"return bbimg(this)\">\n" +
                             std::string(12, '\n') + zoomScript() + "</html>";
    const std::string plain = withoutZoom(page);
    EXPECT_EQ(plain.find("CheckComment"), std::string::npos) << plain;
    EXPECT_EQ(plain.find("resizepic"), std::string::npos);
    EXPECT_EQ(plain.find("bbimg"), std::string::npos);
    EXPECT_NE(plain.find("</html>"), std::string::npos);
}

}  // namespace
}  // namespace qz::pages
