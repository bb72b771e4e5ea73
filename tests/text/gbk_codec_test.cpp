#include "text/gbk_codec.h"

#include <gtest/gtest.h>

namespace qz::text {
namespace {

struct Pair {
    const char* utf8;
    const char* gbk;
};

TEST(GbkCodec, KnownTextsBothWays) {
    const Pair cases[] = {
        {"", ""},
        {"abc 123", "abc 123"},
        {"中文", "\xD6\xD0\xCE\xC4"},
        {"目录名太长!", "\xC4\xBF\xC2\xBC\xC3\xFB\xCC\xAB\xB3\xA4!"},
        {"€", "\x80"},                 // code page 936 puts the euro at 0x80
        {"\xEF\xBF\xA5", "\xA3\xA4"},  // fullwidth yen sign
    };
    for (const auto& c : cases) {
        auto toGbk = utf8ToGbk(c.utf8);
        EXPECT_TRUE(toGbk.ok) << c.utf8;
        EXPECT_EQ(toGbk.text, c.gbk) << c.utf8;
        auto toUtf8 = gbkToUtf8(c.gbk);
        EXPECT_TRUE(toUtf8.ok) << c.utf8;
        EXPECT_EQ(toUtf8.text, c.utf8);
    }
}

// Every byte pair that decodes must encode back to the same two bytes:
// stored titles go through the screen and back without changing.
TEST(GbkCodec, EveryDecodablePairRoundTrips) {
    int decodable = 0;
    for (int lead = 0x81; lead <= 0xFE; ++lead) {
        for (int trail = 0x40; trail <= 0xFE; ++trail) {
            if (trail == 0x7F) continue;
            std::string gbk{static_cast<char>(lead), static_cast<char>(trail)};
            auto wide = gbkToUtf16(gbk);
            if (!wide.ok) continue;
            ++decodable;
            auto back = utf16ToGbk(wide.text);
            ASSERT_TRUE(back.ok) << std::hex << lead << " " << trail;
            ASSERT_EQ(back.text, gbk) << std::hex << lead << " " << trail;
        }
    }
    // 21,886 assigned characters plus the user-defined areas.
    EXPECT_GE(decodable, 21886);
}

// A search matches UTF-8 text as if converted on this: a character GBK
// holds converts back to itself, a dropped one becomes nothing, any other
// its listed stand-in or "?".
TEST(GbkCodec, EveryEncodableCharacterRoundTripsTheRestAreDroppedOrStandIns) {
    auto check = [](char32_t c) {
        std::u16string one;
        if (c > 0xFFFF) {
            one += static_cast<char16_t>(0xD800 + ((c - 0x10000) >> 10));
            one += static_cast<char16_t>(0xDC00 + ((c - 0x10000) & 0x3FF));
        } else {
            one += static_cast<char16_t>(c);
        }
        bool dropped = false;
        for (const auto& r : droppedInGbk()) dropped = dropped || (c >= r.first && c <= r.last);
        const std::string best = utf16ToGbkBestFit(one);
        if (dropped) return best.empty();
        if (auto gbk = utf16ToGbk(one); gbk.ok) {
            auto back = gbkToUtf16(gbk.text);
            return !gbk.text.empty() && back.ok && back.text == one;
        }
        std::string want = "?";
        for (const auto& s : bestFitStandIns())
            if (s.code == c) want = s.gbk;
        return best == want;
    };
    for (char32_t c = 0x80; c <= 0x1FFFF; ++c)
        if (c < 0xD800 || c > 0xDFFF) {
            ASSERT_TRUE(check(c)) << std::hex << static_cast<unsigned>(c);
        }
    for (char32_t c = 0xE0000; c <= 0xE0FFF; ++c)
        ASSERT_TRUE(check(c)) << std::hex << static_cast<unsigned>(c);
    for (char32_t c = 0x20000; c <= 0x10FFFF; c += 97)
        ASSERT_TRUE(check(c)) << std::hex << static_cast<unsigned>(c);
}

TEST(GbkCodec, UnencodableCharacterIsReportedNotReplaced) {
    const struct {
        const char* utf8;
        std::size_t offset;
    } cases[] = {
        {"ab\xF0\x9F\x98\x80", 2},  // emoji
        {"中\xEA\xB0\x80z", 3},     // Hangul syllable
        {"\xE3\x90\x80", 0},        // CJK extension A
    };
    for (const auto& c : cases) {
        auto r = utf8ToGbk(c.utf8);
        EXPECT_FALSE(r.ok) << c.utf8;
        EXPECT_EQ(r.errorOffset, c.offset) << c.utf8;
        EXPECT_EQ(r.text.find('?'), std::string::npos);
    }
}

TEST(GbkCodec, NamesTheCharactersGbkCannotHold) {
    const struct {
        const char* utf8;
        const char* missing;
    } cases[] = {
        {"Ab한글😀€", "한글😀"},  // the euro sign is in GBK (0x80)
        {"目录", ""},
        {"😀a😀", "😀"},
    };
    for (const auto& c : cases) EXPECT_EQ(unencodableInGbk(c.utf8), c.missing) << c.utf8;
}

TEST(GbkCodec, IllFormedInputIsReported) {
    auto halfChar = gbkToUtf8("ab\xD6");
    EXPECT_FALSE(halfChar.ok);
    EXPECT_EQ(halfChar.errorOffset, 2u);
    EXPECT_EQ(halfChar.text, "ab");
    EXPECT_EQ(gbkToUtf8Lossy("ab\xD6"), "ab\xEF\xBF\xBD");

    auto badUtf8 = utf8ToGbk("x\xFFy");
    EXPECT_FALSE(badUtf8.ok);
    EXPECT_EQ(badUtf8.errorOffset, 1u);
}

TEST(GbkCodec, PathsCarryTheDecodedName) {
    auto p = gbkToPath("\xD6\xD0\xCE\xC4.qzd");
    EXPECT_EQ(p.string(), "中文.qzd");
    auto back = pathToGbk(p);
    ASSERT_TRUE(back.ok);
    EXPECT_EQ(back.text, "\xD6\xD0\xCE\xC4.qzd");
}

}  // namespace
}  // namespace qz::text

namespace qz::text {
namespace {

TEST(GbkCodec, HtmlKeepsWhatGbkLacksAsCharacterReferences) {
    // "中€😀a": the euro sign is in code page 936, the emoji is not.
    const std::u16string in = u"中\u20AC\U0001F600a";
    const std::string out = utf16ToGbkHtml(in);
    EXPECT_EQ(out, "\xD6\xD0\x80&#128512;a");
    EXPECT_EQ(utf16ToGbkHtml(u"\u0E01"), "&#3585;");  // Thai
}

}  // namespace
}  // namespace qz::text
