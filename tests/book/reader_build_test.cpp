/*
 * Tests buildReader, which writes a reader program with a Book embedded after the program's own
 * bytes. The build can carry build info (version strings and an icon) and a default open mode. A
 * build can hold one sub-tree only, and it reports the Pages a page-turning build leaves out. The
 * tests check that refusals, cancellation and unusable targets leave any old build untouched with
 * no temporary files behind. The fixture writes a 50,000-byte random program once per test.
 * request() fills in the reader and target. openSaved() saves a sample Book, keeps its Page bytes
 * in pages, and reopens it.
 */
#include "book/reader_build.h"

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "format/build_info.h"
#include "format/embedded_book.h"
#include "format/icon_file.h"
#include "support/book_builder.h"

namespace qz::store {
namespace {

namespace fs = std::filesystem;
using test::Bytes;

class ReaderBuildTest : public ::testing::Test, public test::BookFixture {
  protected:
    fs::path path() const { return dir / "book.qzd"; }
    fs::path reader() {
        const fs::path p = dir / "reader";
        // The program is written only once, so every build in a test starts from the same 50,000
        // bytes.
        if (!fs::exists(p)) test::writeFile(p, std::string(program.begin(), program.end()));
        return p;
    }
    ReaderBuild request(const fs::path& target) {
        ReaderBuild r;
        r.reader = reader();
        r.target = target;
        return r;
    }
    std::unique_ptr<OpenBook> openSaved() {
        pages = makeSavedBook(path());
        auto book = makeBook();
        EXPECT_TRUE(book->open(path()).ok());
        return book;
    }
    Bytes program = test::randomBytes(50000, 11);
    std::vector<Bytes> pages;
};

TEST_F(ReaderBuildTest, TheProgramWithItsBookBehindIt) {
    auto book = openSaved();
    const fs::path out = dir / "out" / "reader-build";
    fs::create_directories(out.parent_path());
    ASSERT_TRUE(buildReader(*book, request(out)).ok());
    EXPECT_EQ(book->path(), path());  // the author's Book stays where it was
    EXPECT_NE(fs::status(out).permissions() & fs::perms::owner_exec, fs::perms::none);
    const std::string built = test::readFile(out);
    // The program bytes are copied unchanged, and the embedded Book starts at exactly offset
    // 50000, right after them.
    EXPECT_TRUE(Bytes(built.begin(), built.begin() + 50000) == program);
    EXPECT_EQ(findEmbeddedBook(out, EmbeddedKind::ReaderBook)->start, 50000u);
    auto opened = makeBook();
    ASSERT_TRUE(opened->open(out).ok());
    expectPages(*opened, pages);
    // Built to open for reading; the author's Book keeps its own mode.
    EXPECT_EQ(opened->openMode(), OpenMode::Browse);
    EXPECT_EQ(book->header().openMode().value_or(OpenMode::Normal), OpenMode::Normal);
    opened.reset();
    // Nothing is left beside the target.
    EXPECT_EQ(std::distance(fs::directory_iterator(out.parent_path()), fs::directory_iterator()),
              1);

    // A build made from a build carries only its program, once.
    auto again = request(dir / "again");
    // Using a build as the reader: the old embedded Book is stripped, so the new one still starts
    // at 50000 and the file size matches the first build.
    again.reader = out;
    ASSERT_TRUE(buildReader(*book, again).ok());
    EXPECT_EQ(findEmbeddedBook(again.target, EmbeddedKind::ReaderBook)->start, 50000u);
    EXPECT_EQ(fs::file_size(again.target), fs::file_size(out));

    // An editable build.
    auto normal = request(dir / "normal");
    normal.openMode = OpenMode::Normal;
    ASSERT_TRUE(buildReader(*book, normal).ok());
    auto editable = makeBook();
    ASSERT_TRUE(editable->open(normal.target).ok());
    EXPECT_EQ(editable->openMode(), OpenMode::Normal);
}

TEST_F(ReaderBuildTest, ASubTreeBuildHoldsThatSubTreeOnly) {
    // Directories: a (with child b), c, d.
    auto book = openSaved();
    struct Case {
        std::size_t directory;
        std::vector<std::size_t> expected;
    };
    // The sample Book's directories are a (with child b), c and d at main indices 0 to 3. Building
    // from 0 brings its child along, while 2 and 3 stand alone.
    for (const Case& c : {Case{0, {0, 1}}, Case{2, {2}}, Case{3, {3}}}) {
        auto r = request(dir / ("part" + std::to_string(c.directory)));
        r.directory = c.directory;
        ASSERT_TRUE(buildReader(*book, r).ok());
        auto part = makeBook();
        ASSERT_TRUE(part->open(r.target).ok());
        std::vector<Bytes> want;
        for (auto i : c.expected) want.push_back(pages[i]);
        expectPages(*part, want);
    }
    auto outside = request(dir / "outside");
    // Index 4 is past the four Directories, so the build fails without creating the target.
    outside.directory = 4;
    EXPECT_FALSE(buildReader(*book, outside).ok());
    EXPECT_FALSE(fs::exists(outside.target));
}

TEST_F(ReaderBuildTest, CarriesItsVersionStringsAndIcon) {
    auto book = openSaved();
    auto r = request(dir / "with-info");
    r.info.set("ProductName", "我的文书");
    r.info.set("FILEVERSIONINFO", "9.0.300.1");
    r.info.icon = {0, 0, 1, 0, 1, 0};
    // The first six bytes begin the ICO layout (reserved, type 1, one image), and 22 bytes cover
    // that header plus one 16-byte directory entry. The rest is 100 bytes of filler image, giving
    // 122 bytes.
    r.info.icon.resize(22 + 100, 7);  // a single image of 100 bytes
    ASSERT_TRUE(buildReader(*book, r).ok());
    auto info = readBuildInfo(r.target);
    ASSERT_TRUE(info);
    EXPECT_EQ(info->value("ProductName"), "我的文书");
    EXPECT_EQ(info->icon.size(), 122u);
    auto opened = makeBook();
    ASSERT_TRUE(opened->open(r.target).ok());
    expectPages(*opened, pages);

    // A build of that build has the new information only, and no more bytes.
    auto again = request(dir / "again");
    again.reader = r.target;
    again.info.set("ProductName", "第二版");
    ASSERT_TRUE(buildReader(*book, again).ok());
    EXPECT_EQ(readBuildInfo(again.target)->value("ProductName"), "第二版");
    // The second build sets no icon, and the first build's info is stripped, so the new info
    // starts right after the program at 50000.
    EXPECT_TRUE(readBuildInfo(again.target)->icon.empty());
    EXPECT_EQ(findEmbeddedBook(again.target, EmbeddedKind::BuildInfo)->start, 50000u);

    // An icon over the limit is left out; the build still goes.
    auto big = request(dir / "big-icon");
    big.info.icon = r.info.icon;
    // One byte over kMaxIconImage drops the icon. Since no strings are set either, no build info
    // is written at all.
    big.info.icon.resize(22 + kMaxIconImage + 1, 7);
    ASSERT_TRUE(buildReader(*book, big).ok());
    EXPECT_FALSE(readBuildInfo(big.target));
}

TEST_F(ReaderBuildTest, RefusalsLeaveTheOldBuild) {
    auto book = openSaved();
    const fs::path out = dir / "build";
    ASSERT_TRUE(buildReader(*book, request(out)).ok());
    const std::string before = test::readFile(out);

    auto missing = request(out);
    // A missing reader program fails, and the earlier build is left byte for byte.
    missing.reader = dir / "no-such-reader";
    EXPECT_FALSE(buildReader(*book, missing).ok());
    EXPECT_EQ(test::readFile(out), before);

    Progress stopped;
    // The progress is cancelled before the call, so the build must stop with Cancelled and remove
    // any ".build." working file it started.
    stopped.cancel();
    auto r = buildReader(*book, request(out), &stopped);
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error().code, ErrorCode::Cancelled);
    EXPECT_EQ(test::readFile(out), before);
    EXPECT_FALSE(fs::exists(dir / ".build.reader-build"));
    for (const auto& e : fs::directory_iterator(dir / ""))
        EXPECT_NE(e.path().filename().string().rfind(".build.", 0), 0u) << e.path();

