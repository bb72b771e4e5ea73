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

TEST(ChineseScript, BothWays) {
    EXPECT_EQ(text::toTraditional("简体中文，发展"), "簡體中文，發展");
    EXPECT_EQ(text::toSimplified("簡體中文，發展"), "简体中文，发展");
    EXPECT_EQ(text::toTraditional("ascii 123"), "ascii 123");
}

}  // namespace
}  // namespace qz::pages
