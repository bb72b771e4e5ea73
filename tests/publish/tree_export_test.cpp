/*
 * Tests exporting a Book's tree to files: first the name cleaning and sibling de-duplication the
 * export relies on, then, with a fixture that builds a fresh Book, the export of a sub-tree as
 * nested folders, of rich-text Pages as one text file, of an indented outline and of a Page's
 * music. Each export takes a snapshot of the open Book first, then reads content through the
 * Book's reader. A locked Directory is counted or reported and the walk goes on.
 */
#include "publish/tree_export.h"

#include <gtest/gtest.h>

#include "book/session_append.h"
#include "format/content_record.h"
#include "publish/export_names.h"
#include "support/book_builder.h"
#include "text/gbk_codec.h"
#include "tree/directory_password.h"

namespace qz::publish {
namespace {

namespace fs = std::filesystem;

// Characters a file name cannot hold are replaced rather than dropped: '/', '|' and '\\' become I,
// ':' becomes '-', '*' becomes X, and '<' and '>' become ']' and '['. '?' and control bytes are
// dropped. An empty result gets a fixed default name, and names of only one or two dots become
// underscores, while "..." is kept.
TEST(ExportNames, CleanedAsTheDialogProposesThem) {
    struct Case {
        std::string title, name;
    };
    const Case cases[] = {
        {"a/b:c?", "aIb-c"},
        {"x*y<z>w|v\\u", "xXy]z[wIvIu"},
        {"", "无标题"},
        {"???", "无标题"},
        {".", "_"},
        {"..", "__"},
        {"?.?", "_"},
        {"...", "..."},
        {"tab\there\nnew", "tabherenew"},
    };
    for (const auto& c : cases) EXPECT_EQ(cleanFileName(c.title), c.name) << c.title;
    // 250 characters at most, and never past the file system's limit nor
    // inside a character.
    const std::string ascii(300, 'a');
    // 300 ASCII bytes are cut to exactly kNameBytes.
    EXPECT_EQ(cleanFileName(ascii).size(), kNameBytes);
    std::string han;
    for (int i = 0; i < 100; ++i) han += "汉";
    const std::string cut = cleanFileName(han);
    // Each of these characters is three UTF-8 bytes, so the cut keeps whole characters: kNameBytes
    // rounded down to a multiple of 3. The GBK round trip shows that no partial character remains.
    EXPECT_EQ(cut.size(), kNameBytes / 3 * 3);
    EXPECT_EQ(text::gbkToUtf8Lossy(text::utf8ToGbk(cut).text), cut);
    // cutCharacters counts characters, not bytes, and returns a shorter string unchanged.
    EXPECT_EQ(cutCharacters("一二三", 2), "一二");
    EXPECT_EQ(cutCharacters("ab", 5), "ab");
}

// claim compares names without regard to case, against both reserved and claimed names. A taken
// name gets " (n)" with the next free number. A claim that already ends in " (2)" gets a suffix of
// its own.
TEST(ExportNames, SiblingsGetDistinctNames) {
    FolderNames names;
    names.reserve("Old");
    EXPECT_EQ(names.claim("a"), "a");
    EXPECT_EQ(names.claim("A"), "A (2)");
    EXPECT_EQ(names.claim("a"), "a (3)");
    EXPECT_EQ(names.claim("old"), "old (2)");
    EXPECT_EQ(names.claim("a (2)"), "a (2) (2)");
}

class TreeExportTest : public ::testing::Test, public test::BookFixture {
  protected:
    // Each test starts from a newly created Book and an existing out folder.
    void SetUp() override {
        book = makeBook();
        ASSERT_TRUE(book->createNew().ok());
        fs::create_directories(out);
    }
    // Adds a Page with the given file and bytes under parent, or at top level for -1, names it
    // with the GBK of titleUtf8, and returns its index in the main tree.
    std::size_t add(const std::string& titleUtf8, const std::string& file, const std::string& bytes,
                    long parent = -1) {
        const std::size_t i = addPage(*book, file, test::Bytes(bytes.begin(), bytes.end()), parent);
        book->tree().main()[i].name = text::utf8ToGbk(titleUtf8).text;
        return i;
    }
    // The Page's content becomes a minimal RTF body holding the words, with those words as its
    // plain text.
    std::size_t addRich(const std::string& titleUtf8, const std::string& words, long parent = -1) {
        const std::size_t i = add(titleUtf8, "r.txt", "x", parent);
        const std::string gbk = text::utf8ToGbk(words).text;
        EXPECT_TRUE(
            book->storeRichTextPage(i, {.content = "{\\rtf1\\ansi " + gbk + "}", .text = gbk})
                .ok());
        return i;
    }
    // Paths are relative to root and sorted, so the comparison does not depend on iteration order.
    std::vector<std::string> listing(const fs::path& root) const {
        std::vector<std::string> names;
        for (const auto& e : fs::recursive_directory_iterator(root))
            names.push_back(fs::relative(e.path(), root).string());
        std::sort(names.begin(), names.end());
        return names;
    }