    // A target that cannot be written is refused with the message.
    fs::permissions(out, fs::perms::owner_write, fs::perm_options::remove);
    // access() is checked because a process running as root can still write the file and the
    // refusal could not be observed.
    if (::access(out.c_str(), W_OK) != 0) {  // root writes anyway
        EXPECT_FALSE(buildReader(*book, request(out)).ok());
        EXPECT_EQ(prompter.messages.back(), msg::kTargetBusy);
        EXPECT_EQ(test::readFile(out), before);
    }
    // Write permission is restored so the fixture can clean up and later steps can write.
    fs::permissions(out, fs::perms::owner_write, fs::perm_options::add);

    // An empty Book has nothing to build.
    auto empty = makeBook();
    ASSERT_TRUE(empty->createNew().ok());
    // A freshly created Book with no Pages has nothing to embed.
    EXPECT_FALSE(buildReader(*empty, request(dir / "empty")).ok());
    EXPECT_EQ(prompter.messages.back(), msg::kNothingToSave);
}

TEST_F(ReaderBuildTest, APageTurningBuildSaysWhichPagesItLeavesOut) {
    pages = makeSavedBook(path());
    // Only the header flag is changed in the saved file, so the same Pages are built with page
    // turning on.
    rewriteHeader(path(), [](BookHeader& h) { h.setPageTurning(true); });
    auto book = makeBook();
    ASSERT_TRUE(book->open(path()).ok());
    prompter.messages.clear();
    const fs::path out = dir / "build";
    ASSERT_TRUE(buildReader(*book, request(out)).ok());
    // Text and pictures go in; the PDF (3) and the web page (4) do not.
    ASSERT_FALSE(prompter.messages.empty());
    const std::string& told = prompter.messages.back();
    // The message counts two left-out Directories and lists them as numbered lines "3. " and "4.
    // ".
    EXPECT_NE(told.find("2个目录"), std::string::npos) << told;
    EXPECT_NE(told.find("\n3. "), std::string::npos) << told;
    EXPECT_NE(told.find("\n4. "), std::string::npos) << told;
    auto built = makeBook();
    ASSERT_TRUE(built->open(out).ok());
    EXPECT_TRUE(built->readPage(0).ok() && *built->readPage(0) == pages[0]);
    // The left-out PDF Directory is kept in the built tree but with an empty record.
    EXPECT_EQ(built->tree().main()[2].record.flen(), 0u);
    // The author's Book itself still has them all.
    EXPECT_EQ(book->readPage(2).value(), pages[2]);
}

TEST_F(ReaderBuildTest, OnlyARegularFileIsReplacedByABuild) {
    auto book = openSaved();
    const fs::path fifo = dir / "fifo";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    fs::create_directories(dir / "folder");
    // A FIFO and a directory are refused as targets. The checks below show neither is replaced or
    // written into.
    for (const fs::path& target : {fifo, dir / "folder"})
        EXPECT_FALSE(buildReader(*book, request(target)).ok()) << target;
    EXPECT_TRUE(fs::is_fifo(fifo));
    EXPECT_TRUE(fs::is_empty(dir / "folder"));
}

TEST(ReaderBuildRules, PageableDirectoriesAndImportedFileNames) {
    struct Case {
        // Each tuple is one main-tree record. countPageable's result is compared per case.
        std::vector<std::tuple<int, std::uint32_t, std::uint32_t, int>>
            dirs;  // kind, flen, link, tpl
        int expected;
    };
    const std::vector<Case> cases = {
        {{}, 0},
        {{{11, 100, 0, 0}, {12, 11, 0, 0}, {16, 10, 0, 0}}, 2},  // 10 bytes is too short
        {{{10, 0, 11, 0}, {10, 0, 11, 1}, {10, 0, 10, 0}}, 1},   // web: link data, no template
        {{{11, 100, 0, 0}, {0, 31, 0, 0}}, 6},                   // rich text ends the count
        {{{0, 30, 0, 0}}, 0},
        {std::vector<std::tuple<int, std::uint32_t, std::uint32_t, int>>(9, {11, 50, 0, 0}), 5},
    };
    for (std::size_t i = 0; i < cases.size(); ++i) {
        tree::BookTree t;
        for (auto [kind, flen, link, tpl] : cases[i].dirs) {
            tree::TreeNode n;
            n.record.setIstxt(static_cast<std::uint8_t>(kind));
            n.record.setFlen(flen);
            n.record.setLinkLength(link);
            n.record.setTemplateFlag(static_cast<std::uint8_t>(tpl));
            // Each record is appended as its own one-node batch.
            t.main().append({std::move(n)});
        }
        EXPECT_EQ(countPageable(t), cases[i].expected) << i;
    }

    // An imported file's build goes under data/ in the given root, with its extension replaced by
    // .exe. A name that is already setup.EXE gets the _y1 suffix instead.
    EXPECT_EQ(buildForImportedFile("/opt/qz", "/in/书.txt"), fs::path("/opt/qz/data/书.exe"));
    EXPECT_EQ(buildForImportedFile("/opt/qz", "/in/setup.EXE"),
              fs::path("/opt/qz/data/setup_y1.exe"));
}

}  // namespace
}  // namespace qz::store
