// Where items, sessions and volumes are found.
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "book/item_locator.h"
#include "book/open_registry.h"
#include "book/session_files.h"
#include "format/book_writer.h"
#include "format/data_file.h"
#include "format/volume_files.h"
#include "support/temp_dir.h"
#include "text/line_list.h"

namespace qz::store {
namespace {

namespace fs = std::filesystem;

// Each case resolves a kind, selector and 1-based position to a file and offset. Selector 0 is the
// Book, 1 is the session's temporary files and 2 is the first listed volume. In the Book or a
// volume the offset is the area start plus the position minus one, so Link position 11 gives 200 +
// 11 - 1 = 210. Session files start at 0, so Link position 9 gives 8.
TEST(ItemLocator, SelectorsPickTheFile) {
    SessionFiles session("/work/s", "123");
    // The cases place the areas in this order: Page at 100, Link at 200, Music at 300, Summary at
    // 400, and AttachmentIndex at 600, so volume position 121 gives 1600 + 120 = 1620.
    AreaStarts book{100, 200, 300, 400, 500, 600};
    AreaStarts vol1{1100, 1200, 1300, 1400, 1500, 1600};
    ItemLocator loc({"/b.qzd", book}, session, {{"/v1.wsj", vol1}});
    const struct {
        ItemKind kind;
        std::uint8_t selector;
        std::uint64_t position;
        const char* file;
        std::uint64_t offset;
    } cases[] = {
        {ItemKind::Page, 0, 1, "/b.qzd", 100},
        {ItemKind::Link, 0, 11, "/b.qzd", 210},
        {ItemKind::Summary, 0, 5, "/b.qzd", 404},
        {ItemKind::Page, 1, 1, "/work/s/123.tmp", 0},
        {ItemKind::Link, 1, 9, "/work/s/lk123.tmp", 8},
        {ItemKind::Music, 1, 2, "/work/s/mu123.tmp", 1},
        {ItemKind::AttachmentData, 1, 3, "/work/s/fj123.tmp", 2},
        {ItemKind::Summary, 1, 1, "/work/s/sx123.tmp", 0},
        {ItemKind::Page, 2, 1, "/v1.wsj", 1100},
        {ItemKind::AttachmentIndex, 2, 121, "/v1.wsj", 1620},
    };
    for (const auto& c : cases) {
        // The last argument is the item length, which comes back unchanged in every result.
        auto r = loc.locate(c.kind, c.selector, c.position, 7);
        ASSERT_TRUE(r.ok());
        EXPECT_EQ(*r->file, c.file);
        EXPECT_EQ(r->offset, c.offset);
        EXPECT_EQ(r->length, 7u);
    }
    // Selector 3 would need a second volume, but only one is given, so the locator reports a
    // Volume error. Position 0 fails with the code None.
    EXPECT_EQ(loc.locate(ItemKind::Page, 3, 1, 7).error().code, ErrorCode::Volume);
    EXPECT_EQ(loc.locate(ItemKind::Page, 0, 0, 7).error().code, ErrorCode::None);

    // Music selector 0 follows a volume Page selector.
    DirectoryRecord r;
    r.setPageSelector(2);
    r.setMusicPosition(4);
    r.setMusicLength(9);
    r.setMusicSelectorByte(10);  // selector 0, word wrap off
    // Music position 4 resolves in the volume's third area: 1300 + 4 - 1 = 1303.
    auto music = loc.music(r);
    ASSERT_TRUE(music.ok());
    EXPECT_EQ(*music->file, "/v1.wsj");
    EXPECT_EQ(music->offset, 1303u);
}

// Session names join the time fields without padding. A second session created at the same moment
// gets the name with 2 appended, so it never reuses the first session's files.
TEST(SessionFiles, NameFilesAndCollisions) {
    using namespace std::chrono;
    // Names carry no leading zeros: day 5, second 7, hour 3, minute 9, 42 ms.
    std::tm tm{};
    tm.tm_year = 126;
    tm.tm_mon = 0;
    tm.tm_mday = 5;
    tm.tm_hour = 3;
    tm.tm_min = 9;
    tm.tm_sec = 7;
    // The value -1 lets mktime work out daylight saving itself, so the local time keeps exactly
    // the fields set above.
    tm.tm_isdst = -1;
    auto when = system_clock::from_time_t(std::mktime(&tm)) + milliseconds(42);
    EXPECT_EQ(sessionNameAt(when), "573942");

    test::TempDir dir;
    auto first = SessionFiles::create(dir.path(), when);
    ASSERT_TRUE(first.ok());
    EXPECT_EQ(first->name(), "573942");
    // create makes all five working files at once, not on first use.
    for (auto kind : {SessionFileKind::Pages, SessionFileKind::Links, SessionFileKind::Music,
                      SessionFileKind::Attachments, SessionFileKind::Summaries})
        EXPECT_TRUE(fs::exists(first->file(kind)));
    EXPECT_EQ(first->indexBackup().filename(), "bf573942.tmp");
    auto second = SessionFiles::create(dir.path(), when);
    ASSERT_TRUE(second.ok());
    EXPECT_EQ(second->name(), "5739422");
    EXPECT_EQ(second->file(SessionFileKind::Links).filename(), "lk5739422.tmp");

    // The browse work folder is named by a number, and the test only checks that it lies between
    // 7865 and 16864.
    auto browse = makeBrowseWorkFolder(dir.path());
    ASSERT_TRUE(browse.ok());
    EXPECT_TRUE(fs::is_directory(*browse));
    int level3 = std::stoi(browse->filename().string());
    EXPECT_GE(level3, 7865);
    EXPECT_LE(level3, 16864);
}

class Volumes : public ::testing::Test {
  protected:
    // Writes a minimal Book with the given signature and the given first byte of the upgrade
    // password field, the two things readVolume checks below.
    void makeVolume(const fs::path& p, const std::string& signature, std::uint8_t password) {
        fs::create_directories(p.parent_path());
        auto f = DataFile::open(p, DataFile::Mode::ReadWrite);
        BookSections s;
        s.header = BookHeader::makeNew("v");
        s.header.setSignature(signature);
        s.settings.setBookmarkFileName("1.bj");
        s.settings.upgradePasswordField()[0] = password;
        ASSERT_TRUE(writeBook(*f, s).ok());
    }
    test::TempDir dir_;
};

// Forty-five valid names follow three entries: one that escapes the data folder, one absolute
// path, and one that does not exist. None of the three is returned, and the result stops at 39.
TEST_F(Volumes, ListedInFileListConfinedAndAtMost39) {
    // The list is looked up in a data folder next to the build path, not under the build's own
    // name.
    auto build = dir_ / "reader";
    std::string list;
    fs::create_directories(dir_ / "data");
    for (int i = 1; i <= 45; ++i) {
        std::string name = "v" + std::to_string(i) + ".WSJ";
        test::writeFile(dir_ / "data" / name, "x");
        list += name + "\r\n";
    }
    test::writeFile(dir_ / "secret.wsj", "x");
    list = "..\\secret.wsj\r\n/etc/passwd\r\nmissing.wsj\r\n" + list;
    test::writeFile(dir_ / "data" / "FileList.txt", list);
    auto files = listVolumeFiles(build);
    ASSERT_EQ(files.size(), 39u);
    EXPECT_EQ(files.front(), dir_ / "data" / "v1.WSJ");
    for (const auto& f : files) EXPECT_EQ(f.parent_path(), dir_ / "data");
}

// With no list, the one volume found is the build name plus -1 and .wsj, in the same folder.
TEST_F(Volumes, WithoutAListTheBuildNameDashOne) {
    test::writeFile(dir_ / "book-1.wsj", "x");
    auto files = listVolumeFiles(dir_ / "book");
    ASSERT_EQ(files.size(), 1u);
    EXPECT_EQ(files[0], dir_ / "book-1.wsj");
}

TEST_F(Volumes, SignatureAndUpgradePasswordDecide) {
    // The three upgrade-style signatures count as volumes, but the Book's own signature does not.
    EXPECT_TRUE(isVolumeSignature("!!!qzdchina4!!@", "!!!qzdchina5!!!"));
    EXPECT_TRUE(isVolumeSignature("!!!qzdchina5!!@", "!!!qzdchina5!!!"));
    EXPECT_TRUE(isVolumeSignature("!!!qzdchina!!!!", "!!!qzdchina5!!!"));
    EXPECT_FALSE(isVolumeSignature("!!!qzdchina5!!!", "!!!qzdchina5!!!"));

    // The check accepts only a password byte of 7, so other.wsj fails with Password. book.wsj,
    // whose byte is 7, still fails as NotVolume because of its signature.
    auto check = [](const SettingsBlock& b) { return b.upgradePasswordField()[0] == 7; };
    makeVolume(dir_ / "good.wsj", "!!!qzdchina5!!@", 7);
    makeVolume(dir_ / "other.wsj", "!!!qzdchina5!!@", 8);
    makeVolume(dir_ / "book.wsj", "!!!qzdchina5!!!", 7);
    EXPECT_TRUE(readVolume(dir_ / "good.wsj", "!!!qzdchina5!!!", check).ok());
    EXPECT_EQ(readVolume(dir_ / "other.wsj", "!!!qzdchina5!!!", check).error().code,
              ErrorCode::Password);
    EXPECT_EQ(readVolume(dir_ / "book.wsj", "!!!qzdchina5!!!", check).error().code,
              ErrorCode::NotVolume);
    EXPECT_EQ(combinedTreeFileName("261213"), "qz261213.sj");
}

}  // namespace
}  // namespace qz::store

