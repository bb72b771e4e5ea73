/*
 * Checks compareVersions, versionLess and versionGreater, which order version strings as raw
 * unsigned bytes, not as numbers.
 */
#include "text/version.h"

#include <gtest/gtest.h>

namespace qz::text {
namespace {

TEST(Version, ComparedByteByByte) {
    const struct {
        const char* a;
        const char* b;
        int sign;
    } cases[] = {
        {"9.0.74", "9.0.5", 1}, {"9.0.11", "9.0.5", -1},  // not numeric: '1' < '5'
        {"8.3.9", "8.4.6", -1}, {"8.9.5", "8.9.5", 0},     {"10.0", "9.0", -1},  // '1' < '9'
        {"5.0", "5.0.4", -1},  // a prefix sorts first
        {"1.0", "", 1},         {"9.0.74", "9.0.74a", -1},
    };
    for (const auto& c : cases) {
        int r = compareVersions(c.a, c.b);
        // Only the sign is compared, so any positive or negative size passes. "9.0.74" beats
        // "9.0.11" because '7' follows '1' at the first differing byte.
        EXPECT_EQ((r > 0) - (r < 0), c.sign) << c.a << " vs " << c.b;
    }
    EXPECT_TRUE(versionLess("8.9.5", "8.9.8"));
    EXPECT_TRUE(versionGreater("9.0.74", "9.0.11"));
}

TEST(Version, HighBytesSortAboveAscii) {
    // Unsigned comparison: a byte 0xB0 sorts above '9'.
    EXPECT_TRUE(versionGreater("\xB0", "9"));
}

}  // namespace
}  // namespace qz::text
