#include "format/password_field.h"

#include <gtest/gtest.h>

#include <array>

#include "format/settings_block.h"

namespace qz::store {
namespace {

TEST(PasswordField, AVerifierNotThePassword) {
    std::array<std::uint8_t, 20> field{};
    EXPECT_EQ(passwordState(field), PasswordState::None);
    EXPECT_TRUE(passwordMatches(field, ""));  // a Book without password
    EXPECT_FALSE(passwordMatches(field, "x"));

    ASSERT_TRUE(setPassword(field, "secret1234"));
    EXPECT_EQ(passwordState(field), PasswordState::Set);
    EXPECT_TRUE(passwordMatches(field, "secret1234"));
    EXPECT_FALSE(passwordMatches(field, "Secret1234"));  // case counts
    EXPECT_FALSE(passwordMatches(field, "secret123"));
    EXPECT_FALSE(passwordMatches(field, ""));
    // The password's bytes appear nowhere in the field.
    const std::string bytes(field.begin(), field.end());
    EXPECT_EQ(bytes.find("secret"), std::string::npos);

    // The same password twice: two different fields (fresh salts).
    std::array<std::uint8_t, 20> other{};
    ASSERT_TRUE(setPassword(other, "secret1234"));
    EXPECT_NE(field, other);
    EXPECT_TRUE(passwordMatches(other, "secret1234"));

    // An empty password clears it.
    ASSERT_TRUE(setPassword(field, ""));
    EXPECT_EQ(passwordState(field), PasswordState::None);
}

TEST(PasswordField, ADamagedFieldOpensForNoOne) {
    std::array<std::uint8_t, 30> field{};
    ASSERT_TRUE(setPassword(field, "\xD6\xD0\xCE\xC4"));  // GBK text
    EXPECT_TRUE(passwordMatches(field, "\xD6\xD0\xCE\xC4"));
    for (std::size_t i : {std::size_t{0}, std::size_t{5}, std::size_t{15}, std::size_t{29}}) {
        auto flipped = field;
        flipped[i] ^= 0x40;
        EXPECT_EQ(passwordState(flipped), PasswordState::Damaged) << i;
        EXPECT_FALSE(passwordMatches(flipped, "\xD6\xD0\xCE\xC4")) << i;
        EXPECT_FALSE(passwordMatches(flipped, "")) << i;
    }
    // A field written by another disguise (not our marker) is damaged too.
    std::array<std::uint8_t, 20> foreign{};
    foreign[3] = 'a';
    EXPECT_EQ(passwordState(foreign), PasswordState::Damaged);
}

TEST(PasswordField, TheUpgradePasswordTiesFilesToTheirBook) {
    SettingsBlock book, volume, stranger, none;
    EXPECT_TRUE(sameUpgradePassword(book, none));  // neither has one
    ASSERT_TRUE(setUpgradePassword(book, "upgrade-15chars"));
    EXPECT_GT(book.upgradePasswordIndicator(), 50);
    EXPECT_TRUE(passwordMatches(book.upgradePasswordVerifier(), "upgrade-15chars"));
    volume = book;  // a volume made from the Book carries its settings
    EXPECT_TRUE(sameUpgradePassword(book, volume));
    ASSERT_TRUE(setUpgradePassword(stranger, "upgrade-15chars"));  // another salt
    EXPECT_FALSE(sameUpgradePassword(book, stranger));
    EXPECT_FALSE(sameUpgradePassword(book, none));
    ASSERT_TRUE(setUpgradePassword(book, ""));
    EXPECT_LE(book.upgradePasswordIndicator(), 40);
    EXPECT_TRUE(sameUpgradePassword(book, none));
}

}  // namespace
}  // namespace qz::store
