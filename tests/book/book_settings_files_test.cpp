// The Book settings files (about information, e-book information) travel
// inside the Book: taken into the session on first use, packed again at
// the save, read back by the Book saved for reading and by its Reader
// build; a hostile section reaches nothing but its two entries.
#include "book/book_settings_files.h"

#include <gtest/gtest.h>

#include "book/ebook_info.h"
#include "book/reader_build.h"
#include "format/build_info.h"
#include "format/embedded_book.h"
#include "support/book_builder.h"
#include "text/ini_file.h"

namespace qz::store {
namespace {
namespace fs = std::filesystem;

class BookSettingsFiles : public ::testing::Test, public test::BookFixture {
  protected:
    // A saved Book whose about box names "bookname" and has other
    // information, saved in `mode`.
    fs::path savedWithAbout(const std::string& name, OpenMode mode = OpenMode::Normal) {
        auto book = makeBook();
        EXPECT_TRUE(book->createNew().ok());
        addPage(*book, "a.txt", test::textBytes(100));
        const fs::path session = book->session().folder();
        EXPECT_TRUE(book->takeBookSettings());
        EXPECT_TRUE(text::iniWriteString(bookSettingsFile(session), "wsabout", "bookname", name));
        test::touch(aboutFolder(session) / "memotxt.rtf", "{\\rtf1 other}");
        book->header().setOpenMode(mode);
        const fs::path path = dir / (name + ".qzd");
        EXPECT_TRUE(book->save(path, SaveMode::SaveAs).ok());
        return path;
    }
    static std::string aboutName(const fs::path& session) {
        return text::iniReadString(bookSettingsFile(session), "wsabout", "bookname", "");
    }
};

TEST_F(BookSettingsFiles, TheAboutInformationTravelsInTheBook) {
    for (OpenMode mode : {OpenMode::Normal, OpenMode::Browse}) {
        const std::string name = mode == OpenMode::Normal ? "edited" : "published";
        const fs::path path = savedWithAbout(name, mode);
        auto book = makeBook();
        ASSERT_TRUE(book->open(path).ok());
        EXPECT_EQ(book->readingMode(), mode == OpenMode::Browse);
        EXPECT_TRUE(book->layout().bookSettings.present());
        const fs::path session = book->session().folder();
        // Opening writes nothing it does not need.
        EXPECT_FALSE(holdsBookSettings(session));
        ASSERT_TRUE(book->takeBookSettings());
        EXPECT_EQ(aboutName(session), name);
        EXPECT_EQ(test::readFile(aboutFolder(session) / "memotxt.rtf"), "{\\rtf1 other}");
    }
}

TEST_F(BookSettingsFiles, EditsStayAndAnUntakenSectionIsKept) {
    const fs::path path = savedWithAbout("first");
    {
        // Never taken: the save copies the Book's section as it is.
        auto book = makeBook();
        ASSERT_TRUE(book->open(path).ok());
        book->state().mark();
        ASSERT_TRUE(book->save(path, SaveMode::Save).ok());
        ASSERT_TRUE(book->takeBookSettings());
        EXPECT_EQ(aboutName(book->session().folder()), "first");
        // Taken again after an edit: the edit stays.
        ASSERT_TRUE(text::iniWriteString(bookSettingsFile(book->session().folder()), "wsabout",
                                         "bookname", "second"));
        ASSERT_TRUE(book->takeBookSettings());
        EXPECT_EQ(aboutName(book->session().folder()), "second");
        fs::remove(aboutFolder(book->session().folder()) / "memotxt.rtf");
        book->state().mark();
        ASSERT_TRUE(book->save(path, SaveMode::Save).ok());
    }
    auto book = makeBook();
    ASSERT_TRUE(book->open(path).ok());
    ASSERT_TRUE(book->takeBookSettings());
    EXPECT_EQ(aboutName(book->session().folder()), "second");
    EXPECT_FALSE(fs::exists(aboutFolder(book->session().folder()) / "memotxt.rtf"));
}

// The section's names come from outside: one that climbs out of its folder
// lands nowhere, and only the settings file and its folder reach the
// session.
TEST_F(BookSettingsFiles, AHostileSectionReachesOnlyItsTwoEntries) {
    const fs::path path = savedWithAbout("hostile");
    std::string bytes = test::readFile(path);
    // The main file's entry names "inipzs"; the first folder entry
    // "inipzs.files": the main file now climbs two folders up.
    const std::size_t at = bytes.find("inipzs");
    ASSERT_NE(at, std::string::npos);
    ASSERT_NE(bytes.compare(at, 12, "inipzs.files"), 0);
    bytes.replace(at, 6, "../evl");
    test::writeFile(path, bytes);
    test::BookFixture::rewriteHeader(path, [](BookHeader&) {});
    auto book = makeBook();
    ASSERT_TRUE(book->open(path).ok());
    const fs::path session = book->session().folder();
    ASSERT_TRUE(book->takeBookSettings());
    EXPECT_FALSE(fs::exists(session / "evl"));
    EXPECT_FALSE(fs::exists(session.parent_path() / "evl"));
    EXPECT_FALSE(fs::exists(bookSettingsFile(session)));
    EXPECT_TRUE(fs::exists(aboutFolder(session) / "memotxt.rtf"));
    EXPECT_FALSE(fs::exists(session / "bookset-taken"));
}

TEST_F(BookSettingsFiles, AReaderBuildIsNamedByTheEbookInformation) {
    auto book = makeBook();
    ASSERT_TRUE(book->createNew().ok());
    addPage(*book, "a.txt", test::textBytes(100));
    EbookInfo info = defaultEbookInfo();
    info.set(4, "Product");
    info.set(0, "2.3.4.5");
    ASSERT_TRUE(book->takeBookSettings());
    ASSERT_TRUE(writeEbookInfo(book->session().folder(), info));
    const fs::path reader = dir / "reader";
    test::writeFile(reader, std::string(4000, 'P'));
    ReaderBuild r;
    r.reader = reader;
    r.target = dir / "book.exe";
    r.openMode = OpenMode::Browse;
    r.info = defaultBuildInfo("title", r.target);
    ASSERT_TRUE(buildReader(*book, r).ok());
    auto built = readBuildInfo(r.target);
    ASSERT_TRUE(built);
    EXPECT_EQ(built->value("ProductName"), "Product");
    EXPECT_EQ(built->value(kFixedVersionKey), "2.3.4.5");
    // The build's Book carries the information too.
    auto opened = makeBook();
    ASSERT_TRUE(opened->open(r.target).ok());
    ASSERT_TRUE(opened->takeBookSettings());
    auto back = readEbookInfo(opened->session().folder());
    ASSERT_TRUE(back);
    EXPECT_EQ(back->values, info.values);
}

}  // namespace
}  // namespace qz::store
