#include <gtest/gtest.h>

#include "pages/link_pages.h"
#include "text/gbk_codec.h"

namespace qz::pages {
namespace {

// Expected text is in GBK, as the pages are.
std::string gbk(const char* utf8) {
    return text::utf8ToGbk(utf8).text;
}

// Three lines at levels 0, 1 and 2. The second name holds markup, an ampersand and quotes, so
// escaping shows in the output.
const std::vector<LinkPageLine> kLines = {
    {"{A}", gbk("第一章"), 0},
    {"{B}", gbk("<b>粗</b> & \"引\""), 1},
    {"{C}", "x", 2},
};

TEST(LinkPages, ContentsPageByteForByte) {
    const std::string head = "<html>\r\n<head>\r\n";
    EXPECT_EQ(contentsLinkPage(head, kLines, false, false),
              head + "</head>\r\n<title>" + gbk("总目录") + "</title>\r\n<body>\r\n" +
                  "<p  style=\"line-height: 150%\"><a href=\"http://ml-{A}\">" + gbk("第一章") +
                  "</a></p>\r\n"
                  "<p  style=\"line-height: 150%\"><a href=\"http://ml-{B}\">&lt;b&gt;" +
                  gbk("粗") + "&lt;/b&gt; &amp; &quot;" + gbk("引") +
                  "&quot;</a></p>\r\n"
                  "<p  style=\"line-height: 150%\"><a href=\"http://ml-{C}\">x</a></p>\r\n"
                  "</body>\r\n</html>\r\n");
}

// Indent per level below the top, numbers from 1; the siblings' page has
// one space in its paragraph tag and no indent.
TEST(LinkPages, IndentNumbersAndSiblings) {
    // Each level below the top adds four &nbsp; before the link, and the numbers count 1, 2, 3
    // across all lines.
    const std::string indented = contentsLinkPage("", kLines, true, true);
    EXPECT_NE(indented.find("150%\"><a href=\"http://ml-{A}\">1" + gbk("、")), std::string::npos);
    EXPECT_NE(indented.find("150%\">&nbsp;&nbsp;&nbsp;&nbsp;<a href=\"http://ml-{B}\">2"),
              std::string::npos);
    EXPECT_NE(indented.find("150%\">&nbsp;&nbsp;&nbsp;&nbsp;&nbsp;&nbsp;&nbsp;&nbsp;<a "
                            "href=\"http://ml-{C}\">3"),
              std::string::npos);
    // The siblings page titles itself differently and uses one space inside its paragraph tag.
    const std::string siblings = siblingsLinkPage("", kLines, false);
    EXPECT_NE(siblings.find("<title>" + gbk("目录") + "</title>"), std::string::npos);
    EXPECT_NE(
        siblings.find("<p style=\"line-height: 150%\"><a href=\"http://ml-{C}\">x</a></p>\r\n"),
        std::string::npos);
    EXPECT_EQ(siblings.find("&nbsp;"), std::string::npos);
    // The name's markup is escaped, never emitted as a tag.
    EXPECT_EQ(siblings.find("<b>"), std::string::npos);
    // A Directory ID from a Book is escaped as well.
    EXPECT_NE(siblingsLinkPage("", {{"{\"><script>", "n", 0}}, false)
                  .find("ml-{&quot;&gt;&lt;script&gt;"),
              std::string::npos);
}

}  // namespace
}  // namespace qz::pages
