/*
 * Generates the files of a frame-based, directory-style web site. These are a front page with two
 * frames, and a menu page whose inline script holds the tree as a nested array (`menuData`). A
 * fixed kit of script, style sheet and GIF icons (`siteKit`) supplies the files the menu page
 * refers to by name. `writeChmContentsView` reuses these pieces: it parses a folder's .hhc
 * contents file with `chmContentsItems` and keeps only addresses inside the folder. It then writes
 * the site into a `_qzview` subfolder, whose links reach back up with "../".
 */
#include "publish/web_site.h"

#include <array>
#include <fstream>
#include <iterator>

#include "publish/page_finish.h"

namespace qz::publish {

// Each item becomes an array: null, title, address, null, then its children. An item's array is
// left open and is closed when a later item comes at its level or above. Levels 0 and 2 in a row
// put the second at level 1, as element 4 of the first.
std::string menuData(const std::vector<MenuItem>& items) {
    std::string out = "var menu =[\r\n";
    int previous = -1;
    for (const auto& item : items) {
        // A level can only be entered from the one above it: a jump in
        // the tree's levels counts as one step.
        const int level = previous < 0 ? 0 : std::min(item.level, previous + 1);
        if (previous >= 0) {
            // Going back up closes one array per level left, from `previous` down to `level`.
            // Levels 0, 1, 1, 0 give the shape [[A,[B],[C],],[D],], and drawTree and qzItem skip
            // empty entries.
            if (level <= previous) {
                for (int close = previous; close >= level; --close) {
                    out += "]";
                    if (close == previous) {
                        if (previous > level) out += ",";
                        if (level < previous) out += "\r\n";
                    } else if (close < previous && close > level) {
                        out += "\r\n";
                    }
                }
            }
            out += ",\r\n";
        }
        out += "[null,'" + jsEscape(item.title) + "','" + jsEscape(item.address) + "',null";
        previous = level;
    }
    if (previous >= 0)
        for (int close = previous; close >= 0; --close) {
            out += "]";
            if (previous == 0) out += ",";
            if (close > 0) out += "\r\n";
        }
    if (previous > 0) out += ",\r\n";
    out += "];";
    return out;
}

// The left quarter shows menu.htm in the frame named list. The rest opens `firstPage` in the frame
// named content, which the menu page's BASE TARGET points at.
std::string siteFrontPage(std::string_view title, std::string_view firstPage) {
    const std::string t = htmlEscape(title);
    return "<HTML><HEAD><TITLE>" + t +
           "</TITLE>\r\n<META http-equiv=Content-Type content=\"text/html; charset=GB2312\">\r\n"
           "<META content=\"" +
           t +
           "\" name=description>\r\n</HEAD>\r\n<FRAMESET rows=* cols=25%,*>\r\n"
           "<FRAME name=list src=\"menu.htm\" FRAMEBORDER=1 SCROLLING=auto>\r\n"
           "<FRAME name=content src=\"" +
           htmlEscape(firstPage) + "\" FRAMEBORDER=1>\r\n</FRAMESET></HTML>";
}

// The script and style names here must match those siteKit writes. `menu` is inlined as script, so
// it has to define the `menu` variable passed to drawTree; `theme` comes from QZSOFT.js.
std::string siteMenuPage(std::string_view title, std::string_view menu) {
    // The title is shown as markup by drawTree: escaped for HTML, then for
    // the script string it travels in.
    return "<HTML>\r\n<HEAD>\r\n<BASE TARGET=content>\r\n<LINK REL=stylesheet HREF=theme.css "
           "TYPE=text/css>\r\n<META http-equiv=Content-Type content=\"text/html; "
           "charset=GB2312\">\r\n<SCRIPT LANGUAGE=\"JavaScript\" SRC=\"QZSOFT.js\"></SCRIPT>\r\n"
           "<script language=\"JavaScript\" src=\"QZWSTree.js\"></script>\r\n"
           "<script language=\"JavaScript\">\r\n<!--\r\n" +
           std::string(menu) +
           "\r\n-->\r\n</script>\r\n</HEAD>\r\n<BODY>\r\n<DIV ID=Menu CLASS=Menu "
           "onMouseDown=\"return false\" onSelectStart=\"return false\"></DIV>\r\n<HR>\r\n"
           "</BODY>\r\n<SCRIPT LANGUAGE=\"JavaScript\">\r\n<!--\r\ndrawTree (\"Menu\", "
           "'<IMG SRC=home.gif border=\"0\">" +
           jsEscape(htmlEscape(title)) + "',menu, theme);\r\n-->\r\n</SCRIPT>\r\n</HTML>";
}

namespace {

// A 16×16 GIF of four colours from a picture drawn in characters
// ('.' clear, then the palette's three colours as '1' '2' '3'). The
// pixels go out as 3-bit codes with a clear code before every second one,
// so the code width never grows and no dictionary is needed.
std::string gif(const std::array<std::uint8_t, 9>& rgb, const char* rows) {
    // `rows` must hold 256 characters, 16 rows of 16, read row by row; any character other than
    // '1', '2' or '3' becomes colour 0.
    std::string out = "GIF89a";
    auto u16 = [&](int v) {
        out += static_cast<char>(v & 0xFF);
        out += static_cast<char>(v >> 8);
    };
    u16(16);
    u16(16);
    out += static_cast<char>(0x81);  // global table of 4 colours
    out += '\0';
    out += '\0';
    out += std::string("\xFF\xFF\xFF", 3);  // 0: clear (transparent)
    // The palette's colours 1 to 3 are `rgb`, taken three bytes at a time.
    for (auto b : rgb) out += static_cast<char>(b);
    out += std::string("\x21\xF9\x04\x01\x00\x00\x00\x00", 8);  // colour 0 transparent
    out += ',';
    u16(0);
    u16(0);
    u16(16);
    u16(16);
    out += '\0';
    out += '\x02';  // minimum code size: 2 → 3-bit codes, clear 4, end 5
    std::string data;
    std::uint32_t bits = 0;
    int count = 0;
    // Codes are packed least significant bit first. `bits` never holds more than 10 bits, because
    // a byte is flushed as soon as 8 bits are ready.
    auto put = [&](int code) {
        bits |= static_cast<std::uint32_t>(code) << count;
        count += 3;
        while (count >= 8) {
            data += static_cast<char>(bits & 0xFF);
            bits >>= 8;
            count -= 8;
        }
    };
    // 256 pixels plus 128 clear codes and the end code make 385 codes, or 1155 bits. That is 144
    // whole bytes, plus 3 bits flushed by the line after the end code: 145 bytes.
    for (int i = 0; i < 256; ++i) {
        if (i % 2 == 0) put(4);
        const char c = rows[i];
        put(c == '1' ? 1 : c == '2' ? 2 : c == '3' ? 3 : 0);
    }
    put(5);
    if (count > 0) data += static_cast<char>(bits & 0xFF);
    // The data goes out in sub-blocks of at most 255 bytes, each led by its length, so these icons
    // need one block of 145. A zero length then ends the image, and ';' ends the file.
    for (std::size_t at = 0; at < data.size(); at += 255) {
        const std::size_t n = std::min<std::size_t>(255, data.size() - at);
        out += static_cast<char>(n);
        out.append(data, at, n);
    }
    out += '\0';
    out += ';';
    return out;
}

// Three colours each, used for '1', '2' and '3' in that order.
constexpr std::array<std::uint8_t, 9> kFolderColours{0x99, 0x77, 0x00, 0xFF, 0xD8,
                                                     0x4A, 0xFF, 0xEE, 0xAA};
constexpr std::array<std::uint8_t, 9> kPageColours{0x55, 0x66, 0x77, 0xFF, 0xFF,
                                                   0xFF, 0x33, 0x77, 0xCC};
constexpr std::array<std::uint8_t, 9> kHomeColours{0x66, 0x33, 0x11, 0xCC, 0x33,
                                                   0x22, 0xFF, 0xEE, 0xCC};

// Each picture is 16 strings of 16 characters, which the compiler joins into the 256 that gif
// reads.
constexpr const char* kFolder =
    "................"
    "................"
    ".11111.........."
    "1222221........."
    "12222221111111.."
    "12222222222221.."
    "12222222222221.."
    "12222222222221.."
    "12222222222221.."
    "12222222222221.."
    "12222222222221.."
    "12222222222221.."
    "11111111111111.."
    "................"
    "................"
    "................";
constexpr const char* kFolderOpen =
    "................"
    "................"
    ".11111.........."
    "1222221........."
    "12222221111111.."
    "12111111111111.."
    "1213333333333331"
    "121333333333331."
    "11333333333331.."
    "1133333333331..."
    "113333333331...."
    "11333333331....."
    "1111111111......"
    "................"
    "................"
    "................";
constexpr const char* kPage =
    "................"
    "...11111111....."
    "...122222211...."
    "...1222222121..."
    "...12222221111.."
    "...12333333221.."
    "...12222222221.."
    "...12333333321.."
    "...12222222221.."
    "...12333333321.."
    "...12222222221.."
    "...12333333321.."
    "...12222222221.."
    "...11111111111.."
    "................"
    "................";
constexpr const char* kHome =
    "................"
    ".......22......."
    "......2222......"
    ".....222222....."
    "....22222222...."
    "...2222222222..."
    "..222222222222.."
    "...1333333331..."
    "...1333333331..."
    "...1331113331..."
    "...1331113331..."
    "...1331113331..."
    "...1331113331..."
    "...1111111111..."
    "................"
    "................";

// drawTree(id, caption, menu, theme): menu items are
// [icon, title, address, target, child...]. Titles are put in as text,
// never as markup; addresses open in the frame the page's BASE names.
constexpr const char* kTreeScript = R"JS(// Tree menu of a directory-style site.
function qzOpenClass(theme, open) { return open ? theme.openIcon : theme.folderIcon; }
function qzItem(item, theme, depth) {
  var div = document.createElement('div');
  div.className = 'Item';
  var row = document.createElement('div');
  row.className = 'Row';
  row.style.paddingLeft = (depth * theme.indent) + 'px';
  var kids = item.length > 4;
  var icon = document.createElement('img');
  icon.src = kids ? theme.folderIcon : theme.pageIcon;
  icon.className = 'Icon';
  row.appendChild(icon);
  var a = document.createElement('a');
  a.textContent = item[1];
  if (item[2]) a.href = item[2];
  row.appendChild(a);
  div.appendChild(row);
  if (kids) {
    var box = document.createElement('div');
    box.className = 'Kids';
    box.style.display = 'none';
    for (var i = 4; i < item.length; i++)
      if (item[i]) box.appendChild(qzItem(item[i], theme, depth + 1));
    div.appendChild(box);
    var toggle = function () {
      var open = box.style.display == 'none';
      box.style.display = open ? 'block' : 'none';
      icon.src = qzOpenClass(theme, open);
    };
    icon.onclick = toggle;
    a.addEventListener('click', function () {
      if (box.style.display == 'none') toggle();
    });
  }
  return div;
}
function drawTree(id, caption, menu, theme) {
  var host = document.getElementById(id);
  if (!host) return;
  var head = document.createElement('div');
  head.className = 'Caption';
  head.innerHTML = caption;
  host.appendChild(head);
  for (var i = 0; i < menu.length; i++)
    if (menu[i]) host.appendChild(qzItem(menu[i], theme, 0));
}
)JS";

// The `theme` object drawTree receives. Its icon names match the GIFs siteKit makes, and indent is
// the left padding in pixels per level.
constexpr const char* kThemeScript = R"JS(// Icons and spacing of the tree menu.
var theme = {
  folderIcon: 'folder.gif',
  openIcon: 'folderopen.gif',
  pageIcon: 'page.gif',
  indent: 16
};
)JS";

