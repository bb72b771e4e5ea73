/*
 * Checks the page builders by calling them directly on literal input and comparing whole strings
 * or searching for substrings. The builders covered are URL and HTML escaping of names, the
 * picture, SWF, DjVu and blank wrappers, pouring a Page into a web template, transition META tags,
 * reading-mode dressing, the PDF watermark choice and finding the main frame of a framed template.
 * No state passes between tests. Template input holding Chinese markers is converted to GBK
 * through gbk() before it is poured.
 */
#include "pages/page_wrappers.h"

#include <gtest/gtest.h>

#include "pages/html_text.h"
#include "pages/page_template.h"
#include "text/gbk_codec.h"

namespace qz::pages {
namespace {

// Keeps only the .text member of the conversion result, so any other field the codec reports is
// ignored here.
std::string gbk(const char* utf8) {
    return text::utf8ToGbk(utf8).text;
}

TEST(PageWrappers, NamesCannotBreakThePage) {
    // Spaces, quotes, angle brackets and non-ASCII bytes become %XX one byte at a time, so the
    // three UTF-8 bytes of 图 give three groups, while letters and the dot stay as they are.
    EXPECT_EQ(relativeUrl("pic1 3.jpg"), "pic1%203.jpg");
    EXPECT_EQ(relativeUrl("a\"><script>.png"), "a%22%3E%3Cscript%3E.png");
    EXPECT_EQ(relativeUrl("图.png"), "%E5%9B%BE.png");
    // All four characters that could open a tag, an entity or an attribute value are replaced; the
    // order of the output keeps the input order.
    EXPECT_EQ(escapeHtml("<b>&\"x\""), "&lt;b&gt;&amp;&quot;x&quot;");
    // A title made of a Directory name is text, not markup.
    const std::string page = createhtml(kPageHead, "</title><script>", "", "", "");
    // The title is escaped before it goes between the title tags, so its closing tag stays visible
    // text.
    EXPECT_NE(page.find("<title>&lt;/title&gt;&lt;script&gt;</title>"), std::string::npos);
}

TEST(PageWrappers, PictureWrapperLines) {
    const std::string plain = pictureWrapper("pic15.png", false);
    // The picture page opens directly with the head tag and uses CRLF line ends throughout.
    EXPECT_EQ(plain.substr(0, 8), "<head>\r\n");
    EXPECT_NE(plain.find("<title>qzwspicture</title>\r\n"), std::string::npos);
    EXPECT_NE(plain.find("<p align=\"center\"><img border=\"0\" src=\"pic15.png\"></p>\r\n"),
              std::string::npos);
    // Without zoom no wheel-scaling script is written at all.
    EXPECT_EQ(plain.find("bbimg"), std::string::npos);
    EXPECT_TRUE(plain.ends_with("</td>\r\n</tr>\r\n</table>\r\n</body>\r\n</html>\r\n"));

    const std::string zoom = pictureWrapper("pic15.png", true);
    // The script body uses bare LF even though the markup around it uses CRLF.
    EXPECT_NE(zoom.find("function bbimg(o)\n"), std::string::npos);
    EXPECT_NE(zoom.find("src=\"pic15.png\" onmousewheel=\"return bbimg(this)\" ></p>"),
              std::string::npos);
}

TEST(PageWrappers, CreatehtmlSwfAndDjvu) {
    const std::string blank = blankPage(kPageHead, "qzdoc");
    // A blank page is exactly the given head plus title and an empty body; nothing else is added.
    EXPECT_EQ(blank, std::string(kPageHead) +
                         "<title>qzdoc</title>\r\n</head>\r\n<body>\r\n</body>\r\n</html>\r\n");
    const std::string swf = createswfhtml(kPageHead, "t", "m.swf");
    EXPECT_NE(swf.find("src=\"m.swf\" type=\"application/x-shockwave-flash\""), std::string::npos);
    const std::string withTail = createhtml(kPageHead, "t", "a.gif", "", "TAIL");
    EXPECT_NE(withTail.find("src=\"a.gif\" width=\"100%\" height=\"100%\"></p>"),
              std::string::npos);
    // The tail goes after the closing html tag, followed by its own CRLF.
    EXPECT_TRUE(withTail.ends_with("</html>\r\nTAIL\r\n"));
    const std::string djvu = djvutohtm("pic12.djvu");
    EXPECT_NE(djvu.find("<PARAM NAME=\"SRC\" VALUE=\"pic12.djvu\">\r\n"), std::string::npos);
    EXPECT_TRUE(djvu.ends_with("</OBJECT></DIV></BODY></HTML>\r\n"));
}

// The cases show that the last opening p tag is reused only when no table cell opens after it and
// the tag is closed; otherwise a bare <p> is used.
TEST(PageTemplate, ParagraphTag) {
    const struct {
        const char* before;
        const char* tag;
    } cases[] = {
        {"<table><tr><td><p class=x style='a'>", "<p class=x style='a'>"},
        {"<P ALIGN=center><table><td>", "<p>"},  // the cell comes after
        {"<body>", "<p>"},
        {"<p class=x", "<p>"},  // no end of tag
    };
    // The failing input is streamed into the message so each case can be told apart.
    for (const auto& c : cases) EXPECT_EQ(paragraphTag(c.before), c.tag) << c.before;
}

TEST(PageTemplate, PouringAPage) {
    const std::string templ =
        gbk("<html><title>[文档标题]</title><body><p class=t>网页模板正文内容</p>"
            "<div>[文档标题]</div></body></html>");
    // A rich-text Page: one paragraph per line.
    auto text = pourIntoTemplate(templ, gbk("第一章"), std::string_view("a\r\nb"), {});
    ASSERT_TRUE(text);
    EXPECT_EQ(*text, gbk("<html><title>第一章</title><body><p class=t><p class=t>a</p>"
                         "<p class=t>b</p></p><div>第一章</div></body></html>"));
    // A web Page: its body; a Page that mentions the title marker keeps it.
    auto web = pourIntoTemplate(templ, "N", std::nullopt,
                                gbk("<HTML><BODY bgcolor=red>x [文档标题]</BODY></HTML>"));
    ASSERT_TRUE(web);
    // Only the body's content is poured, its tag and attributes dropped, and a title marker inside
    // the poured content is left untouched.
    EXPECT_NE(web->find(gbk("<p class=t>x [文档标题]</p>")), std::string::npos);
    EXPECT_NE(web->find("<title>N</title>"), std::string::npos);
    // The older slot marker, a page without body tags, a template without slot.
    EXPECT_TRUE(pourIntoTemplate("<p>qzebookhtm", "N", std::nullopt, "<body>z</body>"));
    // A web Page without body tags gives no result, nor does a template with no slot.
    EXPECT_FALSE(pourIntoTemplate(templ, "N", std::nullopt, "no body here"));
    EXPECT_FALSE(pourIntoTemplate("<html></html>", "N", std::string_view("t"), {}));
    // Every occurrence of the frame file name is replaced, not only the one in the src attribute.
    EXPECT_EQ(frameTemplate("<frame src=\"main.htm\"> main.htm", "main.htm", "p.htm"),
              "<frame src=\"p.htm\"> p.htm");
}

TEST(PageTemplate, Transition) {
    // The Page-Enter tag is appended after the given text, with the duration fixed at 3 and the
    // number written as given.
    EXPECT_EQ(withTransition("<p>", 7, false),
              "<p><META http-equiv=\"Page-Enter\" "
              "content=revealTrans(Duration=\"3\",Transition=\"7\")>");
    // The exit form starts with a bare CR before its META tag.
    EXPECT_NE(withTransition("", 50, true)
                  .find("\r<META http-equiv=\"Page-Exit\" "
                        "content=revealTrans(Duration=\"3\",Transition=\"50\")>"),
              std::string::npos);
    // The cases give the switch values: 3 wants a transition for both kinds, 2 only when the flag
    // is true (web Pages), 1 only when it is false (pictures), 0 never.
    EXPECT_TRUE(transitionWanted(3, true) && transitionWanted(3, false));
    EXPECT_TRUE(transitionWanted(2, true) && !transitionWanted(2, false));
    EXPECT_TRUE(!transitionWanted(1, true) && transitionWanted(1, false));
    EXPECT_FALSE(transitionWanted(0, true));
}

TEST(PageTemplate, DressingForReading) {
    const std::string templ = "<body><div>qzebookhtm</div></body>";
    PageLook look;
    // Outside reading mode the Page is shown as it is.
    EXPECT_FALSE(dressForReading("<body>x</body>", true, &templ, "N", look));
    look.readingMode = true;
    EXPECT_EQ(dressForReading("<body>x</body>", true, &templ, "N", look),
              "<body><div>x</div></body>");
    // With no template and no effect or scroll wanted, there is nothing to add.
    EXPECT_FALSE(dressForReading("<body>x</body>", true, nullptr, "N", look));
    look.effectSwitch = 1;  // pictures only
    look.effectNumber = 4;
    // Switch 1 covers pictures only, so a web Page still comes back unchanged.
    EXPECT_FALSE(dressForReading("<body>x</body>", true, nullptr, "N", look));
    auto picture = dressForReading("<body>p</body>", false, &templ, "N", look);
    ASSERT_TRUE(picture);
    // A picture is poured first and the transition tag follows the poured page.
    EXPECT_TRUE(picture->starts_with("<body><div>p</div></body><META http-equiv=\"Page-Enter\""));
    // Each marker is replaced by the folder, including one at the very end.
    EXPECT_EQ(withMediaFolder("a qzwsexepath+b.mp3 qzwsexepath+", "/p/qzomusic/"),
              "a /p/qzomusic/b.mp3 /p/qzomusic/");
    // A text without the marker gives no result rather than an unchanged copy.
    EXPECT_FALSE(withMediaFolder("none", "/p/"));
}

// The PDF watermark: the Book's text only on Directories flagged for it,
// the fixed text when the Book has none, nothing in edit mode.
TEST(PageTemplate, PdfWatermark) {
    const struct {
        bool reading;
        const char* book;
        std::uint8_t flag;
        const char* shown;
    } cases[] = {
        {true, "机密", 1, "机密"}, {true, "机密", 0, ""},  {true, "", 1, "fixed"},
        {true, "", 0, "fixed"},    {false, "机密", 1, ""}, {false, "", 1, ""},
    };
    for (const auto& c : cases) {
        PageLook look;
        look.readingMode = c.reading;
        look.bookWatermark = c.book;
        look.fixedWatermark = "fixed";
        // The cases show that edit mode always gives empty text, an empty Book text gives the
        // fixed text whatever the flag, and a non-empty Book text shows only when the Directory
        // flag is 1.
        EXPECT_EQ(pdfWatermark(look, c.flag), c.shown) << c.book << int(c.flag);
    }
}

// "7.网页双击自滚动": a reader's web Page ends with the double-click scroll
// script, at the Book's interval.
TEST(PageTemplate, TheScrollScriptComesLast) {
    PageLook look;
    look.readingMode = true;
    look.autoScroll = true;
    look.scrollInterval = 40;
    auto page = dressForReading("<body>x</body>", true, nullptr, "N", look);
    ASSERT_TRUE(page);
    // With no template and no effect, the page is the input with the scroll script appended, using
    // the interval given.
    EXPECT_EQ(*page, "<body>x</body>" + autoScrollScript(40));
    EXPECT_NE(page->find("setInterval(\"scrollwindow()\",40);"), std::string::npos);
    look.effectSwitch = 2;
    page = dressForReading("<body>x</body>", true, nullptr, "N", look);
    ASSERT_TRUE(page);
    // With a transition wanted as well, the META tag goes in earlier and the script still closes
    // the page.
    EXPECT_TRUE(page->ends_with(" </script>"));
    EXPECT_NE(page->find("Page-Enter"), std::string::npos);
    look.readingMode = false;  // an author's Page stays as it is
    EXPECT_FALSE(dressForReading("<body>x</body>", true, nullptr, "N", look));
}

TEST(PageTemplate, TheFramePageOfAFramedTemplate) {
    struct Case {
        const char *templ, *frame;
    };
    // Only a frame named main counts, matched in either case and with double, single or no quotes,
    // and only when a closing frameset follows; otherwise the result is empty.
    for (const auto& c : std::initializer_list<Case>{
             {"<frameset><frame name=\"left\" src=\"l.htm\"><FRAME NAME=\"main\" "
              "SRC=\"body.htm\"></frameset>",
              "body.htm"},
             {"<frameset><frame name=main src='htmlmodel.files/m.htm' scrolling=no>"
              "</FRAMESET>",
              "htmlmodel.files/m.htm"},
             {"<frameset><frame name=main src=m.htm></frameset>", "m.htm"},
             {"<frameset><frame name=\"other\" src=\"o.htm\"></frameset>", ""},
             {"<frame name=\"main\" src=\"m.htm\"> no frameset end", ""},
             {"<body>网页模板正文内容</body>", ""},
         })
        EXPECT_EQ(templateFrameFile(c.templ), c.frame) << c.templ;
}

}  // namespace
}  // namespace qz::pages
