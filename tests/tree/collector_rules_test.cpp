#include <gtest/gtest.h>

#include "text/gbk_codec.h"
#include "tree/collector_rules.h"

namespace qz::tree {
namespace {

std::string gbk(const char* utf8) {
    return text::utf8ToGbk(utf8).text;
}

TEST(CollectedName, FirstSentenceOrLine) {
    struct Case {
        const char* text;
        const char* name;
    };
    for (const Case c : {
             Case{"今天天气很好。明天下雨", "今天天气很好"},
             Case{"  \r\n标题\r\n正文", "标题"},  // leading line breaks are trimmed first
             Case{"；开头是分号", "未命名"},
             Case{"\r\n ;semicolon first", "未命名"},
             Case{"Question? answer", "Question"},
             Case{"名字    后面的不要", "名字"},
             Case{"真的吗？是的", "真的吗"},
             Case{"", "未命名"},
             Case{"   ", "未命名"},
         })
        EXPECT_EQ(collectedName(gbk(c.text)), gbk(c.name)) << c.text;
}

TEST(CollectedName, AtMost250BytesNeverASplitCharacter) {
    // The cut at 250 bytes falls inside a double-byte character, which goes.
    std::string text = "a";
    for (int i = 0; i < 130; ++i) text += gbk("字");
    const std::string name = collectedName(text);
    EXPECT_EQ(name.size(), 249u);  // "a" and 124 whole characters
    EXPECT_EQ(name.substr(1, 2), gbk("字"));
}

TEST(CollectedFiles, ByTheImportChoice) {
    const std::vector<std::string> dropped{"/a/Page.HTM", "/a/b.doc", "/a/c.txt", "/a/d.jpg"};
    EXPECT_EQ(collectedFiles(dropped, 1),
              (std::vector<std::string>{"/a/b.doc", "/a/c.txt", "/a/d.jpg", "/a/Page.HTM"}));
    EXPECT_EQ(collectedFiles(dropped, 2), (std::vector<std::string>{"/a/d.jpg", "/a/Page.HTM"}));
    EXPECT_EQ(collectedFiles(dropped, 3), (std::vector<std::string>{"/a/b.doc"}));
    // A Word file dropped while the choice is text files adds nothing.
    EXPECT_TRUE(collectedFiles({"/a/b.doc"}, 4).empty());
}

}  // namespace
}  // namespace qz::tree