// The class names Caption, Row and Icon match those the tree script assigns.
constexpr const char* kStyle =
    R"CSS(body { margin: 6px; font: 13px/1.5 sans-serif; background: #fbfbf8; }
.Caption { font-weight: bold; margin-bottom: 6px; }
.Caption img { vertical-align: middle; margin-right: 4px; }
.Row { white-space: nowrap; }
.Icon { vertical-align: middle; margin-right: 4px; cursor: pointer; }
.Row a { color: #1a3f73; text-decoration: none; cursor: pointer; }
.Row a:hover { text-decoration: underline; }
)CSS";

}  // namespace

// The fixed files every site and contents view needs, as pairs of name and bytes; the GIFs are
// built anew on each call.
std::vector<std::pair<std::string, std::string>> siteKit() {
    return {{"QZWSTree.js", kTreeScript},
            {"QZSOFT.js", kThemeScript},
            {"theme.css", kStyle},
            {"folder.gif", gif(kFolderColours, kFolder)},
            {"folderopen.gif", gif(kFolderColours, kFolderOpen)},
            {"page.gif", gif(kPageColours, kPage)},
            {"home.gif", gif(kHomeColours, kHome)}};
}

}  // namespace qz::publish

namespace qz::publish {

namespace {

// Entities are decoded one kind after another with "&amp;" last, so "&amp;lt;" comes out as the
// text "&lt;" and is not decoded twice.
std::string decodeEntities(std::string_view s) {
    std::string out(s);
    for (auto [from, to] : {std::pair{"&lt;", "<"},
                            {"&gt;", ">"},
                            {"&quot;", "\""},
                            {"&#39;", "'"},
                            {"&amp;", "&"}}) {
        std::string next;
        for (std::size_t at = 0;;) {
            const auto hit = out.find(from, at);
            if (hit == std::string::npos) {
                next.append(out, at, std::string::npos);
                break;
            }
            next.append(out, at, hit - at);
            next += to;
            at = hit + std::string_view(from).size();
        }
        out = std::move(next);
    }
    return out;
}

// Only ASCII letters change, so the copy keeps the length and byte offsets of the original and GBK
// bytes stay as they are. chmContentsItems finds tags in this copy and takes values from the
// original at the same offsets.
std::string lowerCopy(std::string_view s) {
    std::string out(s);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
}

// The value of a `<param name="N" value="V">` tag starting at `at`.
std::string paramValue(std::string_view hhc, std::string_view lower, std::size_t at,
                       std::size_t end) {
    // value=" is matched without regard to case; 7 is its length. A value whose closing quote lies
    // past the tag's '>' gives an empty string.
    const auto v = lower.find("value=\"", at);
    if (v == std::string_view::npos || v > end) return {};
    const auto close = hhc.find('"', v + 7);
    if (close == std::string_view::npos || close > end) return {};
    return decodeEntities(hhc.substr(v + 7, close - v - 7));
}

// An address inside the folder: relative, no "..", no scheme.
bool staysInside(std::string_view a) {
    // An empty address, one starting with a slash, or one with any colon (a scheme or a drive) is
    // refused.
    if (a.empty() || a.front() == '/' || a.front() == '\\' || a.find(':') != std::string_view::npos)
        return false;
    std::size_t from = 0;
    for (;;) {
        const auto slash = a.find_first_of("/\\", from);
        // Each segment between slashes is checked: "a/../b" is refused, while "a..b/c" passes.
        if (a.substr(from, slash == std::string_view::npos ? slash : slash - from) == "..")
            return false;
        if (slash == std::string_view::npos) return true;
        from = slash + 1;
    }
}

}  // namespace

// Scans every tag in order, tracking nesting by ul and /ul tags. Each sitemap object becomes one
// item at its nesting depth less one, so objects inside the first list are at level 0.
std::vector<MenuItem> chmContentsItems(std::string_view hhc) {
    std::vector<MenuItem> items;
    const std::string lower = lowerCopy(hhc);
    int depth = 0;
    MenuItem current;
    bool inObject = false;
    for (std::size_t at = lower.find('<'); at != std::string::npos; at = lower.find('<', at + 1)) {
        const auto end = lower.find('>', at);
        if (end == std::string::npos) break;
        const std::string_view tag = std::string_view(lower).substr(at, end - at + 1);
        if (tag.starts_with("<ul")) {
            ++depth;
        } else if (tag.starts_with("</ul")) {
            // An extra closing /ul tag never takes the depth below 0.
            depth = std::max(0, depth - 1);
        } else if (tag.starts_with("<object") && tag.find("text/sitemap") != std::string::npos) {
            inObject = true;
            current = MenuItem{std::max(0, depth - 1), {}, {}};
        } else if (inObject && tag.starts_with("<param")) {
            // The first Name param is kept; for Local the last one wins.
            if (tag.find("name=\"name\"") != std::string::npos && current.title.empty())
                current.title = paramValue(hhc, lower, at, end);
            else if (tag.find("name=\"local\"") != std::string::npos)
                current.address = paramValue(hhc, lower, at, end);
        } else if (inObject && tag.starts_with("</object")) {
            inObject = false;
            // An item is added at the closing object tag, even when it got no title or address.
            items.push_back(current);
        }
    }
    return items;
}

Result<std::filesystem::path> writeChmContentsView(const std::filesystem::path& folder,
                                                   const std::filesystem::path& startPage,
                                                   std::string_view title) {
    namespace fs = std::filesystem;
    std::error_code ec;
    fs::path contents = folder / "hhc.hhc";
    // hhc.hhc is used when present. Otherwise the first .hhc file in the directory listing is
    // used, and the filesystem decides that order.
    if (!fs::is_regular_file(contents, ec)) {
        contents.clear();
        for (const auto& e : fs::directory_iterator(folder, ec))
            if (e.is_regular_file() && lowerCopy(e.path().extension().string()) == ".hhc") {
                contents = e.path();
                break;
            }
    }
    // No contents file is an error coded None that carries a message.
    if (contents.empty()) return makeError(ErrorCode::None, "no contents file");
    std::ifstream in(contents, std::ios::binary);
    // A file that cannot be opened reads as empty and gives a menu with no items.
    std::string hhc((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::vector<MenuItem> items;
    for (auto item : chmContentsItems(hhc)) {
        item.title = cleanTitle(item.title);
        // The view lives one folder below, so addresses that are kept get "../". An address that
        // leaves the folder becomes empty, and the tree script then gives that item no link.
        item.address = staysInside(item.address) ? "../" + item.address : std::string();
        for (char& c : item.address)
            if (c == '\\') c = '/';
        items.push_back(std::move(item));
    }
    const fs::path view = folder / "_qzview";
    // The result is not checked here; if the folder is missing, the writes below fail and report
    // it.
    fs::create_directories(view, ec);
    auto write = [&](const fs::path& p, std::string_view bytes) {
        std::ofstream out(p, std::ios::binary | std::ios::trunc);
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        return static_cast<bool>(out);
    };
    // The start page is made relative to `folder` and given "../" for the same reason as the menu
    // addresses.
    const std::string start = "../" + startPage.lexically_relative(folder).generic_string();
    bool ok = write(view / "index.htm", siteFrontPage(title, start)) &&
              write(view / "menu.htm", siteMenuPage(title, menuData(items)));
    // ok short-circuits: after the first failed write no further files are written, and the error
    // names the view folder.
    for (const auto& [name, bytes] : siteKit()) ok = ok && write(view / name, bytes);
    if (!ok) return makeError(ErrorCode::Write, "写入失败: " + view.string());
    return view / "index.htm";
}

}  // namespace qz::publish
