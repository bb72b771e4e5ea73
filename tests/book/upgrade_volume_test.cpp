/*
 * Tests the publishing of upgrade volumes for a Reader build of a Book. The fixture saves a Book,
 * gives it an upgrade password and builds a Reader executable from it in a chosen open mode.
 * checkUpgradeMain inspects that executable and either refuses it, returns an empty result for a
 * file without a Book, or names the next volume file. saveUpgradeVolume then writes another open
 * Book to that name, so its target must come from a successful check.
 */
#include "book/upgrade_volume.h"

#include <gtest/gtest.h>

#include "book/reader_build.h"
#include "format/book_file.h"
#include "format/data_file.h"
#include "format/password_field.h"
#include "support/book_builder.h"

namespace qz::store {
namespace {
namespace fs = std::filesystem;

class UpgradeVolumeTest : public ::testing::Test, public test::BookFixture {
  protected:
    // A Reader build of a saved Book, in `mode`, with `password` as its
    // upgrade password.
    fs::path mainFile(OpenMode mode, const char* password) {
        const fs::path saved = dir / "main.qzd";
        (void)makeSavedBook(saved);
        auto book = makeBook();
        EXPECT_TRUE(book->open(saved).ok());
        EXPECT_TRUE(setUpgradePassword(book->settings(), password));
        const fs::path reader = dir / "reader";
        test::writeFile(reader, std::string(4000, 'P'));
        // The build goes into its own folder because the volume is expected in the same folder as
        // the main file.
        const fs::path out = dir / "published" / "main.exe";
        fs::create_directories(out.parent_path());
        ReaderBuild r;
        r.reader = reader;
        r.target = out;
        r.openMode = mode;
        // The open mode and the upgrade password set on the Book above are what checkUpgradeMain
        // later accepts or refuses.
        EXPECT_TRUE(buildReader(*book, r).ok());
        return out;
    }
};

TEST_F(UpgradeVolumeTest, AVolumeCarriesTheMainFilesVerifierOnlyForTheRightPassword) {
    const fs::path main = mainFile(OpenMode::Browse, "secret");
    auto checked = checkUpgradeMain(main);
    ASSERT_TRUE(checked);
    ASSERT_TRUE(checked->has_value());
    const UpgradeMain& target = **checked;
    EXPECT_EQ(target.volume.parent_path(), main.parent_path());
    EXPECT_EQ(target.volume.extension(), ".wsj");
    // The first volume for a main file carries the number 1 before the extension.
    EXPECT_NE(target.volume.filename().string().find("-1.wsj"), std::string::npos);

    auto volume = makeBook();
    const fs::path author = dir / "author.qzd";
    (void)makeSavedBook(author);
    ASSERT_TRUE(volume->open(author).ok());
    ASSERT_TRUE(setUpgradePassword(volume->settings(), "mine"));

    // A password that does not match the main file's upgrade password is refused, and nothing is
    // written.
    EXPECT_FALSE(saveUpgradeVolume(*volume, target, "wrong", 2));
    EXPECT_FALSE(fs::exists(target.volume));
    ASSERT_TRUE(saveUpgradeVolume(*volume, target, "secret", 2));
    ASSERT_TRUE(fs::exists(target.volume));
    // The Book keeps its own password; the volume has the main file's.
    EXPECT_TRUE(passwordMatches(volume->settings().upgradePasswordVerifier(), "mine"));
    auto file = DataFile::open(target.volume, DataFile::Mode::Read);
    ASSERT_TRUE(file);
    // The whole volume, from offset 0 to its size, is read back as one Book structure.
    auto view = readBookStructure(*file, 0, file->size());
    ASSERT_TRUE(view);
    EXPECT_TRUE(passwordMatches(view->settings.upgradePasswordVerifier(), "secret"));
    // The number 2 passed to saveUpgradeVolume shows up at byte 436 of the stored settings.
    EXPECT_EQ(view->settings.bytes()[436], 2);
    // The next volume takes the next number.
    EXPECT_NE(checkUpgradeMain(main).value()->volume, target.volume);
}

TEST_F(UpgradeVolumeTest, MainFilesThatTakeNoVolumesAreRefused) {
    // A main file built in Normal mode is refused with this message.
    EXPECT_EQ(checkUpgradeMain(mainFile(OpenMode::Normal, "secret")).error().message,
              "主文件要是浏览打开模式！");
    fs::remove_all(dir / "published");
    // A Browse build whose upgrade password is empty is refused with its own message.
    EXPECT_EQ(checkUpgradeMain(mainFile(OpenMode::Browse, "")).error().message,
              "选择的主文件的升级密码不能为空！");
    // A file without a Book is ignored without a word.
    test::writeFile(dir / "plain.exe", "no book here");
    auto none = checkUpgradeMain(dir / "plain.exe");
    ASSERT_TRUE(none);
    // The call succeeds but holds no target.
    EXPECT_FALSE(none->has_value());
}

}  // namespace
}  // namespace qz::store
