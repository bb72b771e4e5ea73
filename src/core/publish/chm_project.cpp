/*
 * Writes the text of a CHM project as strings, and patches a compiled archive on disk. chmProject
 * fills the project, the contents, the index and the optional front page from one ordered list of
 * entries. chmNavigationStyle supplies the window's style word, and sitemapEntry the item markup
 * shared by contents and index. repairChmListingStart works apart from these: it reads the
 * archive's headers with seek-and-read helpers and rewrites four bytes in place.
 */
#include "publish/chm_project.h"

#include <cstdio>
#include <cstring>
#include <fstream>

#include "publish/page_finish.h"
#include "text/gbk_codec.h"

namespace qz::publish {

namespace {

// Literal text in this file goes through utf8ToGbk, since the project files are written in GBK.
std::string gbk(std::string_view utf8) {
    return text::utf8ToGbk(utf8).text;
}

// Values of the project file are read up to the line's end: a line break
// in a title would start a new setting.
std::string oneLine(std::string_view s) {
    std::string out;
    for (char c : s)
        if (c != '\r' && c != '\n') out += c;
    return out;
}

// Appends one sitemap item, with name and path escaped as attribute values. nameTwice repeats the
// Name line, which the index uses.
void sitemapEntry(std::string& out, std::string_view indent, std::string_view name,
                  std::string_view local, bool nameTwice) {
    out += std::string(indent) + "<LI> <OBJECT type=\"text/sitemap\">\r\n";
    const std::string nameLine =
        std::string(indent) + "  <param name=\"Name\" value=\"" + htmlEscape(name) + "\">\r\n";
    out += nameLine;
    if (nameTwice) out += nameLine;
    out += std::string(indent) + "  <param name=\"Local\" value=\"" + htmlEscape(local) + "\">\r\n";
    out += std::string(indent) + "  </OBJECT>\r\n";
}

}  // namespace

// Each option adds its own flag to the base at most once. With the defaults (search, favourites
// and advanced search on, toolbar shown) the word is 0x40120 + 0x400 + 0x1000 + 0x20000 = 0x61520.
unsigned chmNavigationStyle(const ChmOptions& o) {
    unsigned style = 0x40120;
    if (o.search) style += 0x400;
    if (o.favourites) style += 0x1000;
    if (o.advancedSearch) style += 0x20000;
    if (o.noToolbar) style += 0x8000;
    return style;
}

ChmProjectFiles chmProject(const ChmOptions& o, std::string_view title,
                           std::string_view compiledFile, const std::vector<ChmEntry>& entries,
                           const std::vector<std::string>& files) {
    ChmProjectFiles out;
    const std::string t = oneLine(title);
    // The default topic is the front page when there is one, else the first entry's file, and
    // empty when there are no entries.
    std::string topic = o.frontPage ? std::string(kChmFrontPage)
                                    : (entries.empty() ? std::string() : entries.front().file);

    // The project.
    std::string& p = out.project;
    p += "[OPTIONS]\r\nCompatibility=1.1 or later\r\n";
    p += "Compiled file=" + oneLine(compiledFile) + "\r\n";
    p += "Contents file=hhc.hhc\r\nDefault Window=Main\r\n";
    p += "Default topic=" + topic + "\r\n";
    p += "Display compile progress=yes\r\n";
    p += o.search ? "Full-text search=Yes\r\n" : "Full-text search=No\r\n";
    // Without an index, the setting's line is left empty rather than naming a file.
    p += o.index ? "Index file=hhk.hhk\r\n" : "\r\n";
    p += gbk("Language=0x804 中文(中国)") + "\r\n";
    p += "Title=" + t + "\r\n\r\n\r\n[WINDOWS]\r\n";
    // A quote would end the window's caption early.
    std::string caption;
    for (char c : t)
        if (c != '"') caption += c;
    char style[16];
    // Written as upper-case hex after the "0x" added below; the 16 bytes hold the digits and the
    // terminator.
    std::snprintf(style, sizeof style, "%X", chmNavigationStyle(o));
    p += "Main=\"" + caption + "\",\"hhc.hhc\"," + (o.index ? "\"hhk.hhk\"" : "\"\"") + ",\"" +
         topic + "\",\"" + topic + "\",,,,,0x" + style + "," + std::to_string(o.paneWidth) +
         ",0x304E,";
    if (o.window) {
        const auto& w = *o.window;
        // The rectangle is stored as left, top, right, bottom: a window at (10, 20) of 800 by 600
        // gives [10,20,810,620]. With no window the field stays empty.
        p += "[" + std::to_string(w[0]) + "," + std::to_string(w[1]) + "," +
             std::to_string(w[0] + w[2]) + "," + std::to_string(w[1] + w[3]) + "]";
    }
    p += ",,,,0\r\n[FILES]\r\n";
    if (o.frontPage) p += std::string(kChmFrontPage) + "\r\n";
    for (const auto& f : files) p += f + "\r\n";

    // The contents: nested by level.
    std::string& c = out.contents;
    c += "<!DOCTYPE HTML PUBLIC \"-//IETF//DTD HTML//EN\">\r\n<HTML>\r\n<HEAD>\r\n"
         "<meta name=\"GENERATOR\" content=\"Microsoft HTML Help Workshop 4.1\">\r\n"
         "<!-- Sitemap 1.0 -->\r\n</HEAD><BODY>\r\n<OBJECT type=\"text/site properties\">\r\n";
    if (o.collapseUnread) c += "<param name=\"Window Styles\" value=\"0x0000425\">\r\n";
    c += "  <param name=\"ImageType\" value=\"Folder\">\r\n</OBJECT>\r\n";
    if (o.frontPage) {
        c += "<UL>\r\n";
        sitemapEntry(c, "  ", gbk("目录"), kChmFrontPage, false);
        c += "</UL>\r\n";
    }
    c += "<UL>\r\n";
    int previous = 0;
    // Each change of level opens or closes one list per step: levels 0, 2, 1 give nothing before
    // the first entry, two <UL> before the second and one </UL> before the third.
    for (const auto& e : entries) {
        for (int l = e.level; l < previous; ++l) c += "</UL>\r\n";
        for (int l = previous; l < e.level; ++l) c += "<UL>\r\n";
        sitemapEntry(c, "    ", e.name, e.file, false);
        previous = e.level;
    }
    // Every list opened is closed, so the contents parse whatever level
    // the last entry has.
    for (int l = 0; l < previous; ++l) c += "</UL>\r\n";
    c += "</UL>\r\n</BODY></HTML>\r\n";

    // The index: flat.
    std::string& k = out.index;
    k += "<HTML><HEAD></HEAD><BODY>\r\n<UL>\r\n";
    // The index ignores levels and lists the entries in the given order.
    for (const auto& e : entries) sitemapEntry(k, "    ", e.name, e.file, true);
    k += "</UL>\r\n</BODY></HTML>\r\n";

    if (o.frontPage) {
        std::string& f = out.front;
        const std::string et = htmlEscape(t);
        f += "<html>\r\n<head>\r\n<title>" + et +
             "</title>\r\n<meta http-equiv=\"Content-Type\" content=\"text/html; "
             "charset=gb2312\">\r\n</head>\r\n\r\n<body bgcolor=\"#FFFFFF\">\r\n<PRE>\r\n"
             "<h1 align=\"center\"><font face=\"Verdana, Arial, Helvetica, sans-serif\"><b>" +
             et + "</b></font></h1>\r\n<hr width=\"100%\" color=\"red\" noshade>\r\n\r\n";
        for (const auto& e : entries) {
            std::string indent;
            if (o.indentFrontPage)
                for (int l = 0; l < e.level; ++l) indent += "&nbsp;&nbsp;&nbsp;&nbsp;";
            f += "<p style=\"line-height: 150%\">" + indent + "<a href=\"" + htmlEscape(e.file) +
                 "\">" + htmlEscape(e.name) + "</a> </p>\r\n";
        }
        // </PRE> closes inside the body, where it was opened.
        f += "\r\n<hr width=\"100%\" color=\"blue\" noshade>\r\n</PRE>\r\n</body>\r\n</html>\r\n";
    }
    return out;
}

bool repairChmListingStart(const std::filesystem::path& chm) {
    std::fstream f(chm, std::ios::in | std::ios::out | std::ios::binary);
    if (!f) return false;
    // Each read seeks first, so it does not depend on where the previous one stopped. A short read
    // leaves the stream failed and gives false.
    auto readAt = [&](std::uint64_t at, void* to, std::size_t n) {
        f.seekg(static_cast<std::streamoff>(at));
        f.read(static_cast<char*>(to), static_cast<std::streamsize>(n));
        return static_cast<bool>(f);
    };
    // A little-endian 32-bit value, taken as signed so that -1 can be compared directly.
    auto le32 = [](const unsigned char* b) {
        return static_cast<std::int32_t>(b[0] | b[1] << 8 | b[2] << 16 |
                                         static_cast<std::uint32_t>(b[3]) << 24);
    };
    unsigned char itsf[0x58];
    if (!readAt(0, itsf, sizeof itsf) || std::memcmp(itsf, "ITSF", 4) != 0) return false;
    // The header's second section is the directory: ITSP, then the chunks.
    std::uint64_t dir = 0;
    // The directory's offset is an 8-byte little-endian value at 0x48, assembled from its last
    // byte down.
    for (int i = 7; i >= 0; --i) dir = dir << 8 | itsf[0x48 + i];
    unsigned char itsp[0x54];
    if (!readAt(dir, itsp, sizeof itsp) || std::memcmp(itsp, "ITSP", 4) != 0) return false;
    const auto headerLen = static_cast<std::uint32_t>(le32(itsp + 0x08));
    const auto blockLen = static_cast<std::uint32_t>(le32(itsp + 0x10));
    // head is the chunk index the header now names as the first listing chunk.
    const std::int32_t head = le32(itsp + 0x20);
    const std::int32_t blocks = le32(itsp + 0x2C);
    // A block shorter than the 20 bytes read per chunk, or a count that is not positive or exceeds
    // 1 << 20, is refused; the check also bounds the loop below.
    if (blockLen < 20 || blocks <= 0 || blocks > 1 << 20) return false;
    for (std::int32_t c = 0; c < blocks; ++c) {
        unsigned char chunk[20];
        if (!readAt(dir + headerLen + static_cast<std::uint64_t>(c) * blockLen, chunk, 20))
            return false;
        // Only a PMGL chunk whose field at byte 12 is -1, one with no predecessor, can start the
        // chain, and the first such chunk decides.
        if (std::memcmp(chunk, "PMGL", 4) != 0 || le32(chunk + 12) != -1) continue;
        // Nothing is written when the header already names this chunk.
        if (c == head) return true;
        // The chunk's index in little-endian order, written over the same field that head was read
        // from.
        const unsigned char fixed[4] = {
            static_cast<unsigned char>(c), static_cast<unsigned char>(c >> 8),
            static_cast<unsigned char>(c >> 16), static_cast<unsigned char>(c >> 24)};
        f.seekp(static_cast<std::streamoff>(dir + 0x20));
        f.write(reinterpret_cast<const char*>(fixed), 4);
        f.flush();
        return static_cast<bool>(f);
    }
    // No chunk qualified, so the file is left unchanged.
    return false;
}

}  // namespace qz::publish
