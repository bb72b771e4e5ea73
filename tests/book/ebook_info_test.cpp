// The e-book information and its ".eif" exchange file: round trips, and
// files that are not one (outside input) refused without touching the
// Book's own.
#include "book/ebook_info.h"

#include <gtest/gtest.h>

#include "book/book_settings_files.h"
#include "format/content_record.h"
#include "support/bytes.h"
#include "support/temp_dir.h"
#include "text/ini_file.h"

namespace qz::store {
namespace {
namespace fs = std::filesystem;

// Wraps plain text in a content record, the form an .eif file holds.
std::vector<std::uint8_t> recordOf(const std::string& text) {
    return encodeRecord(std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
}

std::string asString(const std::vector<std::uint8_t>& b) {
    return std::string(b.begin(), b.end());
}

TEST(EbookInfo, AnEifRoundTripsBetweenBooks) {
    test::TempDir dir;
    const fs::path a = dir / "a", b = dir / "b";
    EbookInfo info = defaultEbookInfo();
    EXPECT_EQ(info.values[0], "1.0.0.0");
    info.set(1, "\xCB\xB5\xC3\xF7");  // 说明
    info.set(4, "Product");
    ASSERT_TRUE(writeEbookInfo(a, info));
    // Writing the information also records its file's place in the Book's settings file.
    EXPECT_EQ(text::iniReadString(bookSettingsFile(a), "wsinfo", "softinfo", ""),
              "bookinfo\\bookinfo.zip");
    const fs::path eif = dir / "shared.eif";
    ASSERT_TRUE(exportEbookInfo(a, eif));
    // Export copies the Book's information file byte for byte.
    EXPECT_EQ(test::readFile(eif), test::readFile(ebookInfoFile(a)));
    // Import returns the values and also stores them as Book b's own, as the next check reads
    // back.
    auto taken = importEbookInfo(b, eif);
    ASSERT_TRUE(taken);
    EXPECT_EQ(taken->values, info.values);
    EXPECT_EQ(readEbookInfo(b)->values, info.values);
    // Nothing to export from a Book without information.
    EXPECT_EQ(exportEbookInfo(dir / "none", dir / "none.eif").error().code, ErrorCode::Missing);
    EXPECT_FALSE(fs::exists(dir / "none.eif"));
}

TEST(EbookInfo, OnlyKnownKeysComeInCutToTheirWidth) {
    // This holds an empty version, a 50-character ProductName, and an OriginalFilename of 19 'a's
    // followed by one two-byte character. It also includes an unknown key and an extra section.
    const std::string ini =
        "[softinfo]\r\nFILEVERSIONINFO=\r\nProductName=" + std::string(50, 'x') +
        "\r\nOriginalFilename=" + std::string(19, 'a') + "\xCB\xB5\r\nEvil=1\r\n[po]\r\nx=1\r\n";
    EbookInfo current = defaultEbookInfo();
    current.set(5, "Kept");
    auto info = decodeEbookInfo(recordOf(ini), current);
    ASSERT_TRUE(info);
    EXPECT_EQ(info->values[0], "1.0.0.0");  // an empty version
    EXPECT_EQ(info->values[4], std::string(40, 'x'));
    // The two-byte character that would cross the width is dropped whole rather than split.
    EXPECT_EQ(info->values[8], std::string(19, 'a'));  // not half a character
    EXPECT_EQ(info->values[5], "Kept");                // missing: the window's own
    // A re-encode and decode shows that the unknown key and section were never kept.
    const std::string again = asString(*decodeAny(encodeEbookInfo(*info)));
    EXPECT_EQ(again.find("Evil"), std::string::npos);
    EXPECT_EQ(again.find("[po]"), std::string::npos);
}

TEST(EbookInfo, WhatIsNotOneIsRefusedAndTheBooksOwnStays) {
    test::TempDir dir;
    const fs::path session = dir / "s";
    EbookInfo own = defaultEbookInfo();
    own.set(4, "Mine");
    ASSERT_TRUE(writeEbookInfo(session, own));
    const std::string before = test::readFile(ebookInfoFile(session));
    // A megabyte of one letter packs small but unpacks beyond what decoding accepts.
    auto bomb = recordOf(std::string(1 << 20, 'A'));
    const struct {
        const char* what;
        std::string bytes;
    } cases[] = {
        {"empty", ""},
        {"not a record", "[softinfo]\r\nProductName=plain\r\n"},
        {"random", asString(test::randomBytes(300, 7))},
        {"no softinfo section", asString(recordOf("[other]\r\nProductName=x\r\n"))},
        {"unpacks too large", asString(bomb)},
        {"truncated", asString(recordOf("[softinfo]\r\nProductName=x\r\n")).substr(0, 12)},
        {"too large a file", std::string(100 << 10, '\0')},
    };
    // Every case reuses bad.eif. Each must fail as a Format error and leave the session's
    // information file identical to its earlier bytes.
    for (const auto& c : cases) {
        const fs::path eif = dir / "bad.eif";
        test::writeFile(eif, c.bytes);
        auto taken = importEbookInfo(session, eif);
        ASSERT_FALSE(taken) << c.what;
        EXPECT_EQ(taken.error().code, ErrorCode::Format) << c.what;
        EXPECT_EQ(test::readFile(ebookInfoFile(session)), before) << c.what;
    }
}

}  // namespace
}  // namespace qz::store
