/*
 * Exercises lineListOperation and the LineList parse and serialize beneath it. lineListOperation
 * loads a line file, applies one operation (append, replace, delete, find or read) and stores the
 * result. The fixture points every run at one file in a fresh temporary folder and passes 7 as the
 * last argument. Rewritten lines end in CRLF, and a list left empty is stored as no file at all.
 */
#include "text/line_list.h"

#include <gtest/gtest.h>

#include "support/temp_dir.h"

namespace qz::text {
namespace {

class LineListOps : public ::testing::Test {
  protected:
    std::filesystem::path file() const { return dir_ / "opfilejlA"; }
    void seed(const std::string& bytes) { test::writeFile(file(), bytes); }
    std::string content() const { return test::readFile(file()); }
    LineListOutcome run(LineListOp op, int index, const std::string& text = {}) {
        return lineListOperation(file(), text, op, index, 7);
    }

    test::TempDir dir_;
};

// Each case starts from the lines "a", "B c", "b". Replacing at index 4 pads index 3 with an empty
// line. Delete with kDeleteContaining drops every line holding the text, ignoring case, while
// empty text matches nothing. kFindContaining returns the matching line and leaves the file
// untouched.
TEST_F(LineListOps, EachOperationOnASmallList) {
    const struct {
        const char* name;
        LineListOp op;
        int index;
        std::string text;
        std::string after;  // file content afterwards ("" = no file)
        std::string result;
    } cases[] = {
        {"append", LineListOp::Append, 0, "d", "a\r\nB c\r\nb\r\nd\r\n", ""},
        {"replace", LineListOp::Replace, 1, "x", "a\r\nx\r\nb\r\n", ""},
        {"replace 2", LineListOp::ReplaceAlt, 0, "x", "x\r\nB c\r\nb\r\n", ""},
        {"replace past end pads", LineListOp::Replace, 4, "x", "a\r\nB c\r\nb\r\n\r\nx\r\n", ""},
        {"delete index", LineListOp::Delete, 0, "", "B c\r\nb\r\n", ""},
        {"delete containing, case ignored", LineListOp::Delete, kDeleteContaining, "b", "a\r\n",
         ""},
        {"delete containing empty text", LineListOp::Delete, kDeleteContaining, "",
         "a\r\nB c\r\nb\r\n", ""},
        {"find containing", LineListOp::Delete, kFindContaining, "C", "a\r\nB c\r\nb\r\n", "B c"},
        {"find nothing", LineListOp::Delete, kFindContaining, "zz", "a\r\nB c\r\nb\r\n", ""},
        {"read", LineListOp::Read, 2, "", "a\r\nB c\r\nb\r\n", "b"},
    };
    // Reseeded on each pass because the earlier cases rewrite or remove the file.
    for (const auto& c : cases) {
        seed("a\r\nB c\r\nb\r\n");
        auto out = run(c.op, c.index, c.text);
        EXPECT_TRUE(out.ok) << c.name;
        EXPECT_EQ(out.result, c.result) << c.name;
        EXPECT_EQ(content(), c.after) << c.name;
    }
}

// A read past the last line returns empty text and does not rewrite the file, which the LF-only
// ends surviving unchanged prove.
TEST_F(LineListOps, ReadingPastTheEndLeavesTheFileAlone) {
    seed("1\n2\n3\n4\n5\n");  // LF only, as another program may write it
    auto out = run(LineListOp::Read, 20);
    EXPECT_TRUE(out.ok);
    EXPECT_EQ(out.result, "");
    EXPECT_EQ(content(), "1\n2\n3\n4\n5\n");
}

TEST_F(LineListOps, AnEmptyListIsNoFile) {
    seed("only\r\n");
    // Deleting the only line removes the file rather than leaving it empty.
    EXPECT_TRUE(run(LineListOp::Delete, 0).ok);
    EXPECT_FALSE(std::filesystem::exists(file()));
    // Operations on the missing file start from an empty list.
    EXPECT_EQ(run(LineListOp::Read, 0).result, "");
    EXPECT_TRUE(run(LineListOp::Delete, kDeleteContaining, "x").ok);
    EXPECT_FALSE(std::filesystem::exists(file()));
    EXPECT_TRUE(run(LineListOp::Append, 0, "first").ok);
    EXPECT_EQ(content(), "first\r\n");
}

TEST_F(LineListOps, ContainingNeverMatchesAcrossCharacters) {
    // "啊啊" (B0A1 B0A1) contains the bytes A1 B0 only across two characters.
    seed("\xB0\xA1\xB0\xA1\r\nkeep\r\n");
    // Matching works on whole double-byte characters, so a byte pair that straddles two characters
    // is no match and nothing is deleted.
    run(LineListOp::Delete, kDeleteContaining, "\xA1\xB0");
    EXPECT_EQ(content(), "\xB0\xA1\xB0\xA1\r\nkeep\r\n");
}

TEST_F(LineListOps, AFailedWriteReportsAndLeavesTheFile) {
    // A folder where the file should be: it can neither be read nor replaced.
    std::filesystem::create_directories(file());
    // The folder at the file's path makes the operation fail with ok false and the tag U7, and the
    // folder stays in place.
    auto out = run(LineListOp::Append, 0, "x");
    EXPECT_FALSE(out.ok);
    EXPECT_EQ(out.tag, "U7");
    EXPECT_TRUE(std::filesystem::is_directory(file()));
}

TEST(LineList, ParseAndSerialize) {
    // parse accepts CRLF, lone CR and lone LF as breaks, and a last line without a break still
    // counts; serialize ends every line with CRLF. A final break adds no empty line, so
    // "a\r\n\r\n" gives two lines.
    auto list = LineList::parse("a\r\nb\rc\nd");
    EXPECT_EQ(list.lines(), (std::vector<std::string>{"a", "b", "c", "d"}));
    EXPECT_EQ(list.serialize(), "a\r\nb\r\nc\r\nd\r\n");
    EXPECT_EQ(LineList::parse("a\r\n\r\n").size(), 2u);
}

}  // namespace
}  // namespace qz::text
