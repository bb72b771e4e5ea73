// Text of Office Open XML files (.docx, .xlsx, .pptx): they are zip files
// whose text lies in XML parts, read with libzip.
#include <zip.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "search/page_text.h"

namespace qz::search {

namespace {

// Characters of the XML entities and numeric references, as UTF-8.
void appendUtf8(std::string& out, std::uint32_t c) {
    // Code points from 0x110000 up append nothing. For example, 0x4E2D becomes E4 B8 AD.
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x110000) {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

// Runs without '&' are copied whole: setting i to amp-1 lets the loop's ++i land on the '&'.
void appendDecoded(std::string& out, std::string_view s) {
    for (std::size_t i = 0; i < s.size(); ++i) {
        if (s[i] != '&') {
            const std::size_t amp = std::min(s.find('&', i), s.size());
            out.append(s.substr(i, amp - i));
            i = amp - 1;
            continue;
        }
        const std::size_t semi = s.find(';', i);
        // A '&' with no ';' within 10 bytes is kept as a literal character.
        if (semi == std::string_view::npos || semi - i > 10) {
            out += s[i];
            continue;
        }
        const std::string_view e = s.substr(i + 1, semi - i - 1);
        if (e == "amp")
            out += '&';
        else if (e == "lt")
            out += '<';
        else if (e == "gt")
            out += '>';
        else if (e == "quot")
            out += '"';
        else if (e == "apos")
            out += '\'';
        else if (e.size() > 1 && e[0] == '#') {
            // "&#x4E2D;" is read in base 16 and "&#20013;" in base 10; both append the UTF-8 form
            // of that code point.
            const bool hex = e[1] == 'x' || e[1] == 'X';
            appendUtf8(out,
                       static_cast<std::uint32_t>(std::strtoul(
                           std::string(e.substr(hex ? 2 : 1)).c_str(), nullptr, hex ? 16 : 10)));
        } else {
            // An unknown named entity is kept as written, including its ';'.
            out.append(s.substr(i, semi - i + 1));
        }
        i = semi;
    }
}

// The text of the elements that hold text (w:t, a:t, t, v), with a line
// break after each paragraph, shared string, row or cell.
void xmlText(std::string_view xml, std::string& out) {
    // The text between tags is kept only while inside a text element. Namespace prefixes are
    // dropped, so w:t, a:t and t are handled alike. Cells end with a tab, and paragraphs, shared
    // strings and rows end with a line break.
    std::size_t i = 0;
    bool inText = false;
    while (i < xml.size()) {
        const std::size_t lt = xml.find('<', i);
        if (lt == std::string_view::npos) {
            // A part cut short keeps its text up to the cut.
            if (inText) appendDecoded(out, xml.substr(i));
            break;
        }
        if (inText) appendDecoded(out, xml.substr(i, lt - i));
        const std::size_t gt = xml.find('>', lt);
        // A '<' with no closing '>' ends the scan; text before it has already been appended.
        if (gt == std::string_view::npos) break;
        std::string_view tag = xml.substr(lt + 1, gt - lt - 1);
        const bool closing = !tag.empty() && tag[0] == '/';
        if (closing) tag.remove_prefix(1);
        const bool selfClosing = !tag.empty() && tag.back() == '/';
        std::string_view name = tag.substr(0, tag.find_first_of(" \t\r\n/"));
        if (const std::size_t colon = name.find(':'); colon != std::string_view::npos)
            name.remove_prefix(colon + 1);
        // A self-closing text element such as <t/> holds no text, so it does not switch text on.
        if (name == "t" || name == "v") inText = !closing && !selfClosing;
        if (closing && (name == "p" || name == "si" || name == "row")) out += '\n';
        if (closing && name == "c") out += '\t';
        if (!closing && (name == "tab")) out += '\t';
        if (!closing && (name == "br")) out += '\n';
        i = gt + 1;
    }
}

// Only the named .xml parts are read, so relationship files, styles and media are skipped.
bool textPart(std::string_view name) {
    auto starts = [&](std::string_view p) { return name.substr(0, p.size()) == p; };
    auto ends = [&](std::string_view e) {
        return name.size() >= e.size() && name.substr(name.size() - e.size()) == e;
    };
    if (!ends(".xml")) return false;
    return name == "word/document.xml" || starts("word/header") || starts("word/footer") ||
           name == "word/footnotes.xml" || name == "xl/sharedStrings.xml" ||
           starts("xl/worksheets/sheet") || starts("ppt/slides/slide") ||
           starts("ppt/notesSlides/notesSlide");
}

}  // namespace

std::optional<std::string> officeXmlText(std::span<const std::uint8_t> bytes, std::size_t mostXml) {
    zip_error_t error;
    zip_error_init(&error);
    // Passing 0 for freep means libzip does not free `bytes`; the caller keeps them alive for this
    // call.
    zip_source_t* src = zip_source_buffer_create(bytes.data(), bytes.size(), 0, &error);
    if (!src) return std::nullopt;
    zip_t* archive = zip_open_from_source(src, ZIP_RDONLY, &error);
    // On failure the archive has not taken the source, so it is freed here. On success zip_discard
    // releases both, without writing anything back.
    if (!archive) {
        zip_source_free(src);
        return std::nullopt;
    }
    std::unique_ptr<zip_t, decltype(&zip_discard)> z(archive, &zip_discard);
    std::vector<std::string> names;
    const zip_int64_t n = zip_get_num_entries(archive, 0);
    for (zip_int64_t i = 0; i < n; ++i)
        if (const char* name = zip_get_name(archive, static_cast<zip_uint64_t>(i), 0);
            name && textPart(name))
            names.emplace_back(name);
    // Slides and sheets in their number order (slide2 before slide10).
    std::sort(names.begin(), names.end(), [](const std::string& a, const std::string& b) {
        return a.size() != b.size() ? a.size() < b.size() : a < b;
    });
    // Read in pieces up to what the budget leaves: the sizes the archive
    // states are not trusted, and a few kilobytes may inflate to gigabytes.
    std::string out;
    // `left` counts decompressed bytes over all parts together. Each read asks for at most 64 KiB
    // and never more than what is left. A part cut short by the budget still has its text up to
    // the cut, and once the budget is spent the remaining parts are not opened.
    std::size_t left = mostXml;
    std::vector<char> piece(64u << 10);
    for (const auto& name : names) {
        if (left == 0) break;
        std::unique_ptr<zip_file_t, decltype(&zip_fclose)> f(zip_fopen(archive, name.c_str(), 0),
                                                             &zip_fclose);
        if (!f) continue;
        std::string xml;
        bool damaged = false;
        while (left > 0) {
            const zip_int64_t n = zip_fread(f.get(), piece.data(), std::min(piece.size(), left));
            if (n < 0) damaged = true;
            if (n <= 0) break;
            xml.append(piece.data(), static_cast<std::size_t>(n));
            left -= static_cast<std::size_t>(n);
        }
        // A part with a read error is skipped whole, but the bytes it delivered still count
        // against the budget.
        if (damaged) continue;
        xmlText(xml, out);
        out += '\n';
    }
    // Text, possibly empty, is returned whenever the zip opens; nullopt only when it does not.
    return out;
}

}  // namespace qz::search
