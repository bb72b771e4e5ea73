#include "pages/link_pages.h"

#include "pages/page_wrappers.h"
#include "text/gbk_codec.h"

namespace qz::pages {

namespace {

// The title is converted from UTF-8 here, so callers pass UTF-8. `pageHead` is copied as it is,
// and the builder supplies its own "</head>" after it.
std::string page(std::string_view pageHead, std::string_view title,
                 const std::vector<LinkPageLine>& lines, bool indent, bool numbered,
                 std::string_view paragraph) {
    std::string out(pageHead);
    out += "</head>\r\n<title>" + text::utf8ToGbk(title).text + "</title>\r\n<body>\r\n";
    // This starts at 0 and is incremented before use, so the first line is numbered 1.
    int number = 0;
    for (const auto& l : lines) {
        out += paragraph;
        if (indent)
            for (int k = 0; k < l.level; ++k) out += "&nbsp;&nbsp;&nbsp;&nbsp;";
        out += "<a href=\"http://ml-" + escapeHtml(l.id) + "\">";
        // The separator after the number is converted to GBK like the title.
        if (numbered) out += std::to_string(++number) + text::utf8ToGbk("、").text;
        out += escapeHtml(l.name) + "</a></p>\r\n";
    }
    out += "</body>\r\n</html>\r\n";
    return out;
}

}  // namespace

std::string contentsLinkPage(std::string_view pageHead, const std::vector<LinkPageLine>& lines,
                             bool indent, bool numbered) {
    return page(pageHead, "总目录", lines, indent, numbered, "<p  style=\"line-height: 150%\">");
}

std::string siblingsLinkPage(std::string_view pageHead, const std::vector<LinkPageLine>& lines,
                             bool numbered) {
    return page(pageHead, "目录", lines, false, numbered, "<p style=\"line-height: 150%\">");
}

}  // namespace qz::pages
