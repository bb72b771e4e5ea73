/*
 * Exercises the small files that hold interface settings: numbered lines in the inid file, icon
 * height limits and icon file names, toolbar sizes in picpz.ini, link buttons and header links in
 * ini files, and background pictures. A picture is copied in under its role's fixed name, with the
 * picked file's extension, and that name is written on an inid line. For a published Book's
 * folder, what the line names is not followed; only the role's own regular file inside the folder
 * is returned. Header link addresses are filtered so that only http and https addresses with a
 * host come back.
 */
#include <gtest/gtest.h>

#include <fstream>

#include "settings/interface_files.h"
#include "support/temp_dir.h"
#include "text/atomic_file.h"
#include "text/ini_file.h"

namespace qz::settings {
namespace {
namespace fs = std::filesystem;

// Creates the parent folders first and writes the bytes in binary mode, so CR LF stays exactly as
// given.
void write(const fs::path& p, const std::string& bytes) {
    fs::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << bytes;
}

TEST(InterfaceFiles, LinesAreReadWrittenAndPadded) {
    test::TempDir dir;
    const fs::path inid = dir / "qzdinid";
    EXPECT_EQ(inidLine(inid, 3), "");  // no file yet
    ASSERT_TRUE(setInidLine(inid, 4, "qzbkimage.jpg"));
    for (int i = 0; i < 4; ++i) EXPECT_EQ(inidLine(inid, i), "") << i;
    EXPECT_EQ(inidLine(inid, 4), "qzbkimage.jpg");
    EXPECT_EQ(inidLine(inid, 9), "");  // a file shorter than the line asked for
    ASSERT_TRUE(setInidLine(inid, 1, "softbkimg.bmp"));
    EXPECT_EQ(inidLine(inid, 1), "softbkimg.bmp");
    EXPECT_EQ(inidLine(inid, 4), "qzbkimage.jpg");  // the others stay
}

// Per the cases, a Directory icon is kept only at height 16 and a toolbar icon from 16 to 59;
// heights 0, 15 and 60 are kept by neither.
TEST(InterfaceFiles, IconHeightsThatAreKept) {
    const struct {
        int height;
        bool directory, toolbar;
    } cases[] = {{15, false, false}, {16, true, true},   {17, false, true},
                 {59, false, true},  {60, false, false}, {0, false, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.height);
        EXPECT_EQ(keepsDirectoryIcon(c.height), c.directory);
        EXPECT_EQ(keepsToolbarIcon(c.height), c.toolbar);
    }
    EXPECT_EQ(directoryIconFile("side", 11).filename(), "11.bmp");
    EXPECT_EQ(treeImageIndexOfCustomIcon(11), 22);
    EXPECT_EQ(linkButtonIconFile(1), "106.bmp");
    EXPECT_EQ(linkButtonIconFile(5), "110.bmp");
}

TEST(InterfaceFiles, ToolbarSizesFallBackToTheirDefaults) {
    test::TempDir dir;
    EXPECT_EQ(readToolbarSizes(dir.path()).button, 28);  // no file
    EXPECT_EQ(readToolbarSizes(dir.path()).picture, 24);
    // A value that is not a number falls back to its own default, while the valid picheight beside
    // it is still read.
    write(dir / "btpic/picpz.ini", "[pic]\r\nbtheight=abc\r\npicheight=32\r\n");
    EXPECT_EQ(readToolbarSizes(dir.path()).button, 28);
    EXPECT_EQ(readToolbarSizes(dir.path()).picture, 32);
    // The pair is written as button, then picture, as the reads below confirm.
    ASSERT_TRUE(writeToolbarSizes(dir.path(), {40, 20}));
    EXPECT_EQ(readToolbarSizes(dir.path()).button, 40);
    EXPECT_EQ(readToolbarSizes(dir.path()).picture, 20);
}

TEST(InterfaceFiles, LinkButtonsUseTheirOwnNumberedKeys) {
    test::TempDir dir;
    const fs::path ini = dir / "bookset.ini";
    // An existing section that must survive the write.
    write(ini, "[PDF]\r\nsettxt=x\r\n");
    LinkButtons b;
    // Slot i is stored under key "button(i+1)link" in section linkset, and tip and address are
    // trimmed of surrounding spaces.
    b[1] = {" 主页 ", " www.example.com "};
    b[2] = {"论坛", "https://example.org/bbs"};
    ASSERT_TRUE(writeLinkButtons(ini, b));
    const text::IniFile f = text::IniFile::load(ini);
    EXPECT_EQ(f.readString("linkset", "button2link", ""), "www.example.com");
    EXPECT_EQ(f.readString("linkset", "button3link", ""), "https://example.org/bbs");
    EXPECT_EQ(f.readString("PDF", "settxt", ""), "x");  // other sections stay
    const LinkButtons back = readLinkButtons(ini);
    // Slot 0 was never set, so it reads back empty.
    EXPECT_TRUE(back[0].empty());
    EXPECT_EQ(back[1].tip, "主页");
    EXPECT_EQ(back[2].address, "https://example.org/bbs");
}

TEST(InterfaceFiles, HeaderLinksRoundTripAndOpenOnlyWebAddresses) {
    test::TempDir dir;
    HeaderLinks h;
    h.address = "www.a.com;;;https://b.org/x;;;file:///etc/passwd";
    h.openOnOpen = true;
    h.above = true;
    ASSERT_TRUE(writeHeaderLinks(dir / "qzwz", h));
    const HeaderLinks back = readHeaderLinks(dir / "qzwz");
    EXPECT_TRUE(back.openOnOpen);
    EXPECT_TRUE(back.above);
    EXPECT_FALSE(back.openOnClose);
    // "file:" becomes "http://file:///…", which has no host and is dropped.
    EXPECT_EQ(back.addresses(), (std::vector<std::string>{"http://www.a.com", "https://b.org/x"}));
    HeaderLinks shortOne;
    shortOne.address = "a.cn";  // four characters: no link
    EXPECT_TRUE(shortOne.addresses().empty());
    // Only http and https addresses with a host reach the browser.
    for (const char* refused :
         {"javascript:alert(1)", "file:///etc/passwd", "http://a b", "http:///x",
          "https://user@x.cn", "http://x.cn:8o/", "", "data:text/html,x"})
        EXPECT_FALSE(webAddress(refused).has_value()) << refused;
    // Surrounding spaces are trimmed, and the scheme keeps its case.
    EXPECT_EQ(webAddress(" HTTPS://x.cn "), "HTTPS://x.cn");
    EXPECT_EQ(webAddress("www.a.com:8080/p?q=1"), "http://www.a.com:8080/p?q=1");
}

TEST(InterfaceFiles, PicturesAreCopiedInUnderTheirRoleName) {
    test::TempDir dir;
    const auto files = InterfaceFiles::ofSettingsFolder(dir.path());
    write(dir / "pick/My Photo.JPG", "jpeg");
    ASSERT_TRUE(setBackgroundPicture(files, PictureRole::Tree, dir / "pick/My Photo.JPG"));
    EXPECT_EQ(inidLine(files.inid, 3), "softmlimg.jpg");
    EXPECT_EQ(backgroundPicture(files, PictureRole::Tree), files.side / "softmlimg.jpg");
    // Another kind replaces the copy; clearing removes it.
    write(dir / "pick/b.gif", "gif");
    ASSERT_TRUE(setBackgroundPicture(files, PictureRole::Tree, dir / "pick/b.gif"));
    // Picking a .gif deletes the earlier .jpg copy.
    EXPECT_FALSE(fs::exists(files.side / "softmlimg.jpg"));
    // An empty path clears the role: the copy is removed and no picture is reported.
    ASSERT_TRUE(setBackgroundPicture(files, PictureRole::Tree, {}));
    EXPECT_FALSE(fs::exists(files.side / "softmlimg.gif"));
    EXPECT_FALSE(backgroundPicture(files, PictureRole::Tree));
    // A Flash header is not taken.
    write(dir / "pick/h.swf", "FWS");
    // The Header role refuses a .swf, so nothing is recorded for it.
    EXPECT_FALSE(setBackgroundPicture(files, PictureRole::Header, dir / "pick/h.swf"));
    EXPECT_FALSE(backgroundPicture(files, PictureRole::Header));
}

// A published Book's lines are outside input: whatever they name, only the
// role's own file inside the Book's folder is used.
TEST(InterfaceFiles, ABooksLinesCannotReachOutsideItsFolder) {
    test::TempDir dir;
    const fs::path book = dir / "book.files";
    const auto files = InterfaceFiles::ofBookFolder(book);
    write(dir / "secret.bmp", "outside");
    write(dir / "softbkimg.bmp", "outside");
    // Relative climbs, an absolute path and a drive path; none of them may lead to a file outside
    // the Book folder.
    const char* lines[] = {"../secret.bmp", "/etc/passwd", "..\\..\\softbkimg.bmp",
                           "C:\\x\\softbkimg.bmp"};
    for (const char* line : lines) {
        SCOPED_TRACE(line);
        ASSERT_TRUE(setInidLine(files.inid, 1, line));
        EXPECT_FALSE(backgroundPicture(files, PictureRole::MainWindow));
    }
    // A link in the folder that leads out is refused too.
    fs::create_symlink(dir / "secret.bmp", book / "softbkimg.bmp");
    EXPECT_FALSE(backgroundPicture(files, PictureRole::MainWindow));
    fs::remove(book / "softbkimg.bmp");
    write(book / "softbkimg.bmp", "inside");
    EXPECT_EQ(backgroundPicture(files, PictureRole::MainWindow), book / "softbkimg.bmp");
}

}  // namespace
}  // namespace qz::settings
