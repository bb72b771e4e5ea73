/*
 * Edits page text as raw bytes, with GBK-encoded markers. pourIntoTemplate finds the template's
 * slot and builds the body, either from rich-text lines wrapped in the paragraph tag found before
 * the slot or from the page's own body. It then replaces the title marker outside the slot.
 * dressForReading chains the template, the transition and the scroll script, each step working on
 * the result of the one before. The frame functions, withMediaFolder and pdfWatermark are separate
 * substitutions and choices.
 */
#include "pages/page_template.h"

#include <algorithm>

#include "pages/html_text.h"
#include "text/gbk_bytes.h"
#include "text/gbk_codec.h"

namespace qz::pages {

namespace {

std::string gbk(std::string_view utf8) {
    return text::utf8ToGbk(utf8).text;
}

}  // namespace

// The first marker found wins, the GBK one before the ASCII one. The slot's size is the marker's
// byte length, so the whole marker is replaced.
std::optional<TemplateSlot> findTemplateSlot(std::string_view templ) {
    for (const std::string& marker : {gbk("网页模板正文内容"), std::string("qzebookhtm")}) {
        const auto at = templ.find(marker);
        if (at != std::string_view::npos) return TemplateSlot{at, marker.size()};
    }
    return std::nullopt;
}

std::string paragraphTag(std::string_view beforeSlot) {
    // "<" never appears as a GBK trail byte, so the lowered copy finds
    // only real tags.
    const std::string lower = text::lowerAscii(beforeSlot);
    // Lowering keeps the length, so positions found here index `beforeSlot` and the tag is
    // returned in its own case.
    const auto p = lower.rfind("<p");
    const auto td = lower.rfind("<td");
    // For example, "<td><p class=x>" before the slot gives "<p class=x>", while "<p>…<td>" or no
    // "<p" at all gives "<p>".
    if (p == std::string::npos || (td != std::string::npos && p < td)) return "<p>";
    const auto end = beforeSlot.find('>', p);
    if (end == std::string_view::npos) return "<p>";
    return std::string(beforeSlot.substr(p, end - p + 1));
}

std::optional<std::string> pourIntoTemplate(std::string_view templ, std::string_view name,
                                            std::optional<std::string_view> text,
                                            std::string_view page) {
    const auto slot = findTemplateSlot(templ);
    if (!slot) return std::nullopt;
    std::string body;
    if (text) {
        const std::string tag = paragraphTag(templ.substr(0, slot->at));
        body = tag + std::string(*text) + "</p>";
        // Each CRLF closes one paragraph and opens the next with the same tag: text "a\r\nb" with
        // "<p>" gives "<p>a</p><p>b</p>".
        body = text::replaceAll(body, "\r\n", "</p>" + tag);
    } else {
        const std::string lower = text::lowerAscii(page);
        const auto open = lower.find("<body");
        const auto close = lower.rfind("</body");
        if (open == std::string::npos || close == std::string::npos) return std::nullopt;
        // The body runs from the '>' of the first "<body" to the last "</body": "<body
        // x>hi</body>" gives "hi".
        const auto start = lower.find('>', open);
        if (start == std::string::npos || start + 1 > close) return std::nullopt;
        body = std::string(page.substr(start + 1, close - start - 1));
    }
    // The title goes into the template's own text only: a Page (or a
    // name) that mentions the marker or the slot is left as it is.
    const std::string titleMark = gbk("[文档标题]");
    std::string before(templ.substr(0, slot->at));
    std::string after(templ.substr(slot->at + slot->size));
    before = text::replaceAll(before, titleMark, name);
    after = text::replaceAll(after, titleMark, name);
    return before + body + after;
}

std::string templateFrameFile(std::string_view templ) {
    const std::string lower = text::lowerAscii(templ);
    if (lower.find("</frameset>") == std::string::npos) return {};
    std::size_t at = std::string::npos;
    for (const char* named : {"<frame name=\"main\"", "<frame name=main"})
        at = std::min(at, lower.find(named));
    if (at == std::string::npos) return {};
    const std::size_t end = lower.find('>', at);
    const std::size_t src = lower.find("src=", at);
    // A "src=" found after the tag's '>' belongs to another tag and is ignored.
    if (src == std::string::npos || src > end) return {};
    // With no '>', the length is npos and the value runs to the end of the template.
    std::string_view value = templ.substr(src + 4, end == std::string::npos ? end : end - src - 4);
    if (!value.empty() && (value.front() == '"' || value.front() == '\'')) {
        const char quote = value.front();
        value.remove_prefix(1);
        value = value.substr(0, value.find(quote));
    } else {
        // An unquoted value stops at the first blank, tab or line break.
        value = value.substr(0, value.find_first_of(" \t\r\n"));
    }
    return std::string(value);
}

std::string frameTemplate(std::string_view templ, std::string_view frameFile,
                          std::string_view pageFile) {
    // Every occurrence of the frame file is replaced, not only the one in the frame tag.
    return text::replaceAll(templ, frameFile, pageFile);
}

std::string withTransition(std::string_view page, int number, bool webPage) {
    const std::string n = std::to_string(number);
    std::string out(page);
    // The META tags are appended after the whole page text, not placed inside its head.
    out += "<META http-equiv=\"Page-Enter\" content=revealTrans(Duration=\"3\",Transition=\"" + n +
           "\")>";
    if (webPage)
        out += "\r<META http-equiv=\"Page-Exit\" content=revealTrans(Duration=\"3\",Transition=\"" +
               n + "\")>";
    return out;
}

std::optional<std::string> dressForReading(std::string_view page, bool webPage,
                                           const std::string* templ, std::string_view name,
                                           const PageLook& look) {
    if (!look.readingMode) return std::nullopt;
    std::optional<std::string> out;
    // A template with no slot, or a page with no body, leaves `out` empty, so the later steps
    // start from `page`.
    if (templ) out = pourIntoTemplate(*templ, name, std::nullopt, page);
    if (transitionWanted(look.effectSwitch, webPage))
        out = withTransition(out ? *out : page, look.effectNumber, webPage);
    if (look.autoScroll)
        out = (out ? *out : std::string(page)) + autoScrollScript(look.scrollInterval);
    // This stays nullopt only when no step applied.
    return out;
}

std::optional<std::string> withMediaFolder(std::string_view page, std::string_view folder) {
    constexpr std::string_view kMark = "qzwsexepath+";
    // With no marker, nullopt tells the caller to keep the page as it is.
    if (page.find(kMark) == std::string_view::npos) return std::nullopt;
    return text::replaceAll(page, kMark, folder);
}

std::string pdfWatermark(const PageLook& look, std::uint8_t directoryFlag) {
    if (!look.readingMode) return {};
    // When the Book sets no text, the fixed text goes on every Directory regardless of its flag.
    if (look.bookWatermark.empty()) return look.fixedWatermark;
    return directoryFlag == 1 ? look.bookWatermark : std::string();
}

}  // namespace qz::pages
