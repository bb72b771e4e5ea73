/*
 * Checks the helpers that turn HTML into text and paths. It covers body text with scripts, styles
 * and comments dropped, the encoding that text is read in, the page title, percent and entity
 * decoding, companion folder names, plain text turned into paragraphs, and removal of the zoom
 * script. Most results are compared in GBK, so expectations are written as UTF-8 literals and
 * passed through gbk().
 */
#include "pages/html_text.h"

#include <gtest/gtest.h>

#include "pages/page_wrappers.h"
#include "text/gbk_codec.h"

namespace qz::pages {
namespace {

// Keeps only the converted text of utf8ToGbk's result, so expected strings written in UTF-8 source
// compare against the GBK bytes the helpers return.
std::string gbk(std::string_view utf8) {
    return text::utf8ToGbk(utf8).text;
}

TEST(HtmlText, BodyTextWithoutScriptsStylesOrComments) {
    // Each trap here must leave no mark on the output: a '<p>' inside a script string, a comment,
    // a style block, and a quoted '>' inside an attribute value. "c" still comes out, so the
    // quoted '>' does not end the div tag early.
    const std::string page =
        "<html><head><title>T</title><style>p{color:red}</style></head>"
        "<body>First <b>bold</b><!-- note --><script>var a = '<p>';</script>"
        "<p>第二段 &amp; &lt;x&gt;&nbsp;end</p><div title=\"a>b\">c</div></body></html>";
    // Paragraph and div ends become "\r\n", the entities decode, and &nbsp; becomes a plain space.
    EXPECT_EQ(htmltostr(page), gbk("First bold\r\n第二段 & <x> end\r\nc\r\n"));
    // The same page in GBK.
    EXPECT_EQ(htmltostr(gbk(page)), gbk("First bold\r\n第二段 & <x> end\r\nc\r\n"));
    // htmltostr1 keeps only text outside tags; the unclosed "<e" at the end swallows the rest,
    // giving "acd".
    EXPECT_EQ(htmltostr1("a<b>c</b>d<e"), "acd");
}

// The body text as read stays in the page's encoding; htmltostr is it in
// GBK. A page is UTF-8 by its mark, or by valid UTF-8 bytes that its head
// declares UTF-8 or that the detector takes for UTF-8.
TEST(HtmlText, BodyTextAsReadKeepsThePagesEncoding) {
    // A page long enough in Chinese that it is judged by its bytes alone, with no declaration.
    const std::string chinese = "没有声明编码的页面，内容是中文的配置说明，用户可以修改这些设置。";
    const struct {
        std::string html;
        bool utf8;
        // The expected body text is in the encoding the page was read in.
        std::string text;  // UTF-8 when utf8, else GBK
    } cases[] = {
        {"<html><head><meta charset=\"utf-8\"></head><body>Tom&amp;Jerry &#20013;文 配<b>置</b>"
         "</body></html>",
         true, "Tom&Jerry 中文 配置"},
        {"<meta http-equiv=\"Content-Type\" content=\"text/html; charset=UTF-8\"><body>中</body>",
         true, "中"},
        {gbk("<meta charset=\"gb2312\"><body>癮 &#20013; &amp;</body>"), false, gbk("癮 中 &")},
        {"\xEF\xBB\xBF<body>带标记</body>", true, "带标记"},
        // A mark before bytes that are no UTF-8: the text as its conversion gives it.
        {"\xEF\xBB\xBF<body>a\xFF"
         "b</body>",
         false, "a?b"},
        {"<body>" + chinese + "</body>", true, chinese},
        {"<meta charset=\"gb2312\"><body>" + chinese + "</body>", true, chinese},
        {"<body>plain ASCII &#20013;</body>", false, "plain ASCII " + gbk("中")},
    };
    for (const auto& c : cases) {
        const BodyText body = htmlBodyText(c.html);
        EXPECT_EQ(body.utf8, c.utf8) << c.html;
        EXPECT_EQ(body.text, c.text) << c.html;
        // htmltostr always yields GBK, so a UTF-8 body is compared after best-fit conversion and a
        // GBK body as it is.
        EXPECT_EQ(htmltostr(c.html), c.utf8 ? text::utf8ToGbkBestFit(c.text) : c.text) << c.html;
    }
}

TEST(HtmlText, TitleWithoutLineBreaks) {
    // Line breaks inside the title and its trailing blank go, and an attribute on the title tag is
    // accepted.
    EXPECT_EQ(pageTitle("<title lang=zh>\r\n第一\r\n章 </title>"), gbk("第一章"));
    EXPECT_EQ(pageTitle("<body>none</body>"), "");
}

TEST(HtmlText, TheTitleIsTheFirstTitleElementOutsideCommentsAndScripts) {
    // Builds the long and deeply nested inputs below by repeating a fragment n times.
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
    // Both lower- and upper-case hex escapes decode, and "%2541" yields "%41" because decoding
    // runs only once.
    EXPECT_EQ(webstrtofilepath("a%20b%7bc%7d%2b%23%3d%26%3F%2541"), "a b{c}+#=&?%41");
    // Only decimal character references decode; the hex form and the malformed one stay as
    // written.
    EXPECT_EQ(htmlasicpath("&#20013;&#x4e2d;&#abc;"), gbk("中") + "&#x4e2d;&#abc;");
    struct Case {
        const char* path;
        int style;
        const char* expected;
    };
    // Styles 1 and 11 keep the folder, 2 and 12 give only the name, and 5 gives the bare stem. A
    // "_ytmpf" ending is dropped, and a name that is only ".htm" keeps it.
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
    // The line break ends the first paragraph, and the empty line after it still gets a paragraph,
    // holding the two bytes shown, with the same default style.
    EXPECT_EQ(txttohtml("a<b\r\n", st),
              "<p style=\"line-height: 150%;margin-top: 0pt; margin-bottom: 0pt; text-indent: "
              "0pt; \">a&lt;b</p><p style=\"line-height: 150%;margin-top: 0pt; margin-bottom: "
              "0pt; text-indent: 0pt; \">\xA1\xA1</p>");
}

TEST(HtmlText, TheZoomScriptComesOutWhole) {
    // Blank lines push the script well away from the image tag, so stripping must find both the
    // handler attribute and the script body.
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
