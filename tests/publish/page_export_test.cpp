/*
 * Tests exportPage, which writes one Page of a Book into a folder under a chosen base name. The
 * fixture makes a new Book through BookFixture and an `out` folder inside the fixture's `dir`;
 * listing() gives the folder's contents as sorted relative paths so whole folders can be compared,
 * and webPage() stores an HTML file with one picture as a web Page. The tests cover the extension
 * each stored kind gets, web Pages whose side files would collide, refusals for empty, guarded or
 * badly named exports, and cancellation, each checking exactly what is left in `out`.
 */
#include "publish/page_export.h"

#include <gtest/gtest.h>

#include "support/book_builder.h"
#include "tree/directory_password.h"

namespace qz::publish {
namespace {

namespace fs = std::filesystem;

class PageExportTest : public ::testing::Test, public test::BookFixture {
  protected:
    void SetUp() override {
        book = makeBook();
        ASSERT_TRUE(book->createNew().ok());
        fs::create_directories(out);
    }
    // What the export folder holds, as relative paths.
    std::vector<std::string> listing() const {
        std::vector<std::string> names;
        for (const auto& e : fs::recursive_directory_iterator(out))
            names.push_back(fs::relative(e.path(), out).string());
        // Sorting makes the comparison independent of the order the directory is walked in.
        std::sort(names.begin(), names.end());
        return names;
    }
    std::size_t webPage(const std::string& html, const std::string& picture) {
        // A text Page is added first only to get an index; adoptPage then puts the web content at
        // it.
        const std::size_t at = addPage(*book, "w.txt", test::textBytes(10));
        fs::create_directories(dir / "web_files");
        // Each call rewrites the same web.htm and web_files/p.png on disk, so two web Pages differ
        // only in the picture bytes each stored.
        test::writeFile(dir / "web.htm", html);
        test::writeFile(dir / "web_files" / "p.png", picture);
        auto web = book->appendWebPage(dir / "web.htm", dir / "web_files");
        EXPECT_TRUE(web.ok());
        EXPECT_TRUE(book->adoptPage(at, *web).ok());
        return at;
    }

