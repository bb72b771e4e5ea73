/*
 * Checks the web-page editing helpers and the tracker of files edited outside the program. The
 * helpers map a point size to an HTML font size, tell media kind from an extension, write HTML5
 * media markup, add the no-underline style rule once, and run batch replace and block delete on a
 * Page's text. OutsideEdits takes ids and file paths through track(); each takeChanged() call
 * returns the entries whose content changed since it last looked, here in the order they were
 * tracked.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <thread>

#include "pages/outside_edits.h"
#include "pages/web_editing.h"
#include "support/temp_dir.h"

namespace qz::pages {
namespace {

TEST(WebEditing, FontSizeFollowsThePointSize) {
    // Boundaries from the table: below 10 gives 1, 10 to 11 gives 2, 12 to 13 gives 3, 14 to 17
    // gives 4, 18 to 23 gives 5, 24 to 35 gives 6, 36 and above gives 7.
    const std::vector<std::pair<int, int>> cases = {{6, 1},  {9, 1},  {10, 2}, {11, 2}, {12, 3},
                                                    {13, 3}, {14, 4}, {17, 4}, {18, 5}, {23, 5},
                                                    {24, 6}, {35, 6}, {36, 7}, {72, 7}};
    for (auto [points, size] : cases) EXPECT_EQ(htmlFontSize(points), size) << points;
}

TEST(WebEditing, MediaKindIsTheLastExtension) {
    // Only the last extension counts, in any letter case, after query and fragment are dropped; a
    // backslash separates folders, and a name without a dot has no kind.
    const std::vector<std::pair<const char*, MediaKind>> cases = {
        {"a/song.MP3", MediaKind::Audio},
        {"x.mp3.txt", MediaKind::Other},
        {"mp3", MediaKind::Other},
        {"dir.mp4\\clip", MediaKind::Other},
        {"C:\\v\\clip.Mp4", MediaKind::Video},
        {"https://example.com/v/clip.webm?t=3#x", MediaKind::Video},
        {"https://example.com/play?f=a.mp3", MediaKind::Other},
        {"intro.mid", MediaKind::Audio},
        {"pic.PNG", MediaKind::Picture},
    };
    for (auto [path, kind] : cases) EXPECT_EQ(mediaKindOf(path), kind) << path;
}

TEST(WebEditing, MediaMarkupIsHtml5AndEscaped) {
    const std::string audio = mediaHtml({.path = "side/a \"b\"<x>.mp3", .height = "45"});
    EXPECT_NE(audio.find("<audio controls"), std::string::npos) << audio;
    // Quotes and angle brackets in the path are escaped inside the src attribute.
    EXPECT_NE(audio.find("src=\"side/a &quot;b&quot;&lt;x&gt;.mp3\""), std::string::npos) << audio;
    EXPECT_NE(audio.find("height:45px"), std::string::npos) << audio;
    const std::string video =
        mediaHtml({.path = "http://h/v.mp4", .height = "100%", .width = "", .left = "5"});
    EXPECT_NE(video.find("<video controls"), std::string::npos) << video;
    EXPECT_NE(video.find("height:100%\""), std::string::npos) << video;
    // An empty width is written as 0, and a percentage keeps its unit while a bare number gets px.
    EXPECT_NE(video.find("width:0;"), std::string::npos) << video;  // empty counts as 0
    EXPECT_NE(video.find("left:5px"), std::string::npos) << video;
    // Nothing typed into a size breaks out of the style.
    const std::string bad = mediaHtml({.path = "v.mp4", .height = "1;x:url(y)\""});
    // A size that is not a plain number or percentage is replaced by the default 250px, so nothing
    // of it reaches the style.
    EXPECT_NE(bad.find("height:250px"), std::string::npos) << bad;
    EXPECT_EQ(bad.find("url("), std::string::npos) << bad;
    const std::string other = mediaHtml({.path = "movie.swf"});
    // A file that is neither audio nor video becomes a plain link.
    EXPECT_NE(other.find("<a href=\"movie.swf\">"), std::string::npos) << other;
}

TEST(WebEditing, TheUnderlineRuleGoesInOnce) {
    const std::string page = "<html><head></head>\r\n<BODY>x</BODY></html>";
    const std::string once = withoutLinkUnderlines(page);
    // The rule goes in just before the body tag, matched in upper case here, followed by CRLF.
    EXPECT_EQ(once,
              "<html><head></head>\r\n<style>a{TEXT-DECORATION:none}</style>\r\n<BODY>x</BODY>"
              "</html>");
    // A page that already has the rule is left unchanged, as is one without a body tag.
    EXPECT_EQ(withoutLinkUnderlines(once), once);
    EXPECT_EQ(withoutLinkUnderlines("no body here"), "no body here");
}

TEST(WebEditing, BatchReplaceIsOnePassInTheCaseItTested) {
    struct Case {
        const char* page;
        const char* find;
        const char* replacement;
        const char* want;
        std::size_t count;
    };
    const std::vector<Case> cases = {
        // The replacement holds the find text: no cascade.
        {"a-a", "a", "aa", "aa-aa", 2},
        // What a replacement brings together is not looked at again.
        {"aaab", "ab", "b", "aab", 1},
        // Tested and replaced in the same case: other cases stay.
        {"Foo foo FOO", "foo", "bar", "Foo bar FOO", 1},
        {"only FOO", "foo", "bar", "only FOO", 0},
        {"x", "", "y", "x", 0},
        {"网页网页", "网页", "页面", "页面页面", 2},
    };
    for (const auto& c : cases) {
        std::string page = c.page;
        // replaceInPage returns the number of replacements and edits the page in place; scanning
        // resumes after each inserted replacement.
        EXPECT_EQ(replaceInPage(page, c.find, c.replacement), c.count) << c.page;
        EXPECT_EQ(page, c.want) << c.page;
    }
}

TEST(WebEditing, BatchDeleteRemovesFilteredBlocks) {
    struct Case {
        const char* page;
        const char* contains;
        const char* notContains;
        const char* want;
        std::size_t count;
    };
    const std::vector<Case> cases = {
        {"a<DIV x>ad</DIV>b<div>c</div>", "", "", "ab", 2},
        // Blocks not matching the filter stay, their markers in lower case.
        {"a<DIV>ad</DIV>b<div>c</div>", "AD", "", "ab<div>c</div>", 1},
        {"a<DIV>ad</DIV>", "zz", "", "a<DIV>ad</DIV>", 0},
        {"a<div>ad</div>b<div>c</div>", "", "ad", "a<div>ad</div>b", 1},
        // Without an end marker nothing more goes.
        {"a<div>b", "", "", "a<div>b", 0},
    };
    for (const auto& c : cases) {
        std::string page = c.page;
        // The start marker matches in either case and the contains filter ignores case ("AD" finds
        // "ad"); the return value is the number of blocks removed.
        EXPECT_EQ(deleteBlocks(page, "<DIV", "</div>", c.contains, c.notContains), c.count)
            << c.page;
        EXPECT_EQ(page, c.want) << c.page;
    }
}

void write(const std::filesystem::path& p, const std::string& bytes) {
    // The file is truncated and written in binary so the bytes on disk are exactly those given.
    std::ofstream(p, std::ios::binary | std::ios::trunc) << bytes;
}

TEST(OutsideEdits, ChangesAreSeenWithinTheSameSecondAndOnlyOnce) {
    test::TempDir dir;
    const auto a = dir.path() / "a.htm", b = dir.path() / "b.docx";
    write(a, "one");
    write(b, "doc");
    OutsideEdits edits;
    edits.track("1", a);
    edits.track("2", b);
    // Tracking records the current state, so nothing counts as changed before a file is edited.
    EXPECT_TRUE(edits.takeChanged().empty());
    // Same size, same second, kept time: the content tells.
    const auto time = std::filesystem::last_write_time(a);
    write(a, "two");
    // Size and write time are put back to what they were, so only the content itself can show the
    // edit.
    std::filesystem::last_write_time(a, time);
    write(b, "docx!");
    auto changed = edits.takeChanged();
    ASSERT_EQ(changed.size(), 2u);
    EXPECT_EQ(changed[0].directoryId, "1");
    EXPECT_EQ(changed[1].directoryId, "2");
    // A change is reported once; the next call compares with the state just taken.
    EXPECT_TRUE(edits.takeChanged().empty());
    // A touch alone is no edit; a deleted file is ignored.
    std::filesystem::last_write_time(a, time + std::chrono::seconds(5));
    std::filesystem::remove(b);
    // A changed time with the same content is not an edit, and a deleted file reports nothing
    // while its entry stays tracked.
    EXPECT_TRUE(edits.takeChanged().empty());
    EXPECT_EQ(edits.entries().size(), 2u);
}

}  // namespace
}  // namespace qz::pages
