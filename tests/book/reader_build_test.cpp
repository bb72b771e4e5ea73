#include "book/reader_build.h"

#include <gtest/gtest.h>

#include "format/embedded_book.h"
#include "support/book_builder.h"

namespace qz::store {
namespace {

namespace fs = std::filesystem;
using test::Bytes;

class ReaderBuild : public ::testing::Test, public test::BookFixture {
  protected:
    fs::path path() const { return dir / "book.qzd"; }
    fs::path reader() {
        const fs::path p = dir / "reader";
        if (!fs::exists(p)) test::writeFile(p, std::string(program.begin(), program.end()));
        return p;
    }
    Bytes program = test::randomBytes(50000, 11);
};

TEST_F(ReaderBuild, TheProgramWithItsBookBehindIt) {
    auto pages = makeSavedBook(path());
    auto book = makeBook();
    ASSERT_TRUE(book->openqzdfile(path()).ok());
    const fs::path out = dir / "out" / "reader-build";
    fs::create_directories(out.parent_path());
    ASSERT_TRUE(buildReader(*book, reader(), out).ok());
    EXPECT_EQ(book->path(), path());  // the author's Book stays where it was
    EXPECT_NE(fs::status(out).permissions() & fs::perms::owner_exec, fs::perms::none);
    const std::string built = test::readFile(out);
    EXPECT_TRUE(Bytes(built.begin(), built.begin() + 50000) == program);
    EXPECT_EQ(findEmbeddedBook(out, EmbeddedKind::ReaderBook)->start, 50000u);
    auto opened = makeBook();
    ASSERT_TRUE(opened->openqzdfile(out).ok());
    expectPages(*opened, pages);
    opened.reset();
    // Nothing is left beside the target.
    EXPECT_EQ(std::distance(fs::directory_iterator(out.parent_path()), fs::directory_iterator()),
              1);

    // A build made from a build carries only its program, once.
    const fs::path again = dir / "again";
    ASSERT_TRUE(buildReader(*book, out, again).ok());
    EXPECT_EQ(findEmbeddedBook(again, EmbeddedKind::ReaderBook)->start, 50000u);
    EXPECT_EQ(fs::file_size(again), fs::file_size(out));
}

TEST_F(ReaderBuild, AFailedOrStoppedBuildLeavesTheOldOneRunnable) {
    makeSavedBook(path());
    auto book = makeBook();
    ASSERT_TRUE(book->openqzdfile(path()).ok());
    const fs::path out = dir / "build";
    ASSERT_TRUE(buildReader(*book, reader(), out).ok());
    const std::string before = test::readFile(out);

    EXPECT_FALSE(buildReader(*book, dir / "no-such-reader", out).ok());
    EXPECT_EQ(test::readFile(out), before);
    Progress stopped;
    stopped.cancel();
    auto r = buildReader(*book, reader(), out, &stopped);
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error().code, ErrorCode::Cancelled);
    EXPECT_EQ(test::readFile(out), before);
    EXPECT_FALSE(fs::exists(dir / ".build.reader-build"));
}

}  // namespace
}  // namespace qz::store
