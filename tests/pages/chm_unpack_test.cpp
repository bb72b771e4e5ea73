#include "pages/chm_unpack.h"

#include <gtest/gtest.h>

#include "support/temp_dir.h"

namespace qz::pages {
namespace {

const std::filesystem::path kHelp = std::filesystem::path(QZ_FIXTURES) / "help.chm";

TEST(ChmUnpack, PagesComeOutAndTheStartPageIsFound) {
    test::TempDir dir;
    auto r = unpackChm(kHelp, dir.path(), 1 << 20);
    ASSERT_TRUE(r.ok()) << r.error().message;
    EXPECT_EQ(r->startPage, dir.path() / "index.htm");
    EXPECT_GE(r->files, 2u);  // the compiler adds a note of its own
    EXPECT_TRUE(r->refused.empty());
    EXPECT_NE(test::readFile(dir.path() / "second.htm").find("第二页"), std::string::npos);
    // The archive's own bookkeeping files stay inside it.
    EXPECT_FALSE(std::filesystem::exists(dir.path() / "#SYSTEM"));
}

TEST(ChmUnpack, RefusedWhenTooLargeOrNotAChm) {
    test::TempDir dir;
    auto tooLarge = unpackChm(kHelp, dir.path(), 10);
    ASSERT_FALSE(tooLarge.ok());
    EXPECT_EQ(tooLarge.error().code, ErrorCode::NoSpace);
    test::writeFile(dir.path() / "plain.chm", "not an archive");
    EXPECT_FALSE(unpackChm(dir.path() / "plain.chm", dir.path() / "out", 1 << 20).ok());
}

TEST(ChmUnpack, TheDefaultTopicComesFirst) {
    // An archive whose default topic is not its index page.
    test::TempDir dir;
    auto r = unpackChm(std::filesystem::path(QZ_FIXTURES) / "topic.chm", dir.path(), 1 << 20);
    ASSERT_TRUE(r.ok()) << r.error().message;
    EXPECT_EQ(r->startPage, dir.path() / "chapter" / "start.htm");
}

TEST(ChmUnpack, DefaultTopicFromTheSystemFile) {
    auto system = [](std::initializer_list<std::pair<int, std::string>> entries) {
        std::string s(4, '\0');  // version
        for (const auto& [code, data] : entries) {
            s += static_cast<char>(code);
            s += '\0';
            s += static_cast<char>(data.size());
            s += '\0';
            s += data;
        }
        return s;
    };
    EXPECT_EQ(chmDefaultTopic(system(
                  {{0, std::string("toc.hhc\0", 8)}, {2, std::string("/pages/start.htm\0", 17)}})),
              "pages/start.htm");
    // Written on Chinese Windows: the name in GBK comes out as it was unpacked.
    EXPECT_EQ(chmDefaultTopic(system({{2, std::string("\xca\xd7\xd2\xb3.htm\0", 9)}})), "首页.htm");
    EXPECT_EQ(chmDefaultTopic(system({{3, "title"}})), "");
    // A length past the end is not read.
    std::string cut = system({{2, "start.htm"}});
    cut.resize(cut.size() - 3);
    EXPECT_EQ(chmDefaultTopic(cut), "");
    EXPECT_EQ(chmDefaultTopic("ab"), "");
}

}  // namespace
}  // namespace qz::pages
