// Small rules of the rich-text editor's commands that need no screen.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qz::pages {

// "所选内容求和": the numbers in a text, each signed by the "+" or "-"
// before it; "5-3" and "5 -3" both sum to 2.
struct NumberSum {
    double sum = 0;
    int count = 0;
    // sum / count to two decimals; 0 without numbers.
    double average() const;
};
NumberSum sumOfNumbers(std::string_view text);
// Whether the Page file shown is a Word or Excel document, whose selection
// the user copies first (".doc" or ".xls" anywhere in the name, any case).
bool isOfficeSumFile(std::string_view name);
// Told when nothing was copied from such a document.
inline constexpr std::string_view kOfficeSumNothingCopied =
    "Word或Excel文件求和先选中要计算的数据,再按右键复制!";
// The message that tells the sum (UTF-8); for an Office document it first
// says how its selection is taken.
std::string sumMessage(const NumberSum& s, bool office);

// "插入时间": a date in a short date pattern of the system's kind ("yyyy/M/d",
// "dd.MM.yy"): runs of y, M and d are the year (1 or 2 letters: without the
// century), the month and the day (2 letters: two digits); text in single
// quotes and other characters stay as they are.
std::string formatShortDate(int year, int month, int day, std::string_view pattern);
// The pattern where the system names none (the C locale).
inline constexpr std::string_view kDefaultShortDate = "yyyy/M/d";

// A colour (0xRRGGBB) chosen for text: the colours that mark links and
// Annotations become RGB(0, 0, 253), so that text never reads as a link.
std::uint32_t textColour(std::uint32_t rgb);
// The colours of links in rich text (Annotation, Directory, file and web
// links).
bool isLinkColour(std::uint32_t rgb);
inline constexpr std::uint32_t kAnnotationColour = 0x0203FD;
inline constexpr std::uint32_t kDirectoryLinkColour = 0x0303FD;
inline constexpr std::uint32_t kWebLinkColour = 0x0304FC;
inline constexpr std::uint32_t kFileLinkColour = 0x0305FA;

// A rich-text Page's link data: for each linked text an entry
//   "??link!!" words "!@" NNN target "!!end??"
// with NNN the target's length in bytes, three digits. A link without an
// entry leads to its words themselves. Link data holding only kHasLinks
// marks a Page with Annotation links, so that link data is kept with it.
inline constexpr std::string_view kHasLinks = "haslink";
// Why an entry cannot be written: a target whose length needs more than
// three digits, or words holding "!@" (where the words end).
enum class RichLinkProblem { None, TargetTooLong, BadWords };
inline constexpr std::size_t kLongestLinkTarget = 999;
RichLinkProblem richLinkProblem(std::string_view words, std::string_view target);
// The data with the entry of `words` replaced by one for `target`, or
// removed when `target` is empty; nullopt on a problem above.
std::optional<std::string> setRichLink(std::string_view data, std::string_view words,
                                       std::string_view target);
// Every entry of the link data, in order: the linked words and the target
// (trimmed). Text that is no entry (the Annotation mark) is passed over.
struct RichLinkEntry {
    std::string words;
    std::string target;
    bool operator==(const RichLinkEntry&) const = default;
};
std::vector<RichLinkEntry> richLinks(std::string_view data);
// The target written for `words` (trimmed); nullopt without an entry.
std::optional<std::string> richLinkTarget(std::string_view data, std::string_view words);
// The navigation words a Directory link may name instead of a Directory
// (compared trimmed and lower-cased, UTF-8).
enum class LinkCommand {
    None,
    Previous,            // 上一页, 前一页, --webbot-prev--
    Next,                // 下一页, 后一页, --webbot-next--
    Home,                // 首页
    Parent,              // 返回父目录, goparent: the home Directory at the top
    ParentOnly,          // 返回父目录6, goparent6: nothing at the top
    SelectedParent,      // pretree
    SelectedFirstChild,  // nexttree
    Back,                // 后退, goback
    Forward,             // 前进, gopre
    Top,                 // 返回顶部, 顶部, top: the start of a rich-text Page
};
LinkCommand linkCommand(std::string_view target);

// The targets of the link dialog's kinds: a Directory (its ID) with an
// optional search word; an outside file, "##3" added when it is to play
// inside the program.
std::string directoryLinkTarget(std::string_view id, std::string_view searchWord);
std::string fileLinkTarget(std::string_view path, bool playInside);

// The baseline raise for a line spacing: the paragraph dialog drops the
// fraction (1.5 -> 1); the defaults round to the nearest, halves to even
// (1.5 -> 2, 2.5 -> 2).
int raiseFromDialog(double spacing);
int raiseFromDefaults(double spacing);

}  // namespace qz::pages
