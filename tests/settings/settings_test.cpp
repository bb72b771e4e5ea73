/*
 * Exercises the launch and settings layer against real files in a fresh temporary folder per test.
 * Launch arguments become a LaunchRequest, whose book path picks the instance keys and whose title
 * travels to a running instance as a hand-off message. Stored records are checked through load,
 * migration and save: the software settings record, the work folder list, the recent files list
 * with its numbered history, and the copy of an old settings folder. Where a test needs to know
 * whether a file or process exists, it injects a predicate so the outcome does not depend on the
 * machine.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <set>

#include "settings/launch_request.h"
#include "settings/recent_files.h"
#include "settings/software_settings.h"
#include "settings/work_folder_list.h"
#include "support/temp_dir.h"
#include "text/ini_file.h"
#include "text/line_list.h"

namespace qz::settings {
namespace {

// An ordinary executable path, where seek and listen keys come out equal; the special-executable
// test contrasts with it.
const std::string kExe = "/usr/bin/qzdoc";

TEST(LaunchRequest, BookAndTitleComeFromTheArgumentList) {
    // The first argument is the book, and any further arguments are joined by single blanks into
    // the title, so {"Chapter", "One"} gives "Chapter One". helpBook is set only for the help
    // file's name.
    const struct {
        std::vector<std::string> args;
        std::string book, title;
        bool help;
    } cases[] = {
        {{}, "", "", false},
        {{"/home/u/Books/Demo.QZD"}, "/home/u/Books/Demo.QZD", "", false},
        {{"/b/书.qzd", "第二章"}, "/b/书.qzd", "第二章", false},
        {{"/b/a.qzd", "Chapter", "One"}, "/b/a.qzd", "Chapter One", false},
        // ".qzd" inside a folder name cuts nothing.
        {{"books.qzdfolder/b.qzd", "甲"}, "books.qzdfolder/b.qzd", "甲", false},
        {{"/usr/share/qzdoc/Qzdoc使用帮助.qzd"}, "/usr/share/qzdoc/Qzdoc使用帮助.qzd", "", true},
    };
    for (const auto& c : cases) {
        LaunchRequest r = requestFromArguments(c.args);
        EXPECT_EQ(r.bookPath, c.book);
        EXPECT_EQ(r.titleArgument, c.title);
        EXPECT_EQ(r.startedWithBook, !c.book.empty());
        EXPECT_EQ(r.helpBook, c.help);
        // A seek key exists only when a book path was given; with no arguments nothing is looked
        // for.
        EXPECT_EQ(instanceKeys(r, kExe).seek.has_value(), !c.book.empty());
    }
}

// The key follows the file, not the spelling of its path: ".." and a symlink resolve to the same
// key.
TEST(LaunchRequest, AnInstanceIsFoundByTheFileItServes) {
    test::TempDir dir;
    const auto book = dir / "b.qzd";
    test::writeFile(book, "x");
    std::filesystem::create_directory(dir / "sub");
    std::filesystem::create_symlink(book, dir / "link.qzd");
    // Every spelling of the same file gives the same name.
    const std::string key = bookInstanceKey(book);
    EXPECT_EQ(bookInstanceKey(dir / "sub" / ".." / "b.qzd"), key);
    EXPECT_EQ(bookInstanceKey(dir / "link.qzd"), key);
    // Another file, even with the same name elsewhere, does not.
    test::writeFile(dir / "sub" / "b.qzd", "x");
    EXPECT_NE(bookInstanceKey(dir / "sub" / "b.qzd"), key);
    // A file replaced by another one under the same name is another Book.
    test::writeFile(dir / "c.qzd", "y");
    // The path stays the same but the file behind it changes, and the key must change with it.
    std::filesystem::rename(dir / "c.qzd", book);  // as a save replaces it
    EXPECT_NE(bookInstanceKey(book), key);
}

// For these two executables seek and listen differ, so a second start never finds a running
// instance under its own key.
TEST(LaunchRequest, SpecialExecutablesAlwaysStartAnew) {
    const auto r = requestFromArguments({"/b/a.qzd"});
    for (const char* exe : {"/opt/qzdocusoft/qzdoc", "/opt/qzuserbook"}) {
        auto k = instanceKeys(r, exe);
        ASSERT_TRUE(k.seek && k.listen);
        EXPECT_NE(*k.seek, *k.listen);  // nobody else listens under what it seeks
    }
    auto plain = instanceKeys(r, kExe);
    EXPECT_EQ(plain.seek, plain.listen);
    auto help = instanceKeys(requestFromArguments({"/x/Qzdoc使用帮助.qzd"}), kExe);
    // The help book is looked for under kHelpTitle instead of its path.
    EXPECT_EQ(help.seek, std::string(kHelpTitle));

    // Blanks around the title are trimmed, and text not built by handOffMessage passes through
    // unchanged.
    EXPECT_EQ(handOffTitle(handOffMessage(" 第二章 ")), "第二章");
    EXPECT_EQ(handOffTitle("plain text"), "plain text");
}

// What a second start sends is what the running instance shows: nothing
// when no title was given, and a title that holds the marker or blanks
// comes through as given.
TEST(LaunchRequest, HandOffCarriesTheTitleAsSent) {
    const struct {
        const char* title;
        const char* shown;
    } cases[] = {
        {"", ""},
        {"第二章", "第二章"},
        {"!!!qzd!!!index", "!!!qzd!!!index"},
        {"a!!!qzd!!!index", "a!!!qzd!!!index"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(handOffTitle(handOffMessage(c.title)), c.shown) << c.title;
}

TEST(WorkFolderList, LinesOfEndedProcessesGo) {
    test::TempDir dir;
    const auto file = dir / "opfilejlA";
    // Three CRLF-ended lines. The predicate reports pid 100 as ended and 200 as alive, so only the
    // first line goes. The return value 1 is the count removed, and a line in an unknown form is
    // kept.
    test::writeFile(file, workFolderLine("/w/a", 100, 1, "2026-12-13") + "\r\n" +
                              workFolderLine("/w/b", 200, 1, "2026-12-13") + "\r\n" +
                              "a line of an old version\r\n");
    EXPECT_EQ(pruneWorkFolderList(file, [](long pid) { return pid == 200; }), 1u);
    const auto left = text::LineList::load(file);
    ASSERT_TRUE(left);
    EXPECT_EQ(left->lines(), (std::vector<std::string>{workFolderLine("/w/b", 200, 1, "2026-12-13"),
                                                       "a line of an old version"}));
    EXPECT_TRUE(processAlive(::getpid()));
}

TEST(SoftwareSettings, DefaultsMigrationAndFile) {
    test::TempDir dir;
    auto file = dir / "qzwsini1.ini";
    // A record of 1,200 bytes or less is ignored: defaults, every row.
    test::writeFile(file, std::string(1200, '\x7F'));
    SoftwareSettings s = SoftwareSettings::load(file);
    EXPECT_EQ(s.mainWindowColour(), rgb(117, 189, 254));
    EXPECT_EQ(s.treeFontSize(), 9);
    EXPECT_TRUE(s.autoBackup());
    EXPECT_EQ(s.byteAt(1069), 14);
    EXPECT_EQ(s.treeItemSpacing(), 24);

    // A record stored by 8.9.5 gets the rows above it only.
    SoftwareSettings old;
    // 77 marks each byte so that a test can tell which ones a migration row reset.
    for (std::size_t off : {696u, 1127u, 1112u, 1133u, 1069u, 1128u}) old.setByteAt(off, 77);
    old.save(file, false);
    {
        auto bytes = test::readFile(file);
        ASSERT_EQ(bytes.size(), 3440u);
        // Byte 697 holds the version's length, 5, and the version text follows it at 698.
        bytes[697] = 5;
        bytes.replace(698, 5, "8.9.5");
        test::writeFile(file, bytes);
    }
    // Rows newer than the stored version reset 1127, 1112, 1133 and 1069 to their defaults. 1128
    // and 696 keep 77 because their rows are not newer.
    SoftwareSettings migrated = SoftwareSettings::load(file);
    EXPECT_EQ(migrated.byteAt(1127), 1);   // 8.9.8
    EXPECT_EQ(migrated.byteAt(1112), 1);   // 8.9.9
    EXPECT_EQ(migrated.byteAt(1133), 24);  // 9.0.11
    EXPECT_EQ(migrated.byteAt(1069), 14);  // 9.0.74
    EXPECT_EQ(migrated.byteAt(1128), 77);  // 8.9.5: not above
    EXPECT_EQ(migrated.byteAt(696), 77);   // 5.0: not above

    // Once the rows ran, they do not reset what the user changed since.
    SoftwareSettings marked = SoftwareSettings::load(file, "9.0.74");
    EXPECT_EQ(marked.byteAt(1127), 77);

    // 300 is not kept as given: it reads back as 44, both before and after a save and load.
    s.setAutoSaveMinutes(300);
    EXPECT_EQ(s.autoSaveMinutes(), 44);
    s.setSearchKeywordBackground(0);
    EXPECT_EQ(s.searchKeywordBackground(), rgb(10, 36, 106));
    // Offset 1500 lies in the range that save writes as zero, so the 9 is lost.
    s.setByteAt(1500, 9);
    ASSERT_TRUE(s.save(file, true));
    SoftwareSettings back = SoftwareSettings::load(file);
    // A save with true stamps the current version into the record.
    EXPECT_EQ(back.version(), "9.0.74");
    EXPECT_EQ(back.byteAt(1500), 0);  // 1137..1718 are written as zero
    EXPECT_EQ(back.autoSaveMinutes(), 44);
}

// The list holds nine entries, newest first. A tenth record drops the oldest.
TEST(RecentFiles, OrderDuplicatesDeletedFilesAndHistory) {
    test::TempDir dir;
    std::set<std::string> existing;
    RecentFiles recent(dir / "reopenf1.re", dir / "qzdinipz.ini");
    recent.exists = [&](const std::string& p) { return existing.count(p) > 0; };
    for (int i = 1; i <= 10; ++i) {
        std::string p = "/b/" + std::to_string(i) + ".qzd";
        existing.insert(p);
        recent.record(p, 1, false);
    }
    ASSERT_EQ(recent.entries().size(), 9u);
    EXPECT_EQ(recent.entries().front(), "/b/10.qzd");
    EXPECT_EQ(recent.entries().back(), "/b/2.qzd");  // the first one went
    // The blanks are trimmed, and an entry already listed moves to the front rather than appearing
    // twice.
    recent.record(" /b/5.qzd ", 1, false);
    EXPECT_EQ(recent.entries().front(), "/b/5.qzd");
    EXPECT_EQ(std::count(recent.entries().begin(), recent.entries().end(), "/b/5.qzd"), 1);
    EXPECT_EQ(recent.caption(1), "&1 /b/5.qzd");
    // A non-book file is not recorded; the front stays unchanged.
    recent.record("/b/x.exe", 1, false);
    EXPECT_EQ(recent.entries().front(), "/b/5.qzd");

    existing.erase("/b/10.qzd");
    RecentFiles again(dir / "reopenf1.re", dir / "qzdinipz.ini");
    again.exists = recent.exists;
    // load drops entries that exists rejects (here "/b/10.qzd"), leaving 8, and rewrites the list
    // file.
    again.load();
    EXPECT_EQ(again.entries().size(), 8u);
    EXPECT_EQ(text::LineList::load(dir / "reopenf1.re")->lines().back(), "/b/2.qzd");

    // Eleven records so far: slot 11; after 30 comes 1.
    auto ini = text::IniFile::load(dir / "qzdinipz.ini");
    EXPECT_EQ(ini.readInt("saopfile", "saopnum", 0), 11);
    for (int i = 0; i < 20; ++i) recent.record("/b/1.qzd", 0, false);
    ini = text::IniFile::load(dir / "qzdinipz.ini");
    EXPECT_EQ(ini.readInt("saopfile", "saopnum", 0), 1);
    EXPECT_EQ(ini.readString("saopfile", "1", ""), "/b/1.qzd");
}

}  // namespace
}  // namespace qz::settings

#include "settings/old_settings.h"

namespace qz::settings {
namespace {

// The first call reports 2 copies. The record already in the new folder is skipped, and nothing in
// the old folder is removed.
TEST(OldSettings, CopiedOnceNothingDeleted) {
    test::TempDir dir;
    auto old = dir / "qztmp1";
    auto now = dir / "QZebookset";
    std::filesystem::create_directories(old / "inifile");
    test::writeFile(old / "opfileOneA", "registry");
    test::writeFile(old / "qzwsini1.ini", "old record");
    test::writeFile(old / "inifile" / "a.htm", "<p>");
    std::filesystem::create_directories(now);
    test::writeFile(now / "qzwsini1.ini", "current record");
    EXPECT_EQ(copyOldSettings(old, now), 2);
    // The registry file arrives with "file" appended to its name.
    EXPECT_EQ(test::readFile(now / "opfileOneAfile"), "registry");
    EXPECT_EQ(test::readFile(now / "qzwsini1.ini"), "current record");  // not replaced
    EXPECT_EQ(test::readFile(now / "inifile" / "a.htm"), "<p>");
    EXPECT_TRUE(std::filesystem::exists(old / "opfileOneA"));
    // Copying again finds nothing new to copy.
    EXPECT_EQ(copyOldSettings(old, now), 0);
}

}  // namespace
}  // namespace qz::settings
