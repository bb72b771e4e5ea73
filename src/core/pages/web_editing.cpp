/*
 * Builds and rewrites the HTML of web Pages with plain string work. The size mapping, the media
 * kind and the media markup are pure functions; mediaHtml calls cssLength for its style and
 * mediaKindOf to choose the element. The underline rule, the replace and the delete search a copy
 * folded by lower(). That copy changes only ASCII letters, byte for byte, so positions found in it
 * index the original unchanged.
 */
#include "pages/web_editing.h"

#include <algorithm>
#include <array>
#include <cctype>

#include "pages/page_wrappers.h"

namespace qz::pages {

namespace {

std::string lower(std::string_view s) {
    std::string out(s);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
}

// A size or margin as typed: digits, optionally "%" or "px"; else `fallback`.
std::string cssLength(std::string_view typed, std::string_view fallback) {
    // Only blanks are trimmed, and a minus sign or a decimal point is not a digit, so "-5" or
    // "1.5" falls back. E.g. " 50% " gives "50%", "12PX" gives "12px", and "abc" with fallback 310
    // gives "310px". A lone "px" is too short to lose its unit, so it falls back too.
    std::string_view t = typed;
    while (!t.empty() && t.front() == ' ') t.remove_prefix(1);
    while (!t.empty() && t.back() == ' ') t.remove_suffix(1);
    if (t.empty()) return "0";  // an empty field counts as 0
    std::string_view unit = "px";
    if (t.back() == '%') {
        unit = "%";
        t.remove_suffix(1);
    } else if (t.size() > 2 && lower(t.substr(t.size() - 2)) == "px") {
        t.remove_suffix(2);
    }
    if (t.empty() || !std::all_of(t.begin(), t.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return std::string(fallback) + "px";
    return std::string(t) + std::string(unit);
}

}  // namespace

// Upper bounds checked in order, first match wins: 12 points passes 9 and 11 and stops at 13,
// giving 3. Anything over 35 gives 7.
int htmlFontSize(int points) {
    if (points <= 9) return 1;
    if (points <= 11) return 2;
    if (points <= 13) return 3;
    if (points <= 17) return 4;
    if (points <= 23) return 5;
    if (points <= 35) return 6;
    return 7;
}

MediaKind mediaKindOf(std::string_view path) {
    // A web address's query and fragment are not part of its name.
    if (const auto cut = path.find_first_of("?#");
        cut != std::string_view::npos && path.find("://") != std::string_view::npos)
        path = path.substr(0, cut);
    // Folders are cut off first, so a dot in a folder name does not count. A name such as ".mp3"
    // still has the extension mp3.
    const auto slash = path.find_last_of("/\\");
    const std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
    const auto dot = name.rfind('.');
    if (dot == std::string_view::npos) return MediaKind::Other;
    const std::string ext = lower(name.substr(dot + 1));
    static constexpr std::array<std::string_view, 10> audio = {"mp3", "wav", "wma",  "mid", "midi",
                                                               "ogg", "oga", "flac", "m4a", "aac"};
    static constexpr std::array<std::string_view, 12> video = {
        "mp4", "m4v", "webm", "ogv", "avi", "wmv", "mpg", "mpeg", "asf", "mkv", "mov", "3gp"};
    if (std::find(audio.begin(), audio.end(), ext) != audio.end()) return MediaKind::Audio;
    if (std::find(video.begin(), video.end(), ext) != video.end()) return MediaKind::Video;
    static constexpr std::array<std::string_view, 8> picture = {"png", "jpg",  "jpeg", "gif",
                                                                "bmp", "webp", "svg",  "ico"};
    if (std::find(picture.begin(), picture.end(), ext) != picture.end()) return MediaKind::Picture;
    return MediaKind::Other;
}

std::string mediaHtml(const MediaInsert& m) {
    const std::string src = escapeHtml(m.path);
    const std::string style =
        "position:relative;left:" + cssLength(m.left, "0") + ";top:" + cssLength(m.top, "0") +
        ";width:" + cssLength(m.width, "310") + ";height:" + cssLength(m.height, "250");
    // Audio and video get the full style with width and height; an unlisted kind leaves the switch
    // and becomes the link below.
    switch (mediaKindOf(m.path)) {
        case MediaKind::Audio:
            return "<p><audio controls preload=\"metadata\" style=\"" + style + "\" src=\"" + src +
                   "\"></audio></p>\n";
        case MediaKind::Video:
            return "<p><video controls preload=\"metadata\" style=\"" + style + "\" src=\"" + src +
                   "\"></video></p>\n";
        case MediaKind::Picture:
            // A picture keeps its own size.
            return "<img style=\"position:relative;left:" + cssLength(m.left, "0") +
                   ";top:" + cssLength(m.top, "0") + "\" src=\"" + src + "\">\n";
        case MediaKind::Other:
            break;
    }
    return "<p><a href=\"" + src + "\">" + escapeHtml(m.path) + "</a></p>\n";
}

std::string withoutLinkUnderlines(std::string_view html) {
    const std::string low = lower(html);
    // A page whose folded text already holds the rule, or that has no "<body", comes back as
    // given, so the rule is never inserted twice.
    const auto body = low.find("<body");
    if (body == std::string::npos || low.find(lower(kNoLinkUnderline)) != std::string::npos)
        return std::string(html);
    std::string out(html.substr(0, body));
    // A CR LF is added only when the text before the body does not already end a line:
    // "<html><BODY>" becomes "<html>", CR LF, the rule, CR LF, "<BODY>".
    if (!out.empty() && out.back() != '\n') out += "\r\n";
    out += kNoLinkUnderline;
    out += "\r\n";
    out += html.substr(body);
    return out;
}

std::size_t replaceInPage(std::string& page, std::string_view find, std::string_view replacement) {
    if (find.empty()) return 0;
    std::size_t at = page.find(find);
    // With no match nothing is copied and the page stays as it is.
    if (at == std::string::npos) return 0;
    std::string out;
    out.reserve(page.size());
    std::size_t from = 0, count = 0;
    // The search resumes after each match, so matches never overlap: "aa" in "aaa" is replaced
    // once.
    for (; at != std::string::npos; at = page.find(find, from)) {
        out.append(page, from, at - from);
        out += replacement;
        from = at + find.size();
        ++count;
    }
    out.append(page, from);
    page = std::move(out);
    return count;
}

std::size_t deleteBlocks(std::string& page, std::string_view start, std::string_view end,
                         std::string_view contains, std::string_view notContains) {
    if (start.empty() || end.empty()) return 0;
    const std::string low = lower(page), s = lower(start), e = lower(end);
    const std::string with = lower(contains), without = lower(notContains);
    std::string out;
    std::size_t from = 0, removed = 0;
    for (;;) {
        const auto a = low.find(s, from);
        if (a == std::string::npos) break;
        // The end marker is searched only after the start marker. A start with no end after it
        // stops the loop, and the rest is copied unchanged.
        const auto b = low.find(e, a + s.size());
        if (b == std::string::npos) break;
        // The filters test only the folded text between the markers, not the markers themselves.
        const std::string block = low.substr(a + s.size(), b - a - s.size());
        const bool remove = (with.empty() || block.find(with) != std::string::npos) &&
                            (without.empty() || block.find(without) == std::string::npos);
        out.append(page, from, a - from);
        if (remove) {
            ++removed;
        } else {
            // A kept block is written back with the folded markers and its original inner text.
            out += s;
            out.append(page, a + s.size(), b - a - s.size());
            out += e;
        }
        from = b + e.size();
    }
    // Returning before the copy means the folded markers of kept blocks never reach the page when
    // nothing was removed.
    if (removed == 0) return 0;
    out.append(page, from);
    page = std::move(out);
    return removed;
}

}  // namespace qz::pages
