/*
 * Reads and writes the interface line file, the pictures in its side folder, the toolbar size ini,
 * the link buttons and the header link file. A picture path is built from the role's fixed name
 * plus only the extension taken from the line file. That path is returned only when it is a plain,
 * non-link file directly inside the side folder. Addresses read from the files are filtered by
 * webAddress. The line file is read and replaced by 0-based line, and a PictureRole's value is its
 * line.
 */
#include "settings/interface_files.h"

#include <cctype>

#include "text/atomic_file.h"
#include "text/gbk_bytes.h"
#include "text/ini_file.h"
#include "text/line_list.h"

namespace qz::settings {
namespace fs = std::filesystem;

namespace {

// removeRoleFiles clears the longer list, so it removes any picture either list allows.
constexpr std::string_view kPictures[] = {".bmp", ".jpg", ".gif"};
constexpr std::string_view kMainPictures[] = {".bmp", ".jpg", ".jpeg", ".gif", ".png"};

// The extension of the last name in a line written on either system.
std::string extensionOf(std::string_view line) {
    // "C:\pics\Sky.JPG" gives ".jpg", "x.tar.gz" gives ".gz", and "a.b/c" gives "" because only
    // the last name is looked at.
    line = text::trim(line);
    const auto slash = line.find_last_of("/\\");
    if (slash != std::string_view::npos) line.remove_prefix(slash + 1);
    const auto dot = line.rfind('.');
    if (dot == std::string_view::npos) return {};
    return text::lowerAscii(line.substr(dot));
}

bool takes(PictureRole role, std::string_view ext) {
    for (std::string_view e : roleExtensions(role))
        if (e == ext) return true;
    return false;
}

// A plain file directly inside `folder` (no link leads out of it).
bool insideFolder(const fs::path& file, const fs::path& folder) {
    std::error_code ec;
    // symlink_status checks the link itself, while is_regular_file follows links, so both checks
    // are needed.
    if (fs::is_symlink(fs::symlink_status(file, ec)) || !fs::is_regular_file(file, ec))
        return false;
    // Comparing canonical paths catches a side folder given with ".." or through a link.
    const fs::path real = fs::canonical(file, ec);
    if (ec) return false;
    const fs::path base = fs::canonical(folder, ec);
    return !ec && real.parent_path() == base;
}

void removeRoleFiles(const InterfaceFiles& files, PictureRole role) {
    std::error_code ec;
    for (std::string_view e : kMainPictures)
        fs::remove(files.side / (std::string(roleName(role)) + std::string(e)), ec);
    fs::remove(files.side / (std::string(roleName(role)) + ".swf"), ec);
}

bool flag(const std::vector<std::string>& lines, std::size_t i) {
    // Only a line that trims to exactly "1" is true; a missing line is false.
    return i < lines.size() && text::trim(lines[i]) == "1";
}

}  // namespace

InterfaceFiles InterfaceFiles::ofSettingsFolder(const fs::path& folder) {
    // The program's own pictures sit in "qzdinid.files" beside the line file, while a Book's sit
    // in the same folder as its line file.
    return {folder / "qzdinid", folder / "qzdinid.files"};
}

InterfaceFiles InterfaceFiles::ofBookFolder(const fs::path& folder) {
    return {folder / "qzdinid", folder};
}

std::string inidLine(const fs::path& inid, int line) {
    std::error_code ec;
    // A negative line or a missing file reads as empty without creating anything.
    if (line < 0 || !fs::exists(inid, ec)) return {};
    return text::lineListOperation(inid, "", text::LineListOp::Read, line).result;
}

bool setInidLine(const fs::path& inid, int line, std::string_view text) {
    if (line < 0) return false;
    std::error_code ec;
    // The parent is created first so that Replace can write the file.
    fs::create_directories(inid.parent_path(), ec);
    return text::lineListOperation(inid, text, text::LineListOp::Replace, line).ok;
}

std::string_view roleName(PictureRole role) {
    switch (role) {
        case PictureRole::MainWindow:
            return "softbkimg";
        case PictureRole::Header:
            return "windowtb";
        case PictureRole::Tree:
            return "softmlimg";
        case PictureRole::Page:
            return "qzbkimage";
        case PictureRole::Toolbar:
            return "softtblimg";
    }
    // Reached only for a value outside the enumerators, which gives an empty name.
    return "";
}

std::span<const std::string_view> roleExtensions(PictureRole role) {
    // Web pages name their background with the three old kinds only.
    if (role == PictureRole::Page || role == PictureRole::Header) return kPictures;
    return kMainPictures;
}

std::optional<fs::path> backgroundPicture(const InterfaceFiles& files, PictureRole role) {
    // A line naming "../../x.PNG" for Tree yields only ".png", so the file looked for is
    // side/"softmlimg.png".
    const std::string ext = extensionOf(inidLine(files.inid, static_cast<int>(role)));
    if (!takes(role, ext)) return std::nullopt;
    fs::path file = files.side / (std::string(roleName(role)) + ext);
    if (!insideFolder(file, files.side)) return std::nullopt;
    return file;
}

bool setBackgroundPicture(const InterfaceFiles& files, PictureRole role, const fs::path& source) {
    std::error_code ec;
    const std::string ext = source.empty() ? std::string() : extensionOf(source.string());
    const fs::path target = files.side / (std::string(roleName(role)) + ext);
    // The same picture chosen again is the copy itself.
    if (!source.empty() && fs::equivalent(source, target, ec))
        return setInidLine(files.inid, static_cast<int>(role), target.filename().string());
    // The old copies go before the source is checked, so a rejected source still clears the
    // picture.
    removeRoleFiles(files, role);
    if (source.empty() || !takes(role, ext) || !fs::is_regular_file(source, ec))
        return setInidLine(files.inid, static_cast<int>(role), "") && source.empty();
    fs::create_directories(files.side, ec);
    fs::copy_file(source, target, fs::copy_options::overwrite_existing, ec);
    if (ec) {
        (void)setInidLine(files.inid, static_cast<int>(role), "");
        return false;
    }
    // Only the name: readers take the extension, and the folder moves with
    // the settings and with a Book.
    return setInidLine(files.inid, static_cast<int>(role), target.filename().string());
}

fs::path directoryIconFile(const fs::path& side, int number) {
    return side / (std::to_string(number) + ".bmp");
}

std::span<const ToolbarIconFile> toolbarIconFiles() {
    static constexpr ToolbarIconFile kFiles[] = {
        {"目录隐藏", "on1.bmp", false},
        {"目录显示", "n30.bmp", false},
        {"新建", "on2.bmp", false},
        {"打开", "on3.bmp", false},
        {"保存", "on4.bmp", false},
        {"另存为", "on5.bmp", false},
        {"生成可执行文件", "on6.bmp", false},
        {"后退", "on7.bmp", false},
        {"前进", "on8.bmp", false},
        {"上页", "n46.bmp", false},
        {"下页", "n47.bmp", false},
        {"首目录", "n60.bmp", false},
        {"查找", "n16.bmp", false},
        {"读书笔记", "n21.bmp", false},
        {"帮助", "n17.bmp", false},
        {"关于", "n78.bmp", false},
        {"添加到页内书签", "n20.bmp", false},
        {"更多选项设置", "n49.bmp", false},
        {"音乐开", "n66.bmp", false},
        {"音乐关", "n67.bmp", false},
        {"评论", "n79.bmp", false},
        {"切换到目录", "n51.bmp", false},
        {"切换到搜索", "n52.bmp", false},
        {"切换到书签", "n53.bmp", false},
        {"切换到索引", "n54.bmp", false},
        {"打印", "n65.bmp", false},
        {"图片放大", "n57.bmp", true},
        {"图片缩小", "n58.bmp", true},
        {"全部可视", "n59.bmp", true},
        {"适合高度", "n91.bmp", true},
        {"适合宽度", "n92.bmp", true},
        {"全屏", "n55.bmp", true},
        {"恢复", "n56.bmp", true},
        {"上页(图片栏)", "n61.bmp", true},
        {"下页(图片栏)", "n62.bmp", true},
        {"图片旋转", "181.bmp", true},
        {"运行程序", "n99.bmp", true},
    };
    return kFiles;
}

std::string linkButtonIconFile(int n) {
    // n = 1 gives "106.bmp", n = 5 gives "110.bmp".
    return std::to_string(105 + n) + ".bmp";
}

fs::path toolbarIconFolder(const fs::path& side) {
    return side / "btpic";
}

ToolbarSizes readToolbarSizes(const fs::path& side) {
    const fs::path ini = toolbarIconFolder(side) / "picpz.ini";
    ToolbarSizes s;
    // A value that is not a number gives the default.
    s.button = text::iniReadInt(ini, "pic", "btheight", s.button);
    s.picture = text::iniReadInt(ini, "pic", "picheight", s.picture);
    return s;
}

bool writeToolbarSizes(const fs::path& side, const ToolbarSizes& sizes) {
    const fs::path ini = toolbarIconFolder(side) / "picpz.ini";
    // If the first write fails, the second is not attempted.
    return text::iniWriteInt(ini, "pic", "btheight", sizes.button) &&
           text::iniWriteInt(ini, "pic", "picheight", sizes.picture);
}

LinkButtons readLinkButtons(const fs::path& bookset) {
    const text::IniFile ini = text::IniFile::load(bookset);
    LinkButtons out;
    // The keys run "button1ts"/"button1link" to "button5ts"/"button5link"; a missing key reads as
    // empty.
    for (int i = 0; i < kLinkButtons; ++i) {
        const std::string n = std::to_string(i + 1);
        auto& b = out[static_cast<std::size_t>(i)];
        b.tip = std::string(text::trim(ini.readString("linkset", "button" + n + "ts", "")));
        b.address = std::string(text::trim(ini.readString("linkset", "button" + n + "link", "")));
    }
    return out;
}

bool writeLinkButtons(const fs::path& bookset, const LinkButtons& buttons) {
    // Loading the existing file first keeps its other sections and keys when it is saved.
    text::IniFile ini = text::IniFile::load(bookset);
    for (int i = 0; i < kLinkButtons; ++i) {
        const std::string n = std::to_string(i + 1);
        const auto& b = buttons[static_cast<std::size_t>(i)];
        ini.setValue("linkset", "button" + n + "ts", text::trim(b.tip));
        ini.setValue("linkset", "button" + n + "link", text::trim(b.address));
    }
    std::error_code ec;
    fs::create_directories(bookset.parent_path(), ec);
    return ini.save(bookset);
}

std::vector<std::string> HeaderLinks::addresses() const {
    std::vector<std::string> out;
    const std::string_view all = text::trim(address);
    // Four characters or fewer, such as "a.cn", give no address at all.
    if (all.size() <= 4) return out;
    std::size_t from = 0;
    // "a.com;;;b.org" splits into "a.com" (up to 5) and "b.org" (from 8); a trailing ";;;" leaves
    // an empty piece, which webAddress drops like any other invalid piece.
    while (from <= all.size()) {
        const std::size_t at = all.find(";;;", from);
        const std::string_view one =
            all.substr(from, at == std::string_view::npos ? std::string_view::npos : at - from);
        if (auto a = webAddress(one)) out.push_back(*a);
        if (at == std::string_view::npos) break;
        from = at + 3;
    }
    return out;
}

HeaderLinks readHeaderLinks(const fs::path& qzwz) {
    std::vector<std::string> lines;
    // A file that cannot be read leaves every field at its default.
    if (auto bytes = text::readWholeFile(qzwz, 1 << 16))
        text::forEachLine(*bytes, [&](std::string_view l) { lines.emplace_back(l); });
    HeaderLinks h;
    if (!lines.empty()) h.address = std::string(text::trim(lines[0]));
    if (lines.size() > 1) h.pageAddress = std::string(text::trim(lines[1]));
    h.openOnOpen = flag(lines, 2);
    h.reserved = flag(lines, 3);
    h.above = flag(lines, 4);
    h.openOnClose = flag(lines, 5);
    return h;
}

bool writeHeaderLinks(const fs::path& qzwz, const HeaderLinks& h) {
    auto bit = [](bool b) { return std::string(b ? "1" : "0"); };
    // Six CR LF lines with flags as "0" or "1", the layout readHeaderLinks parses back.
    const std::string text = std::string(text::trim(h.address)) + "\r\n" +
                             std::string(text::trim(h.pageAddress)) + "\r\n" + bit(h.openOnOpen) +
                             "\r\n" + bit(h.reserved) + "\r\n" + bit(h.above) + "\r\n" +
                             bit(h.openOnClose) + "\r\n";
    std::error_code ec;
    fs::create_directories(qzwz.parent_path(), ec);
    return text::writeFileAtomically(qzwz, text);
}

std::optional<std::string> webAddress(std::string_view text) {
    std::string a(text::trim(text));
    if (a.empty()) return std::nullopt;
    if (text::lowerAsciiBytes(a.substr(0, 4)) != "http") a = "http://" + a;
    const std::string lower = text::lowerAsciiBytes(a);
    std::size_t host = 0;
    if (lower.starts_with("http://"))
        host = 7;
    else if (lower.starts_with("https://"))
        host = 8;
    else
        return std::nullopt;
    // Control bytes, space, '"', '\\' and DEL anywhere reject the address.
    for (unsigned char c : a)
        if (c < 0x20 || c == ' ' || c == '"' || c == '\\' || c == 0x7F) return std::nullopt;
    // A host name (letters, digits, '-', '.', or other scripts) and at most
    // a port: "javascript:…" with "http://" put in front names no host.
    const std::string_view rest = std::string_view(a).substr(host);
    std::string_view name = rest.substr(0, rest.find_first_of("/?#"));
    if (const auto colon = name.find(':'); colon != std::string_view::npos) {
        const std::string_view port = name.substr(colon + 1);
        if (port.empty() || port.find_first_not_of("0123456789") != std::string_view::npos)
            return std::nullopt;
        name = name.substr(0, colon);
    }
    if (name.empty()) return std::nullopt;
    for (unsigned char c : name)
        if (c < 0x80 && !std::isalnum(c) && c != '-' && c != '.') return std::nullopt;
    return a;
}

}  // namespace qz::settings
