// Names from Books, packed folders and ini files, and the path each one is
// allowed to denote below the folder meant for it.
#include "common/confined_path.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "format/packed_folder.h"
#include "support/temp_dir.h"

namespace qz {
namespace {

namespace fs = std::filesystem;
using namespace std::string_literals;

// The folder: sub/ and links (in, out, dangling, looping), and a folder
// next to it that no name may reach.
class ConfinedNames : public ::testing::Test {
  protected:
    void SetUp() override {
        fs::create_directories(target_ / "sub");
        fs::create_directories(dir_ / "outside");
        fs::create_directory_symlink("sub", target_ / "inner");
        fs::create_directory_symlink("../outside", target_ / "out");
        fs::create_directory_symlink(dir_ / "outside", target_ / "abs_out");
        fs::create_symlink("../outside/new.txt", target_ / "dangling");
        fs::create_symlink("../outside/none/deeper", target_ / "dangling_dir");
        fs::create_symlink("sub/new.txt", target_ / "dangling_in");
        fs::create_symlink("hop", target_ / "to_hop");
        fs::create_symlink("../outside/x", target_ / "hop");  // a chain leading out
        fs::create_symlink("loop", target_ / "loop");
    }

    test::TempDir dir_;
    fs::path target_ = dir_ / "target";
};

TEST_F(ConfinedNames, EachNameDenotesAPathBelowTheFolderOrIsRefused) {
    const std::optional<std::string> kRefused;
    const std::string longest(255, 'n');
    const struct {
        std::string name;                  // UTF-8, or GBK where `gbk`
        std::optional<std::string> below;  // UTF-8, "/"; "": the folder itself
        bool gbk = false;
    } cases[] = {
        // Plain names and both separators.
        {"a", "a"},
        {"a/b", "a/b"},
        {"a\\b", "a/b"},
        {"./a//b/", "a/b"},
        {"", ""},
        {".", ""},
        {"...", "..."},
        {"..a", "..a"},
        {"SUB/x", "SUB/x"},  // names keep their case: SUB is not sub here
        {"sub/x", "sub/x"},
        // Climbing, even when it would come back in.
        {"..", kRefused},
        {"../target/a", kRefused},
        {"a/../../b", kRefused},
        {"a/../b", kRefused},
        {"..\\x", kRefused},
        {"sub/../out", kRefused},
        // Absolute, in the Unix and the Windows forms.
        {"/etc/passwd", kRefused},
        {"\\x", kRefused},
        {"C:\\x", kRefused},
        {"c:x", kRefused},
        {"\\\\server\\share\\x", kRefused},
        {"//server/share", kRefused},
        // A NUL ends no name.
        {"a\0b"s, kRefused},
        {"\0"s, kRefused},
        // Longest name a file system holds, and longer.
        {longest, longest},
        {std::string(256, 'n'), kRefused},
        {std::string(5000, 'd'), kRefused},
        // Links: inside the folder kept, leading out refused, also when
        // nothing is there yet (a file made through it lands outside).
        {"inner/x", "inner/x"},
        {"inner", "inner"},
        {"dangling_in", "dangling_in"},
        {"out", kRefused},
        {"out/x", kRefused},
        {"abs_out/x", kRefused},
        {"dangling", kRefused},
        {"dangling_dir/x", kRefused},
        {"to_hop", kRefused},
        {"loop/x", kRefused},
        // GBK names: a trail byte 0x5C ("\") is part of its character.
        {"\x81\x5C..", "\xE4\xB9\x97..", true},   // 乗..
        {"a\\\x81\x5C", "a/\xE4\xB9\x97", true},  // a\乗
        {"\x81\x5C\\x", "\xE4\xB9\x97/x", true},  // 乗\x
        {"\x81\x5C\\..\\x", kRefused, true},      // 乗\..\x
        {"..\\\x81\x5C", kRefused, true},
        {"\xFF\\..", kRefused, true},
        {"\xD6\xD0\\\x81\x5C\0"s, kRefused, true},
    };
    for (const auto& c : cases) {
        std::string label = c.name.size() > 40 ? std::to_string(c.name.size()) + " bytes" : c.name;
        for (char& ch : label)
            if (ch == '\0') ch = '0';
        const auto got =
            c.gbk ? store::confinedPath(target_, c.name) : qz::confinedPath(target_, c.name);
        if (!c.below) {
            EXPECT_FALSE(got) << label << " -> " << got->string();
            continue;
        }
        ASSERT_TRUE(got) << label;
        const fs::path want =
            c.below->empty() ? target_
                             : target_ / fs::path(std::u8string(c.below->begin(), c.below->end()));
        EXPECT_EQ(got->lexically_normal(), want.lexically_normal()) << label;
    }
}

// The folder given with a trailing separator, or through a link, confines
// the same; a path is inside only when, resolved, it lies below.
TEST_F(ConfinedNames, FolderSpellingsAndIsInside) {
    const fs::path slash = target_.string() + "/";
    ASSERT_TRUE(confinedPath(slash, "sub/x"));
    EXPECT_FALSE(confinedPath(slash, "dangling"));
    fs::create_directory_symlink(target_, dir_ / "via");
    ASSERT_TRUE(confinedPath(dir_ / "via", "sub/x"));
    EXPECT_FALSE(confinedPath(dir_ / "via", "out/x"));

    const struct {
        fs::path p;
        bool inside;
    } cases[] = {
        {target_, true},
        {target_ / "sub" / "new" / "deeper", true},
        {dir_ / "targetx", false},  // a name that only starts alike
        {dir_ / "target" / ".." / "outside", false},
        {target_ / "dangling", false},
        {target_ / "to_hop", false},
        {target_ / "loop", false},
        {target_ / "missing" / ".." / ".." / "outside", false},
    };
    for (const auto& c : cases) EXPECT_EQ(isInside(c.p, target_), c.inside) << c.p;
}

}  // namespace
}  // namespace qz
