/*
 * Checks the GBK naming helpers: getmlstr derives a name from text, zlmldata cleans a name,
 * numberedName makes a numbered one and getmlstr1 names from a file. It also covers the record
 * defaults set by initree1data and initree2data, and the icon and item-height mapping. Names are
 * GBK bytes, so gbk and utf8 convert literals for comparison.
 */
#include "tree/names.h"

#include <gtest/gtest.h>

#include "support/temp_dir.h"
#include "text/gbk_codec.h"
#include "tree/icons.h"
#include "tree/new_record.h"
#include "tree/tree_settings.h"

namespace qz::tree {
namespace {

// Keeps only the converted text and ignores the ok flag, so every literal passed here must be
// encodable.
std::string gbk(const char* utf8) {
    return text::utf8ToGbk(utf8).text;
}
std::string utf8(const std::string& g) {
    return text::gbkToUtf8(g).text;
}

TEST(Names, FromText) {
    const struct {
        std::string text;
        const char* expected;
    } cases[] = {
        {gbk("第一章 总论。其余"), "第一章 总论"},
        {gbk("  标题；后面"), "标题"},
        {gbk("Title    rest of the line"), "Title"},
        {"What? no", "What"},
        {"line one\r\nline two", "line one"},
        {"   ", "未命名"},
        {"", "未命名"},
        {gbk("！开头"), "未命名"},
        {"a\tb", "a b"},
    };
    // getmlstr trims leading spaces, then cuts at a sentence end, a semicolon, a run of spaces, a
    // question mark or a line break; a tab becomes a space. Text that is empty, blank or starts
    // with a stop gives the default name.
    for (const auto& c : cases) EXPECT_EQ(utf8(getmlstr(c.text)), c.expected) << utf8(c.text);
}

// The limit is 250 bytes. After 249 ASCII bytes the next two-byte character would straddle it and
// is dropped, but after 248 it fits whole.
TEST(Names, DerivedNamesStopAt250BytesOnACharacterBoundary) {
    // 249 ASCII bytes and then a double-byte character straddling byte 250.
    std::string text = std::string(249, 'a') + gbk("中文");
    std::string name = getmlstr(text);
    EXPECT_EQ(name, std::string(249, 'a'));
    std::string even = std::string(248, 'a') + gbk("中文");
    EXPECT_EQ(getmlstr(even), std::string(248, 'a') + gbk("中"));
}

TEST(Names, Cleaning) {
    // Trimmed before the half character goes, as the original did.
    EXPECT_EQ(zlmldata(" a\r\nb \xD6"), "ab ");
    EXPECT_EQ(zlmldata(" a\r\nb\xD6 "), "ab");
    EXPECT_EQ(zlmldata("\tx\ty"), "x y");
    EXPECT_EQ(utf8(numberedName(12)), "目录12");
}

TEST(Names, FromFile) {
    test::TempDir dir;
    auto txt = dir / "说明.TXT";
    test::writeFile(txt, "\r\n  " + gbk("第一行标题") + "\r\nmore");
    // With false, the name is the file name minus its last extension. With true, it is the first
    // non-blank line, or the whole file name when the file is blank; a leading-dot name keeps its
    // dot.
    EXPECT_EQ(utf8(getmlstr1(txt, false)), "说明");
    EXPECT_EQ(utf8(getmlstr1(txt, true)), "第一行标题");
    auto blank = dir / "blank.txt";
    test::writeFile(blank, "\r\n   \r\n");
    EXPECT_EQ(getmlstr1(blank, true), "blank.txt");
    EXPECT_EQ(getmlstr1(dir / "archive.tar.gz", false), "archive.tar");
    EXPECT_EQ(getmlstr1(dir / ".hidden", false), ".hidden");
}

TEST(NewRecord, DefaultsAndIdentity) {
    TreeSettings s;
    s.defaultIcon = 3;
    s.wordWrap = false;
    store::DirectoryRecord r;
    initree1data(r, s, false, true);
    // After initree2data with 2500, the id is 38 characters in braces and the creation stamp is 19
    // characters. The halves in the comments show rounding half to even: 3.5 gives 4, 2.5 gives 2,
    // while 1600 gives 3.
    initree2data(r, 2500);
    EXPECT_EQ(r.istxt(), 10);
    EXPECT_EQ(r.icon(), 5);
    EXPECT_EQ(r.selectedIcon(), 0);
    EXPECT_EQ(r.musicSelectorByte(), 10);
    EXPECT_EQ(r.linkType(), 1);
    EXPECT_EQ(r.isv(), 1);
    EXPECT_EQ(r.formatMark(), 71);
    EXPECT_EQ(r.pdfLayout(), 2);
    EXPECT_EQ(r.linkSelector(), 1);
    EXPECT_EQ(r.pageSelector(), 1);
    std::string id = r.directoryId();
    ASSERT_EQ(id.size(), 38u);
    EXPECT_EQ(id.front(), '{');
    EXPECT_EQ(id.back(), '}');
    EXPECT_EQ(r.created().size(), 19u);
    EXPECT_LT(r.passwordBytes()[0], 20);
    EXPECT_EQ(r.passwordBytes()[31], 0);
    EXPECT_EQ(r.dataFileGroup(), 4);    // 3.5 rounds to even
    EXPECT_EQ(dataFileGroup(1500), 2);  // 2.5 rounds to even
    EXPECT_EQ(dataFileGroup(1600), 3);
}

TEST(Icons, ShownAndStored) {
    // treeinitb1 picks the shown icon, where a chosen icon outranks kind and children and a mark
    // turns 7 into 37. selecttreeinitb1 with 0 keeps the given icon. iconFromNumber and
    // numberFromIcon invert each other, and treeItemHeight clamps to 24 to 50.
    EXPECT_EQ(treeinitb1(2, 4, false, false), 16);  // PDF by kind
    EXPECT_EQ(treeinitb1(2, 4, true, false), 1);    // has children
    EXPECT_EQ(treeinitb1(7, 4, true, false), 7);    // chosen icon wins
    EXPECT_EQ(treeinitb1(7, 4, true, true), 37);    // marked
    EXPECT_EQ(selecttreeinitb1(0, 16, false), 16);
    EXPECT_EQ(selecttreeinitb1(9, 16, false), 9);
    for (int n : {0, 1, 10, 11, 25}) EXPECT_EQ(numberFromIcon(iconFromNumber(n)), n);
    EXPECT_EQ(iconFromNumber(10), 12);
    EXPECT_EQ(iconFromNumber(11), 22);
    EXPECT_EQ(treeItemHeight(10), 24);
    EXPECT_EQ(treeItemHeight(70), 50);
    EXPECT_EQ(treeItemHeight(30), 30);
}

}  // namespace
}  // namespace qz::tree