    std::unique_ptr<store::OpenBook> book;
    // `dir` belongs to the base BookFixture, which is constructed before this member, so `out` can
    // be built from it.
    fs::path out = dir / "out";
};

// Each stored kind comes out as the file that went in, under its kind's
// extension; rich text as stored or as its text.
TEST_F(PageExportTest, EachKindComesOutWhole) {
    const auto jpg = test::randomBytes(70000, 2);
    const auto pdf = test::textBytes(3000);
    const std::size_t j = addPage(*book, "a.jpg", jpg);
    const std::size_t p = addPage(*book, "b.pdf", pdf);
    const std::size_t d = addPage(*book, "c.docx", test::randomBytes(500, 4));
    const std::size_t r = addPage(*book, "r.txt", test::textBytes(10));
    const std::string rtf = "{\\rtf1\\ansi first line\\par second line}";
    ASSERT_TRUE(
        book->storeRichTextPage(r, {.content = rtf, .text = "first line\r\nsecond line"}).ok());
    struct Case {
        std::size_t index;
        RichTextAs as;
        std::string file;
        std::string bytes;
    };
    // The extension follows the stored kind, not the name given: b.pdf comes out as pic.pdf, and
    // r.txt with rich text as pic.rtf. The plain-text case has no exact bytes; its content is
    // checked after the loop.
    const Case cases[] = {
        {j, RichTextAs::Stored, "pic.jpg", std::string(jpg.begin(), jpg.end())},
        {p, RichTextAs::Stored, "pic.pdf", std::string(pdf.begin(), pdf.end())},
        {r, RichTextAs::Stored, "pic.rtf", rtf},
        {r, RichTextAs::PlainText, "pic.txt", ""},
    };
    for (const auto& c : cases) {
        auto written = exportPage(*book, c.index, out, "pic", {.richText = c.as});
        ASSERT_TRUE(written.ok()) << c.file << ": " << written.error().message;
        EXPECT_EQ(*written, out / c.file);
        if (!c.bytes.empty()) {
            EXPECT_EQ(test::readFile(*written), c.bytes) << c.file;
        }
    }
    EXPECT_NE(test::readFile(out / "pic.txt").find("second line"), std::string::npos);
    auto doc = exportPage(*book, d, out, "doc");
    ASSERT_TRUE(doc.ok());
    // With default options, the .docx Page keeps its kind's extension.
    EXPECT_EQ(doc->filename(), "doc.docx");
    // Nothing but the files themselves: no temporary left beside them.
    EXPECT_EQ(listing(),
              (std::vector<std::string>{"doc.docx", "pic.jpg", "pic.pdf", "pic.rtf", "pic.txt"}));
}

// A web Page brings its side files; a second one whose side files would
// land on the first's goes into a folder of its own instead of mixing.
TEST_F(PageExportTest, WebPagesKeepTheirSideFilesApart) {
    const std::string html = "<html><body><img src=\"web_files/p.png\"></body></html>";
    // Both Pages point to web_files/p.png, so their side files would land on the same path.
    const std::size_t a = webPage(html, "PNG-A");
    const std::size_t b = webPage(html, "PNG-B");
    auto first = exportPage(*book, a, out, "甲");
    ASSERT_TRUE(first.ok()) << first.error().message;
    EXPECT_EQ(*first, out / "甲.htm");
    EXPECT_EQ(test::readFile(out / "web_files" / "p.png"), "PNG-A");
    auto second = exportPage(*book, b, out, "乙");
    ASSERT_TRUE(second.ok()) << second.error().message;
    // The second export would overwrite web_files/p.png, so it goes into a folder named after its
    // base name, and the first picture stays as it was.
    EXPECT_EQ(*second, out / "乙" / "乙.htm");
    EXPECT_EQ(test::readFile(out / "乙" / "web_files" / "p.png"), "PNG-B");
    EXPECT_EQ(test::readFile(out / "web_files" / "p.png"), "PNG-A");
    // No entry whose name begins with .qzexport may be left behind.
    for (const auto& name : listing()) EXPECT_NE(name.rfind(".qzexport", 0), 0u) << name;
}

// Refusals write nothing: an empty Page, a guarded Directory not opened, a
// name that is taken when replacing was not agreed to.
TEST_F(PageExportTest, RefusalsWriteNothing) {
    const std::size_t a = addPage(*book, "a.jpg", test::randomBytes(100, 1));
    tree::TreeEditor editor(book->tree(), settings, prompter, book->state());
    book->tree().setCurrent(-1);
    auto empty = editor.addtreeml(tree::AddMode::After, {.name = std::string("e")});
    ASSERT_TRUE(empty.ok());
    // A Directory with no content returns an error and, as the later listing shows, writes
    // nothing.
    EXPECT_EQ(exportPage(*book, *empty, out, "e").error().code, ErrorCode::None);

    tree::DirectoryPasswordChange change;
    change.newUtf8 = change.confirmUtf8 = "芝麻";
    ASSERT_TRUE(tree::setDirectoryPassword(book->tree(), a, change, prompter, book->state()).ok());
    EXPECT_EQ(exportPage(*book, a, out, "a").error().code, ErrorCode::Password);
    // Without an unlock callback, or with one that says no, the guarded Page is refused as
    // Password.
    EXPECT_EQ(exportPage(*book, a, out, "a", {.unlocked = [](std::size_t) { return false; }})
                  .error()
                  .code,
              ErrorCode::Password);
    EXPECT_TRUE(listing().empty());
    // Starts at a value no Page has, so a match proves the callback got the Page's own index.
    std::size_t asked = 99;
    auto opened = exportPage(*book, a, out, "a", {.unlocked = [&](std::size_t p) {
        asked = p;
        return true;
    }});
    ASSERT_TRUE(opened.ok());
    EXPECT_EQ(asked, a);

    test::writeFile(out / "keep.jpg", "mine");
    // "keep" plus the Page's .jpg extension meets the existing keep.jpg; with replace false the
    // export fails as State and leaves "mine" untouched.
    auto kept = exportPage(*book, a, out, "keep",
                           {.unlocked = [](std::size_t) { return true; }, .replace = false});
    EXPECT_EQ(kept.error().code, ErrorCode::State);
    EXPECT_EQ(test::readFile(out / "keep.jpg"), "mine");
    // An empty name, ".", "..", or one holding a slash is refused as Name.
    for (const char* bad : {"", ".", "..", "a/b"})
        EXPECT_EQ(exportPage(*book, a, out, bad, {.unlocked = [](std::size_t) { return true; }})
                      .error()
                      .code,
                  ErrorCode::Name)
            << bad;
    // Only the one unlocked export and the user's own file remain.
    EXPECT_EQ(listing(), (std::vector<std::string>{"a.jpg", "keep.jpg"}));
}

// A cancelled export leaves neither the file nor a temporary.
TEST_F(PageExportTest, CancelledLeavesNothing) {
    // 3u << 20 is 3145728 bytes, a file large enough to take more than one step to copy.
    const std::size_t a = addPage(*book, "a.jpg", test::randomBytes(3u << 20, 5));
    const std::size_t w = webPage("<html></html>", "x");
    // The flag is set before either call, so both exports stop, the web Page with its side files
    // too.
    std::atomic<bool> cancel{true};
    EXPECT_EQ(exportPage(*book, a, out, "a", {.cancel = &cancel}).error().code,
              ErrorCode::Cancelled);
    EXPECT_EQ(exportPage(*book, w, out, "w", {.cancel = &cancel}).error().code,
              ErrorCode::Cancelled);
    EXPECT_TRUE(listing().empty());
}

}  // namespace
}  // namespace qz::publish
