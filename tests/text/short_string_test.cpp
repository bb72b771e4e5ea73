#include "text/short_string.h"

#include <gtest/gtest.h>

#include <array>
#include <vector>

namespace qz::text {
namespace {

TEST(ShortString, StoredLengthIsClampedNeverTrusted) {
    const struct {
        std::vector<std::uint8_t> field;
        std::size_t capacity;
        std::string expected;
    } cases[] = {
        {{3, 'a', 'b', 'c', 'd'}, 4, "abc"},
        {{200, 'a', 'b', 'c', 'd'}, 4, "abcd"},  // length above capacity
        {{4, 'a', 'b'}, 4, "ab"},                // field cut short
        {{0, 'a'}, 4, ""},
        {{}, 4, ""},
    };
    for (const auto& c : cases) EXPECT_EQ(readShortString(c.field, c.capacity), c.expected);
}

TEST(ShortString, WriteCutsOnCharacterBoundaryAndZeroesTheRest) {
    std::array<std::uint8_t, 6> field;
    field.fill(0xEE);
    // "中文" is four bytes; capacity 3 keeps only "中".
    EXPECT_EQ(writeShortString(field, 3, "\xD6\xD0\xCE\xC4"), 2u);
    EXPECT_EQ(field[0], 2);
    EXPECT_EQ(field[1], 0xD6);
    EXPECT_EQ(field[2], 0xD0);
    EXPECT_EQ(field[3], 0);
    EXPECT_EQ(field[4], 0xEE);  // outside the field of capacity 3
    EXPECT_EQ(readShortString(field, 3), "\xD6\xD0");
}

}  // namespace
}  // namespace qz::text
