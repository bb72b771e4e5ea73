/*
 * Builds and edits the HTML and file names used when Pages are published. Text handled here is
 * GBK: each scan walks whole characters through forEachChar, so a two-byte character whose second
 * byte falls in the ASCII range is never taken for '\\', '|' or '<'. finishPage is the pipeline:
 * it pours the page into a template, then adds transitions, a scroll script, picture fixes,
 * rewritten links, snippets, the title and the background, in that order. Every inserter lowers a
 * copy of the page to find tags case-insensitively, and searches again after each insert because
 * inserts move the offsets.
 */
#include "publish/page_finish.h"

#include "pages/page_wrappers.h"

#include <cctype>
#include <cstdio>

#include "pages/html_text.h"
#include "pages/page_template.h"
#include "text/gbk_bytes.h"
#include "text/gbk_codec.h"

namespace qz::publish {

namespace {

// Only the converted text is kept from utf8ToGbk's result.
std::string gbk(std::string_view utf8) {
    return text::utf8ToGbk(utf8).text;
}

// Calls `each(pos, len)` for every character of GBK text.
template <typename F>
void forEachChar(std::string_view s, F each) {
    for (std::size_t i = 0; i < s.size();) {
        // A length of zero still advances one byte, so the loop always ends. A length running past
        // the end is clipped in the call to `each`.
        const std::size_t n = std::max<std::size_t>(1, text::charLength(s, i));
        each(i, std::min(n, s.size() - i));
        i += n;
    }
}

std::size_t findTag(const std::string& lower, std::string_view tag, std::size_t from = 0) {
    return lower.find(tag, from);
}

}  // namespace

// Drops CR/LF and every "-->" (so the title cannot close an HTML comment), then each single-byte
// character of '"/\*:?<>|. A two-byte GBK character is kept whole even when its second byte equals
// one of these.
std::string cleanTitle(std::string_view title) {
    std::string in;
    in.reserve(title.size());
    for (char c : title)
        if (c != '\r' && c != '\n') in += c;
    in = std::string(text::dropTrailingHalf(in));
    in = text::replaceAll(in, "-->", "");
    std::string out;
    forEachChar(in, [&](std::size_t at, std::size_t n) {
        if (n == 1) {
            constexpr std::string_view kDropped = "'\"/\\*:?<>|";
            if (kDropped.find(in[at]) != std::string_view::npos) return;
        }
        out.append(in, at, n);
    });
    return out;
}

// Control characters, DEL, '/', '\\', '%' and '#' are dropped. A character that would push the
// result past `maxBytes` is skipped whole, so no GBK character is split. Leading dots are then
// stripped, along with trailing dots and spaces, so "..a. " gives "a". A result that is blank
// after trimming, such as "...", gives `fallback`.
std::string safeName(std::string_view cleaned, std::string_view fallback, std::size_t maxBytes) {
    std::string out;
    forEachChar(cleaned, [&](std::size_t at, std::size_t n) {
        const unsigned char c = static_cast<unsigned char>(cleaned[at]);
        if (n == 1 && (c < 0x20 || c == 0x7F || c == '/' || c == '\\' || c == '%' || c == '#'))
            return;
        if (out.size() + n > maxBytes) return;
        out.append(cleaned, at, n);
    });
    // No hidden files, nothing that names this folder or the one above.
    while (!out.empty() && out.front() == '.') out.erase(0, 1);
    while (!out.empty() && (out.back() == '.' || out.back() == ' ')) out.pop_back();
    if (text::trim(out).empty()) return std::string(fallback);
    return out;
}

bool isDirectoryId(std::string_view id) {
    // Accepts exactly a braced 8-4-4-4-12 form: 38 characters, dashes at positions 9, 14, 19 and
    // 24, and hex digits everywhere else inside the braces.
    if (id.size() != 38 || id.front() != '{' || id.back() != '}') return false;
    for (std::size_t i = 1; i < 37; ++i) {
        const bool dash = i == 9 || i == 14 || i == 19 || i == 24;
        if (dash ? id[i] != '-' : !std::isxdigit(static_cast<unsigned char>(id[i]))) return false;
    }
    return true;
}

std::string htmlEscape(std::string_view s) {
    return pages::escapeHtml(s);
}

// Quotes, backslash, '<', '>', '&', control bytes and DEL become \xNN, so '"' becomes "\x22". That
// keeps the text inside a JavaScript string literal and stops it from closing a script tag.
// Multibyte GBK characters pass whole.
std::string jsEscape(std::string_view s) {
    std::string out;
    out.reserve(s.size());
    forEachChar(s, [&](std::size_t at, std::size_t n) {
        const unsigned char c = static_cast<unsigned char>(s[at]);
        if (n == 1 && (c < 0x20 || c == '\'' || c == '"' || c == '\\' || c == '<' || c == '>' ||
                       c == '&' || c == 0x7F)) {
            char hex[8];
            std::snprintf(hex, sizeof hex, "\\x%02X", c);
            out += hex;
            return;
        }
        out.append(s, at, n);
    });
    return out;
}

// Only the title is escaped; `body` is inserted as HTML unchanged.
std::string commonPage(std::string_view title, std::string_view body) {
    std::string out =
        "<html>\n<head>\n<meta http-equiv=\"Content-Type\" content=\"text/html; "
        "charset=gb2312\">\n<meta name=\"GENERATOR\" content=\"Microsoft FrontPage 4.0\">\n"
        "<meta name=\"ProgId\" content=\"FrontPage.Editor.Document\">\n";
    out += "<title>" + htmlEscape(title) + "</title>\r\n</head>\r\n<body>\r\n";
    out += body;
    out += "\r\n</body>\r\n</html>\r\n";
    return out;
}

// Maps point sizes to HTML font sizes 1 to 7: 12 gives 3, 16 gives 5 and 30 gives 7. Sizes not
// listed, such as 11 or 40, fall to 3.
int htmlFontSize(int points) {
    if (points == 8) return 1;
    if (points == 9 || points == 10) return 2;
    if (points == 13 || points == 14) return 4;
    if (points >= 15 && points <= 18) return 5;
    if (points >= 19 && points <= 24) return 6;
    if (points >= 25 && points <= 36) return 7;
    return 3;
}

// Each line of `plain` becomes its own paragraph with the same opening tag; a line spacing of 0 or
// less gives 150%.
std::string textPageBody(std::string_view plain, const TextLook& look) {
    std::string tag =
        look.lineSpacingPercent > 0
            ? "<p style=\"line-height: " + std::to_string(look.lineSpacingPercent) + "%;"
            : std::string("<p style=\"line-height: 150%;");
    tag += "margin-top: " + look.before + "; margin-bottom: " + look.after +
           "; text-indent: " + look.indent + "; \">";
    std::string close = "</p>";
    // A font tag is added only for sizes above 5 that have a font name.
    if (look.fontSize > 5 && !look.fontName.empty()) {
        char colour[8];
        const std::uint32_t c = look.colour;
        // The low byte of `colour` is written first, so 0x0000FF gives "FF0000".
        std::snprintf(colour, sizeof colour, "%02X%02X%02X", c & 0xFF, (c >> 8) & 0xFF,
                      (c >> 16) & 0xFF);
        tag += "<font size=\"" + std::to_string(htmlFontSize(look.fontSize)) + "\" color=\"#" +
               colour + "\" face=\"" + htmlEscape(look.fontName) + "\">";
        close = "</font></p>";
    }
    std::string out = tag;
    std::size_t lineStart = out.size();
    const std::string ideographicSpace = gbk("\u3000");
    auto endParagraph = [&] {
        // An empty paragraph gets an ideographic space, so the blank line is not collapsed.
        if (out.size() == lineStart) out += ideographicSpace;
        out += close;
    };
    for (std::size_t i = 0; i < plain.size();) {
        const std::size_t n = std::max<std::size_t>(1, text::charLength(plain, i));
        const char c = plain[i];
        if (n == 1 && (c == '\r' || c == '\n')) {
            // CRLF counts as one line break; a lone CR or LF also ends a line.
            if (c == '\r' && i + 1 < plain.size() && plain[i + 1] == '\n') ++i;
            endParagraph();
            out += "\r\n" + tag;
            lineStart = out.size();
            ++i;
            continue;
        }
        if (n == 1 && (c == '&' || c == '<' || c == '>' || c == '"'))
            out += htmlEscape(std::string_view(&plain[i], 1));
        else
            out.append(plain, i, std::min(n, plain.size() - i));
        i += n;
    }
    endParagraph();
    return out;
}

std::string pourTemplate(std::string_view page, std::string_view templ, std::string_view title) {
    // If pouring fails, the page is kept as it was, untemplated.
    auto poured = pages::pourIntoTemplate(templ, htmlEscape(title), std::nullopt, page);
    return poured ? *poured : std::string(page);
}

namespace {

// Puts `what` right before the first `closingTag` (case-insensitive), or
// at the end when the page has none.
std::string insertBefore(std::string page, std::string_view closingTag, std::string_view what) {
    const std::string lower = text::lowerAscii(page);
    const auto at = findTag(lower, closingTag);
    // A page without the tag gets `what` appended at its end.
    if (at == std::string::npos) return page + std::string(what);
    page.insert(at, what);
    return page;
}

// Puts `what` before </head>; without a head, after <html ...>; else in front.
std::string insertInHead(std::string page, std::string_view what) {
    const std::string lower = text::lowerAscii(page);
    if (auto at = findTag(lower, "</head"); at != std::string::npos) {
        page.insert(at, what);
        return page;
    }
    if (auto html = findTag(lower, "<html"); html != std::string::npos) {
        if (auto end = lower.find('>', html); end != std::string::npos) {
            // The page has <html> but no </head>, so a head is made right after the <html ...>
            // tag.
            page.insert(end + 1, "<head>" + std::string(what) + "</head>");
            return page;
        }
    }
    return std::string(what) + page;
}

}  // namespace

std::string addTransitions(std::string page, int number) {
    const std::string n = std::to_string(number);
    return insertInHead(
        std::move(page),
        "<META http-equiv=\"Page-Enter\" content=\"revealTrans(Duration=3,Transition=" + n +
            ")\">\r<META http-equiv=\"Page-Exit\" content=\"revealTrans(Duration=3,Transition=" +
            n + ")\">\r\n");
}

std::string addScrollScript(std::string page, int interval) {
    // An interval outside 1 to 200 becomes 25.
    if (interval <= 0 || interval > 200) interval = 25;
    return insertBefore(std::move(page), "</body", pages::autoScrollScript(interval));
}

std::string replaceVmlPictures(std::string page) {
    // Word writes each picture twice: VML inside "<!--[if gte vml 1]>" …
    // "<![endif]-->" and a plain <img> inside "<![if !vml]>" … "<![endif]>".
    // Browsers without VML need the second: drop the first, unwrap it.
    for (;;) {
        const std::string lower = text::lowerAscii(page);
        const auto open = lower.find("<!--[if gte vml");
        if (open == std::string::npos) break;
        const auto close = lower.find("<![endif]-->", open);
        if (close == std::string::npos) break;
        // 12 is the length of "<![endif]-->", so the whole VML block, closing marker included, is
        // erased. A block without its closing marker ends the loop and stays.
        page.erase(open, close + 12 - open);
    }
    page = text::replaceAll(page, "<![if !vml]>", "");
    page = text::replaceAll(page, "<![endif]>", "");
    // A lone VML picture: its image data becomes an <img>.
    for (std::size_t from = 0;;) {
        const std::string lower = text::lowerAscii(page);
        const auto at = lower.find("<v:imagedata", from);
        if (at == std::string::npos) break;
        // 12 is the length of "<v:imagedata"; that name becomes "<img " and the tag's attributes
        // stay. The search goes on after the 5 new characters.
        page.replace(at, 12, "<img ");
        from = at + 5;
    }
    return page;
}

std::string rewriteProgramLinks(std::string page, const LinkResolver& resolve) {
    if (!resolve) return page;
    std::string out;
    std::size_t from = 0;
    bool any = false;
    const std::string lower = text::lowerAscii(page);
    for (;;) {
        std::size_t at = lower.find("http://ml-", from);
        std::size_t markLen = 10;
        const std::size_t shortAt = lower.find("http:ml-", from);
        if (shortAt != std::string::npos && (at == std::string::npos || shortAt < at)) {
            at = shortAt;
            markLen = 8;
        }
        if (at == std::string::npos) break;
        any = true;
        out.append(page, from, at - from);
        const std::size_t start = at + markLen;
        // The target runs to the next '"', else to '>', else to the page's end. That end character
        // stays in the output, so the attribute's closing quote is kept.
        std::size_t end = page.find('"', start);
        if (end == std::string::npos) end = page.find('>', start);
        if (end == std::string::npos) end = page.size();
        std::string target = page.substr(start, end - start);
        // Encoded braces are decoded so the resolver gets "{...}" as written in the Book.
        target = text::replaceAll(target, "%7b", "{");
        target = text::replaceAll(target, "%7B", "{");
        target = text::replaceAll(target, "%7d", "}");
        target = text::replaceAll(target, "%7D", "}");
        auto address = resolve(target);
        // When the resolver gives no address, the bare target, without its mark, is written
        // instead.
        out += address ? htmlEscape(*address) : htmlEscape(target);
        from = end;
    }
    if (!any) return page;
    out.append(page, from, std::string::npos);
    return out;
}

std::string insertSnippets(std::string page, std::string_view body, std::string_view end,
                           std::string_view head) {
    // `body` goes right after the opening <body ...> tag, and `end` goes before the last </body.
    // Each step lowers the page afresh, because the insert before it moved the offsets.
    if (!body.empty()) {
        const std::string lower = text::lowerAscii(page);
        if (auto open = findTag(lower, "<body"); open != std::string::npos)
            if (auto close = lower.find('>', open); close != std::string::npos)
                page.insert(close + 1, body);
    }
    if (!end.empty()) {
        const std::string lower = text::lowerAscii(page);
        if (auto at = lower.rfind("</body"); at != std::string::npos) page.insert(at, end);
    }
    if (!head.empty()) {
        const std::string lower = text::lowerAscii(page);
        // `head` goes before the first </head. A page without that tag gets no head snippet, and a
        // missing <body or </body likewise drops its snippet.
        if (auto at = findTag(lower, "</head"); at != std::string::npos) page.insert(at, head);
    }
    return page;
}

std::string setTitle(std::string page, std::string_view title) {
    const std::string escaped = htmlEscape(title);
    const std::string lower = text::lowerAscii(page);
    const auto open = findTag(lower, "<title");
    if (open != std::string::npos) {
        const auto start = lower.find('>', open);
        const auto close = findTag(lower, "</title", open);
        // Only the text between the <title> tag's '>' and its </title> is replaced; a page without
        // a usable title gets one in its head.
        if (start != std::string::npos && close != std::string::npos && start < close) {
            page.replace(start + 1, close - start - 1, escaped);
            return page;
        }
    }
    return insertInHead(std::move(page), "<title>" + escaped + "</title>\r\n");
}

std::string setBackground(std::string page, std::string_view address, bool fixed) {
    if (address.empty()) return page;
    std::string attrs = " background=\"" + htmlEscape(address) + "\"";
    if (fixed) attrs += " bgproperties=\"fixed\"";
    const std::string lower = text::lowerAscii(page);
    if (auto open = findTag(lower, "<body"); open != std::string::npos) {
        // 5 is the length of "<body", so the attributes go right after the tag name.
        page.insert(open + 5, attrs);
        return page;
    }
    if (auto head = findTag(lower, "</head>"); head != std::string::npos) {
        // 7 is the length of "</head>". A page with neither tag is returned unchanged.
        page.insert(head + 7, "<body" + attrs + ">");
        return page;
    }
    return page;
}

std::string finishPage(std::string page, const Finishing& f) {
    // The template comes first, so the steps after it work on the whole poured page.
    if (f.templ) page = pourTemplate(page, *f.templ, f.title);
    if (f.transitions) page = addTransitions(std::move(page), f.transitionNumber);
    if (f.scrollScript) page = addScrollScript(std::move(page), f.scrollInterval);
    page = replaceVmlPictures(std::move(page));
    page = rewriteProgramLinks(std::move(page), f.links);
    page = insertSnippets(std::move(page), f.snippetBody, f.snippetEnd, f.snippetHead);
    // The title is set near the end, so it overrides any title the template or the snippets
    // brought in.
    page = setTitle(std::move(page), f.title);
    page = setBackground(std::move(page), f.background, f.fixedBackground);
    return page;
}

}  // namespace qz::publish
