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

}  // namespace
}  // namespace qz::pages
