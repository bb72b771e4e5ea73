// The interface settings file "qzdinid" and its side folder: the custom
// Directory and toolbar icons, the background and header pictures, the
// header's link file "qzwz" and the custom link buttons of "bookset.ini".
// The program keeps one set in its settings folder; a Book published for
// reading brings its own, so every name read from these files is outside
// input and only fixed names inside the side folder are ever opened.
#pragma once

#include <array>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace qz::settings {

// The line file and its side folder.
struct InterfaceFiles {
    std::filesystem::path inid;
    std::filesystem::path side;

    // The program's own set, in its settings folder.
    static InterfaceFiles ofSettingsFolder(const std::filesystem::path& folder);
    // A Book's set: the line file inside the unpacked side folder.
    static InterfaceFiles ofBookFolder(const std::filesystem::path& folder);
};

// Lines of "qzdinid" (0-based). A missing file or line reads as "".
std::string inidLine(const std::filesystem::path& inid, int line);
// Writes line `line`, padding the file with empty lines up to it first.
bool setInidLine(const std::filesystem::path& inid, int line, std::string_view text);

// The pictures named by "qzdinid" lines; the value is the line's number.
enum class PictureRole : int {
    MainWindow = 1,  // "81.主窗体背景图片"
    Header = 2,      // "83.主窗体标头图片"
    Tree = 3,        // "84.目录背景图片"
    Page = 4,        // "85.网页背景图片"
    Toolbar = 5,     // "82.图标栏背景图片"
};
// "softbkimg", "windowtb", "softmlimg", "qzbkimage", "softtblimg".
std::string_view roleName(PictureRole role);
// The extensions a role takes, lower case with the dot. Flash headers are
// not shown by this program, so the header takes pictures only.
std::span<const std::string_view> roleExtensions(PictureRole role);

// The side folder's picture of `role`: the extension is taken from the
// line and the name from the role, so a line naming any other place finds
// nothing outside the folder. Nothing when the file is missing, a link,
// or not a plain file inside the folder.
std::optional<std::filesystem::path> backgroundPicture(const InterfaceFiles& files,
                                                       PictureRole role);
// Copies `source` into the side folder as the role's picture and records
// it; an empty `source` (or one with an extension the role does not take)
// removes the picture. The previous copy goes either way.
bool setBackgroundPicture(const InterfaceFiles& files, PictureRole role,
                          const std::filesystem::path& source);

// Custom Directory icons "11.bmp" … "20.bmp": custom icon number n is
// the tree's image index n + 11.
constexpr int kFirstCustomIcon = 11;
constexpr int kLastCustomIcon = 20;
std::filesystem::path directoryIconFile(const std::filesystem::path& side, int number);
constexpr int treeImageIndexOfCustomIcon(int number) {
    return number + 11;
}
// Icons of other heights are not kept.
constexpr bool keepsDirectoryIcon(int height) {
    return height == 16;
}
constexpr bool keepsToolbarIcon(int height) {
    return height >= 16 && height <= 59;
}

// A toolbar button's picture file in "btpic\".
struct ToolbarIconFile {
    const char* button;  // the button's caption (UTF-8)
    const char* file;
    bool otherIcon;  // the picture bar and run buttons: drawn at "picheight"
};
std::span<const ToolbarIconFile> toolbarIconFiles();
// The custom link button n (1..5)'s picture file name.
std::string linkButtonIconFile(int n);
std::filesystem::path toolbarIconFolder(const std::filesystem::path& side);

// "btpic\picpz.ini", section "pic".
struct ToolbarSizes {
    int button = 28;   // "btheight"
    int picture = 24;  // "picheight"
};
ToolbarSizes readToolbarSizes(const std::filesystem::path& side);
bool writeToolbarSizes(const std::filesystem::path& side, const ToolbarSizes& sizes);

// Custom link buttons: "bookset.ini", section "linkset". Texts are GBK.
struct LinkButton {
    std::string tip;
    std::string address;
    bool empty() const { return tip.empty() && address.empty(); }
};
constexpr int kLinkButtons = 5;
using LinkButtons = std::array<LinkButton, kLinkButtons>;
LinkButtons readLinkButtons(const std::filesystem::path& bookset);
bool writeLinkButtons(const std::filesystem::path& bookset, const LinkButtons& buttons);

// The header picture's link file "qzwz", one value per line.
struct HeaderLinks {
    std::string address;       // 0: "超链接网址", two joined by ";;;"
    std::string pageAddress;   // 1: "26.标头链接到网址"
    bool openOnOpen = false;   // 2: "打开图书时链接"
    bool reserved = false;     // 3
    bool above = false;        // 4: "显示在图标栏上方" (else right of the toolbar)
    bool openOnClose = false;  // 5: "关闭时打开链接"

    // The addresses to open ("http://" put in front where missing); none
    // when line 0 holds 4 characters or fewer.
    std::vector<std::string> addresses() const;
};
HeaderLinks readHeaderLinks(const std::filesystem::path& qzwz);
bool writeHeaderLinks(const std::filesystem::path& qzwz, const HeaderLinks& links);

// A web address to hand to the desktop browser: trimmed, "http://" put in
// front when it does not start with "http"; nothing unless the result is
// an http or https address with a host.
std::optional<std::string> webAddress(std::string_view text);

}  // namespace qz::settings
