#include <gtest/gtest.h>

#include "pages/annotations.h"
#include "pages/edit_rules.h"
#include "pages/text_tidy.h"
#include "text/chinese_script.h"
#include "text/gbk_codec.h"

namespace qz::pages {
namespace {

std::string gbk(const char* utf8) {
    return text::utf8ToGbk(utf8).text;
}

TEST(TextTidy, ThePartsExamples) {
    const std::vector<std::pair<const char*, const char*>> cases = {
        // Leading blanks go; a break inside a sentence goes; one empty line
        // stays after a sentence end.
        {"　　第一行\r\n第二\r\n行。\r\n\r\n\r\n下一段", "第一行\r\n第二行。\r\n\r\n下一段"},
        // A half-width blank after a removed break brings the break back.
        {"标题\r\n正文一\r\n 续行\r\n结束。", "标题\r\n正文一\r\n续行结束。"},
        // Single-byte text keeps its breaks, and one blank of a run.
        {"标题\r\nline one\r\nline  two", "标题\r\nline one\r\nline two"},
        // Blanks between double-byte characters in the title go.
        {"\r\n 标 题 \r\n正文", "标题\r\n正文"},
        {"", ""},
    };
    for (const auto& [in, want] : cases)
        EXPECT_EQ(text::gbkToUtf8Lossy(tidyText(gbk(in))), want) << in;
}

TEST(Annotations, WholeNamesOnly) {
    std::string box = addAnnotation("", "abc", "first", true);
    EXPECT_EQ(box, "..abc\r\nfirst\r\n....\r\n");
    // "ab" is another entry; "abc" stays.
    box = addAnnotation(box, "ab", "two\nlines", true);
    EXPECT_EQ(findAnnotation(box, "abc"), "first");
    EXPECT_EQ(findAnnotation(box, "ab"), "two\r\nlines");
    // The same name again replaces its entry.
    box = addAnnotation(box, "abc", "second", true);
    EXPECT_EQ(findAnnotation(box, "abc"), "second");
    EXPECT_EQ(findAnnotation(box, "ab"), "two\r\nlines");
    EXPECT_EQ(box.find("first"), std::string::npos);
    EXPECT_FALSE(findAnnotation(box, "a"));
    // Without replacing (a read-only editor) both stay.
    box = addAnnotation(box, "abc", "third", false);
    EXPECT_NE(box.find("second"), std::string::npos);
}

TEST(EditRules, SumsColoursAndSpacing) {
    struct Case {
        const char* text;
        double sum;
        int count;
        double average;
    };
    for (const Case& c :
         {Case{"5-3", 2, 2, 1}, Case{"5 -3", 2, 2, 1}, Case{"1.5, 2.25", 3.75, 2, 1.88},
          Case{"a+b", 0, 0, 0}, Case{"10 20 30", 60, 3, 20}, Case{"-1.2.3", 1.8, 2, 0.9}}) {
        const auto s = sumOfNumbers(c.text);
        EXPECT_DOUBLE_EQ(s.sum, c.sum) << c.text;
        EXPECT_EQ(s.count, c.count) << c.text;
        EXPECT_DOUBLE_EQ(s.average(), c.average) << c.text;
    }
    EXPECT_EQ(textColour(0x0304FC), 0x0000FDu);
    EXPECT_EQ(textColour(kAnnotationColour), 0x0000FDu);
    EXPECT_EQ(textColour(0x123456), 0x123456u);
    EXPECT_EQ(raiseFromDialog(1.5), 1);
    EXPECT_EQ(raiseFromDefaults(1.5), 2);
    EXPECT_EQ(raiseFromDefaults(2.5), 2);
}

// "所选内容求和" over a Word or Excel Page: which files count, what is told.
TEST(EditRules, SumOfAnOfficeSelection) {
    for (const char* office : {"a.doc", "B.DOCX", "sheet.xls", "x.xlsx", "/tmp/web3.Doc"})
        EXPECT_TRUE(isOfficeSumFile(office)) << office;
    for (const char* other : {"a.ppt", "page.htm", "doc.pdf", "", "xls"})
        EXPECT_FALSE(isOfficeSumFile(other)) << other;
    const NumberSum s = sumOfNumbers("5-3 and 10");
    EXPECT_EQ(sumMessage(s, false), "所选的数字总和为: 12 平均值：4");
    EXPECT_EQ(sumMessage(s, true),
              "Word或Excel文档求和先选中要计算的数据,再按右键复制，再求和!\n"
              "所选的数字总和为: 12 平均值：4");
    EXPECT_EQ(sumMessage(sumOfNumbers("1 2"), false), "所选的数字总和为: 3 平均值：1.5");
    EXPECT_EQ(sumMessage(sumOfNumbers(""), false), "所选的数字总和为: 0 平均值：0");
}

TEST(EditRules, ShortDates) {
    struct Case {
        const char* pattern;
        int y, m, d;
        const char* want;
    };
    for (const Case& c : {
             Case{"yyyy/M/d", 2026, 3, 7, "2026/3/7"},
             Case{"yyyy-MM-dd", 2026, 3, 7, "2026-03-07"},
             Case{"M/d/yy", 2026, 12, 14, "12/14/26"},
             Case{"dd.MM.yy", 2005, 1, 2, "02.01.05"},
             Case{"yyyy'年'M'月'd'日'", 2026, 12, 14, "2026年12月14日"},
             Case{"y/M/d", 2009, 10, 1, "9/10/1"},
             Case{"d 'o''clock'", 2009, 10, 1, "1 o'clock"},
         })
        EXPECT_EQ(formatShortDate(c.y, c.m, c.d, c.pattern), c.want) << c.pattern;
    EXPECT_EQ(formatShortDate(2026, 12, 14, kDefaultShortDate), "2026/12/14");
}

// Link data: one entry per linked text, replaced by a second link on the
// same text, removed by an empty target; texts that merely begin alike
// keep their own entries.
TEST(EditRules, RichTextLinkData) {
    auto data = setRichLink("", "首页", "{ABC}");
    ASSERT_TRUE(data);
    EXPECT_EQ(*data, "??link!!首页!@005{ABC}!!end??");
    data = setRichLink(*data, "首", "www.example.com");
    ASSERT_TRUE(data);
    EXPECT_EQ(richLinkTarget(*data, "首页"), "{ABC}");
    EXPECT_EQ(richLinkTarget(*data, "首"), "www.example.com");
    EXPECT_FALSE(richLinkTarget(*data, "页"));
    data = setRichLink(*data, "首页", "{DEF} ##词");
    ASSERT_TRUE(data);
    EXPECT_EQ(richLinkTarget(*data, "首页"), "{DEF} ##词");
    EXPECT_EQ(richLinkTarget(*data, "首"), "www.example.com");
    data = setRichLink(*data, "首", "");
    ASSERT_TRUE(data);
    EXPECT_EQ(*data, "??link!!首页!@011{DEF} ##词!!end??");  // lengths in bytes
    // The Annotation mark stays in front of the entries.
    data = setRichLink(kHasLinks, "下一级", "nexttree");
    ASSERT_TRUE(data);
    EXPECT_EQ(*data, "haslink??link!!下一级!@008nexttree!!end??");
    EXPECT_FALSE(setRichLink("", "a", std::string(1000, 'x')));

    EXPECT_EQ(directoryLinkTarget("{ID}", ""), "{ID}");
    EXPECT_EQ(directoryLinkTarget("{ID}", "词"), "{ID} ##词");
    EXPECT_EQ(fileLinkTarget("/m/a.mp3", true), "/m/a.mp3##3");
    EXPECT_EQ(fileLinkTarget("/m/a.mp3##3", true), "/m/a.mp3##3");
    EXPECT_EQ(fileLinkTarget("/m/a.mp3", false), "/m/a.mp3");
}

// The entry as Books carry it, end mark included; an entry the reader
// cannot find again is never written.
TEST(EditRules, RichTextLinkEntryBytes) {
    const struct {
        std::string target;
        const char* lengthDigits;
    } lengths[] = {{"x", "001"},
                   {std::string(9, 'x'), "009"},
                   {std::string(10, 'x'), "010"},
                   {std::string(99, 'x'), "099"},
                   {std::string(100, 'x'), "100"},
                   {std::string(999, 'x'), "999"}};
    for (const auto& [target, digits] : lengths) {
        const auto data = setRichLink("", "w", target);
        ASSERT_TRUE(data) << target.size();
        EXPECT_EQ(*data, "??link!!w!@" + std::string(digits) + target + "!!end??");
        EXPECT_EQ(richLinkTarget(*data, "w"), target);
    }
    // Replacing and removing take the end mark along.
    auto data = setRichLink("", "a", "1");
    data = setRichLink(*data, "b", "2");
    data = setRichLink(*data, "a", "3");
    ASSERT_TRUE(data);
    EXPECT_EQ(*data, "??link!!b!@0012!!end????link!!a!@0013!!end??");
    data = setRichLink(*data, "b", "");
    EXPECT_EQ(*data, "??link!!a!@0013!!end??");
    EXPECT_EQ(richLinks("haslink??link!!a!@0013!!end????link!!b!@002 4??link!!bad!@x"),
              (std::vector<RichLinkEntry>{{"a", "3"}, {"b", "4"}}));
    // Entries without the end mark (as written before) still read.
    EXPECT_EQ(richLinkTarget("??link!!a!@003xyz??link!!b!@0012", "a"), "xyz");
    EXPECT_EQ(*setRichLink("??link!!a!@003xyz", "a", ""), "");

    const struct {
        const char* words;
        std::string target;
        RichLinkProblem problem;
    } problems[] = {
        {"a", std::string(999, 'x'), RichLinkProblem::None},
        {"a", std::string(1000, 'x'), RichLinkProblem::TargetTooLong},
        {"a!@b", "t", RichLinkProblem::BadWords},
        {"", "t", RichLinkProblem::BadWords},
    };
    for (const auto& p : problems) {
        EXPECT_EQ(richLinkProblem(p.words, p.target), p.problem) << p.words;
        EXPECT_EQ(setRichLink("", p.words, p.target).has_value(),
                  p.problem == RichLinkProblem::None)
            << p.words;
    }
}

// The Annotation panel by the pointer: a window at (100, 50), 800 wide,
// on a screen 1000 high; the panel 200 x 100.
TEST(Annotations, PanelPlace) {
    const struct {
        int x, y;
        int left, top;
    } cases[] = {
        {400, 200, 400 - 100 - 100 - 5, 200 - 50 - 35},        // upper half: below
        {400, 700, 400 - 100 - 100 - 5, 700 - 50 - 100 - 55},  // lower half: above
        {90, 200, 10, 200 - 50 - 35},                          // near the screen's left
        {850, 200, 800 - 200 - 20, 200 - 50 - 35},             // near the window's right
    };
    for (const auto& c : cases) {
        const auto p = annotationPanelPlace({.pointerX = c.x,
                                             .pointerY = c.y,
                                             .screenHeight = 1000,
                                             .windowLeft = 100,
                                             .windowTop = 50,
                                             .windowWidth = 800,
                                             .panelWidth = 200,
                                             .panelHeight = 100});
        EXPECT_EQ(p.left, c.left) << c.x << "," << c.y;
        EXPECT_EQ(p.top, c.top) << c.x << "," << c.y;
    }
}

TEST(EditRules, LinkCommands) {
    const std::pair<const char*, LinkCommand> cases[] = {
        {"上一页", LinkCommand::Previous},
        {" --WebBot-Next-- ", LinkCommand::Next},
        {"首页", LinkCommand::Home},
        {"GoParent", LinkCommand::Parent},
        {"返回父目录6", LinkCommand::ParentOnly},
        {"pretree", LinkCommand::SelectedParent},
        {"nexttree", LinkCommand::SelectedFirstChild},
        {"gopre", LinkCommand::Forward},
        {"后退", LinkCommand::Back},
        {"TOP", LinkCommand::Top},
        {"下一页面", LinkCommand::None},  // a name, not a command
        {"{12345678-1234-1234-1234-123456789012}", LinkCommand::None},
    };
    for (const auto& [target, want] : cases) EXPECT_EQ(linkCommand(target), want) << target;
}

TEST(ChineseScript, BothWays) {
    EXPECT_EQ(text::toTraditional("简体中文，发展"), "簡體中文，發展");
    EXPECT_EQ(text::toSimplified("簡體中文，發展"), "简体中文，发展");
    EXPECT_EQ(text::toTraditional("ascii 123"), "ascii 123");
}

}  // namespace
}  // namespace qz::pages
