#include "pages/text_encoding.h"

#include <gtest/gtest.h>

namespace qz::pages {
namespace {

TEST(TextEncoding, TellsUtf8FromGbk) {
    const std::string utf8Chinese =
        "这是一个用UTF-8保存的文本文件。第二行也是中文，没有字节顺序标记。";
    const std::string gbkChinese =
        "\xD5\xE2\xCA\xC7\xD2\xBB\xB8\xF6\xCE\xC4\xB1\xBE\xCE\xC4\xBC\xFE";  // 这是一个文本文件
    const struct {
        const char* what;
        std::string bytes;
        TextEncoding encoding;
        std::string utf8;
    } cases[] = {
        {"UTF-8 without a mark", utf8Chinese, TextEncoding::Utf8, utf8Chinese},
        {"UTF-8 with a mark", "\xEF\xBB\xBF" + utf8Chinese, TextEncoding::Utf8, utf8Chinese},
        {"GBK", gbkChinese, TextEncoding::Gbk, "这是一个文本文件"},
        {"UTF-16LE", std::string("\xFF\xFE\x2D\x4E\x87\x65", 6), TextEncoding::Utf16LE, "中文"},
        {"UTF-16BE", std::string("\xFE\xFF\x4E\x2D\x65\x87", 6), TextEncoding::Utf16BE, "中文"},
        {"ASCII", "plain text", TextEncoding::Gbk, "plain text"},
        {"broken UTF-8 is GBK", "ab\xC3", TextEncoding::Gbk, "ab\xEF\xBF\xBD"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(detectEncoding(c.bytes), c.encoding) << c.what;
        EXPECT_EQ(textToUtf8(c.bytes), c.utf8) << c.what;
    }
}

TEST(TextEncoding, Utf8Validation) {
    const struct {
        std::string bytes;
        bool valid;
    } cases[] = {
        {"abc", true},
        {"中文", true},
        {"\xF0\x9F\x98\x80", true},
        {"\xC0\xAF", false},
        {"\xE0\x80\xAF", false},
        {"\xED\xA0\x80", false},
        {"\xE4\xB8", false},
        {"\xF4\x90\x80\x80", false},
    };
    for (const auto& c : cases) EXPECT_EQ(isValidUtf8(c.bytes), c.valid) << c.bytes;
}

TEST(TextEncoding, APlainTextPageHoldingRichTextIsConverted) {
    // Marked plain text (lks -1) but rich text inside: its text, not its code.
    EXPECT_EQ(pageTextUtf8("{\\rtf1\\ansi Hello\\par}", true), "Hello\r\n");
    EXPECT_EQ(pageTextUtf8("Hello", true), "Hello");
}

}  // namespace
}  // namespace qz::pages