    std::unique_ptr<store::OpenBook> book;
    fs::path out = dir / "out";
};

// The tree becomes folders; hostile and equal titles get safe, distinct
// names; a locked Directory is reported and the walk goes on; what the
// folder held before stays.
TEST_F(TreeExportTest, SubtreeBecomesFolders) {
    const std::size_t root = add("根/目录", "a.jpg", "ROOT");
    add("..", "b.jpg", "DOTS", static_cast<long>(root));
    const std::size_t same1 = add("同名", "c.jpg", "ONE", static_cast<long>(root));
    add("孙", "d.pdf", "GRAND", static_cast<long>(same1));
    add("同名", "e.jpg", "TWO", static_cast<long>(root));
    const std::size_t secret = add("秘密", "f.jpg", "SECRET", static_cast<long>(root));
    add("after", "g.jpg", "AFTER");  // outside the sub-tree
    tree::DirectoryPasswordChange change;
    change.newUtf8 = change.confirmUtf8 = "pw";
    ASSERT_TRUE(
        tree::setDirectoryPassword(book->tree(), secret, change, prompter, book->state()).ok());
    // This file already has the root's cleaned name, so the export must choose "(2)" names and
    // leave its contents as they were.
    test::writeFile(out / "根I目录.jpg", "THEIRS");

    int asked = 0;
    // The callback runs for each locked Directory met while the snapshot is taken; returning false
    // declines to unlock it. It runs once here. The six items are the sub-tree's Pages, the locked
    // one included, and "after" is left out.
    const auto items = snapshot(*book, root, [&](std::size_t) {
        ++asked;
        return false;
    });
    EXPECT_EQ(asked, 1);
    ASSERT_EQ(items.size(), 6u);
    auto done = exportSubtree(*book->reader(), items, out, {});
    ASSERT_TRUE(done.ok()) << done.error().message;
    // Five of the six items are written; the locked one is the single failure, with a Password
    // error. shown is the folder made for the root.
    EXPECT_EQ(done->written, 5u);
    ASSERT_EQ(done->failures.size(), 1u);
    EXPECT_EQ(done->failures[0].error.code, ErrorCode::Password);
    EXPECT_EQ(done->shown, out / "根I目录 (2)");
    // A Page with children becomes a folder and also writes its own file beside it under the same
    // name. ".." becomes "__", and the second equal title takes "(2)".
    std::vector<std::string> expected{"根I目录 (2)",          "根I目录 (2)/__.jpg",
                                      "根I目录 (2)/同名",     "根I目录 (2)/同名 (2).jpg",
                                      "根I目录 (2)/同名.jpg", "根I目录 (2)/同名/孙.pdf",
                                      "根I目录 (2).jpg",      "根I目录.jpg"};
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(listing(out), expected);
    EXPECT_EQ(test::readFile(out / "根I目录.jpg"), "THEIRS");
    EXPECT_EQ(test::readFile(out / "根I目录 (2).jpg"), "ROOT");
    EXPECT_EQ(test::readFile(out / "根I目录 (2)/同名 (2).jpg"), "TWO");
}

// A Page without children writes only its file, and shown is the out folder itself.
TEST_F(TreeExportTest, LeafWritesOneFile) {
    const std::size_t leaf = add("叶", "a.jpg", "LEAF");
    auto done = exportSubtree(*book->reader(), snapshot(*book, leaf, {}), out, {});
    ASSERT_TRUE(done.ok());
    EXPECT_EQ(done->shown, out);
    EXPECT_EQ(listing(out), std::vector<std::string>{"叶.jpg"});
}

// Every rich-text Page whole, however long; each title line cut at a
// character, never inside one; other kinds and locked Pages left out.
TEST_F(TreeExportTest, TextExportKeepsWholePages) {
    // About 3000 numbered lines take the text well past 20480 bytes, and the check for its final
    // word shows that nothing is cut off.
    std::string longText;
    for (int i = 0; i < 3000; ++i) longText += "第" + std::to_string(i) + "行文字 ";
    longText += "末尾";
    std::string longTitle;
    for (int i = 0; i < 60; ++i) longTitle += "题";
    addRich(longTitle, longText);
    add("图", "a.jpg", "JPEG");
    const std::size_t s = addRich("锁", "秘密的话");
    addRich("短", "短文");
    tree::DirectoryPasswordChange change;
    change.newUtf8 = change.confirmUtf8 = "pw";
    ASSERT_TRUE(tree::setDirectoryPassword(book->tree(), s, change, prompter, book->state()).ok());

    const auto target = out / "all.txt";
    auto done = exportText(*book->reader(), snapshot(*book, std::nullopt, {}), target, true);
    ASSERT_TRUE(done.ok()) << done.error().message;
    // Only rich-text Pages count: the picture Page is skipped without being counted, while the
    // locked one is counted in locked. The file starts with the 60-character title cut to 50
    // characters and a newline.
    EXPECT_EQ(done->pages, 2u);
    EXPECT_EQ(done->locked, 1u);
    const std::string text = test::readFile(target);
    EXPECT_GT(text.size(), 20480u);
    EXPECT_NE(text.find("末尾"), std::string::npos);
    EXPECT_EQ(text.find("秘密"), std::string::npos);
    EXPECT_EQ(text.find("JPEG"), std::string::npos);
    EXPECT_EQ(text.rfind(cutCharacters(longTitle, 50) + "\n", 0), 0u);
    EXPECT_NE(text.find("\n短\n短文"), std::string::npos);
}

// Each line is a title preceded by one tab per level below the snapshot's root. Starting the
// snapshot at a child makes that child level zero.
TEST_F(TreeExportTest, OutlineIndentsByLevel) {
    const std::size_t a = add("甲", "a.jpg", "A");
    const std::size_t b = add("乙", "b.jpg", "B", static_cast<long>(a));
    add("丙", "c.jpg", "C", static_cast<long>(b));
    add("丁", "d.jpg", "D");
    EXPECT_EQ(outlineText(snapshot(*book, std::nullopt, {})), "甲\n\t乙\n\t\t丙\n丁\n");
    EXPECT_EQ(outlineText(snapshot(*book, b, {})), "乙\n\t丙\n");
}

// Stored media comes out decoded; linked media is copied from where the
// link finds it; a Directory without media says so.
TEST_F(TreeExportTest, MusicComesOutAsItWent) {
    const std::size_t a = add("歌", "a.jpg", "A");
    const std::size_t b = add("链", "b.jpg", "B");
    // Encodes the bytes, writes them in a Music session transaction, then points the record at
    // them. The position stored is one past the offset write returned, and the length is the
    // encoded size.
    auto storeMusic = [&](std::size_t i, const std::string& bytes, std::uint8_t type) {
        const auto rec = store::encodeSource(
            std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
        auto tx = book->appender().begin(store::SessionFileKind::Music);
        ASSERT_TRUE(tx.ok());
        auto at = tx->write(rec);
        ASSERT_TRUE(at.ok());
        tx->commit();
        auto& r = book->tree().main()[i].record;
        r.setMusicPosition(static_cast<std::uint32_t>(*at + 1));
        r.setMusicLength(static_cast<std::uint32_t>(rec.size()));
        r.setMusicType(type);
        r.setMusicSelectorByte(1);
        r.setIsv(3);
    };
    const std::string song = std::string(100000, 'm') + "END";
    storeMusic(a, song, 2);
    test::writeFile(dir / "outside.mp3", "OUTSIDE");
    // This record stores a file path ended by CR LF; linkedMusicName returns the path without the
    // line ending.
    storeMusic(b, (dir / "outside.mp3").string() + "\r\n", 15);
    const auto reader = book->reader();
    const auto& main = book->tree().main();
    EXPECT_EQ(musicExtension(main[a].record.musicType()), ".mp3");
    // The stored song comes back byte for byte, 100000 bytes and its end marker.
    ASSERT_TRUE(exportMusic(*reader, main[a].record, out / "s.mp3", true, std::nullopt).ok());
    EXPECT_EQ(test::readFile(out / "s.mp3"), song);
    EXPECT_EQ(*linkedMusicName(*reader, main[b].record), (dir / "outside.mp3").string());
    // For the second record, the file found at the path is copied, so the output holds the outside
    // file's bytes.
    ASSERT_TRUE(
        exportMusic(*reader, main[b].record, out / "l.mp3", true, pages::LinkPlaces{}).ok());
    EXPECT_EQ(test::readFile(out / "l.mp3"), "OUTSIDE");
    // A Page without music gives an error whose code is None.
    const std::size_t none = add("无", "c.jpg", "C");
    EXPECT_EQ(exportMusic(*reader, book->tree().main()[none].record, out / "n.mp3", true, {})
                  .error()
                  .code,
              ErrorCode::None);
}

}  // namespace
}  // namespace qz::publish