namespace qz::store {
namespace {

// A forked child that has already exited and been reaped gives a pid that is no longer running.
// The registry is expected to drop that pid's line when it looks up owners.
TEST(OpenRegistry, FindsLiveOwnersAndDropsDeadOnes) {
    test::TempDir dir;
    OpenRegistry reg(dir / "opfileOneAfile");
    const pid_t me = getpid();
    pid_t dead = fork();
    if (dead == 0) _exit(0);
    waitpid(dead, nullptr, 0);

    ASSERT_TRUE(reg.add("/books/Demo.qzd", dead));
    ASSERT_TRUE(reg.add("/books/Demo.qzd", me));
    ASSERT_TRUE(reg.add("/books/other.qzd", me));
    // The lookup ignores case in the path, so the differently cased path still finds this process.
    EXPECT_EQ(reg.findOwner("/BOOKS/demo.qzd"), me);
    // The dead owner's line went on the way.
    EXPECT_EQ(text::LineList::load(dir / "opfileOneAfile")->size(), 2u);
    EXPECT_FALSE(reg.findOwner("/books/none.qzd"));

    // Removing this process drops both of its lines, the one for Demo and the one for other.
    ASSERT_TRUE(reg.removeOwner(me));
    EXPECT_FALSE(reg.findOwner("/books/Demo.qzd"));
    EXPECT_FALSE(fs::exists(dir / "opfileOneAfile"));  // an empty list is no file
}

}  // namespace
}  // namespace qz::store
