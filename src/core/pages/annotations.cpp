/*
 * Edits and reads the annotation box. addAnnotation appends an entry, first cutting out an old
 * entry of that name when replacing, and findAnnotation returns one entry's body. Both find
 * entries through entryStart and entryEnd, which compare whole lines without their trailing CR.
 * annotationPanelPlace places the panel from the pointer and window geometry.
 */
#include "pages/annotations.h"

namespace qz::pages {

namespace {

constexpr std::string_view kEnd = "....";

// Adds a CR only before a bare LF, so "a\nb\r\nc" becomes "a\r\nb\r\nc" and existing CR LF pairs
// are not doubled.
std::string withCrLf(std::string_view s) {
    std::string out;
    for (std::size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '\n' && (i == 0 || s[i - 1] != '\r')) out += '\r';
        out += s[i];
    }
    return out;
}

// Where the entry's ".." line starts, or npos: a whole line "..name".
std::size_t entryStart(std::string_view box, std::string_view name) {
    const std::string head = ".." + std::string(name);
    // Only a whole line equal to "..name" matches, so "..nameX" is passed over; the first matching
    // line wins.
    for (std::size_t at = 0; at < box.size();) {
        std::size_t end = box.find('\n', at);
        if (end == std::string_view::npos) end = box.size();
        std::string_view line = box.substr(at, end - at);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        if (line == head) return at;
        at = end + 1;
    }
    return std::string_view::npos;
}

// Past the "...." line that ends the entry starting at `start`.
std::size_t entryEnd(std::string_view box, std::size_t start) {
    // Starts at the LF that ends the head line, so the head is never taken for the end; with no
    // "...." line the entry runs to the end of the box.
    for (std::size_t at = box.find('\n', start); at != std::string_view::npos;) {
        const std::size_t lineStart = at + 1;
        std::size_t end = box.find('\n', lineStart);
        std::string_view line =
            box.substr(lineStart, (end == std::string_view::npos ? box.size() : end) - lineStart);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        if (line == kEnd) return end == std::string_view::npos ? box.size() : end + 1;
        at = end;
    }
    return box.size();
}

}  // namespace

std::string addAnnotation(std::string_view box, std::string_view name, std::string_view content,
                          bool replace) {
    std::string out(box);
    if (replace) {
        if (const std::size_t start = entryStart(out, name); start != std::string::npos)
            out.erase(start, entryEnd(out, start) - start);
    }
    // Keeps the new head on its own line when the box lacks a final line break.
    if (!out.empty() && out.back() != '\n') out += "\r\n";
    out +=
        ".." + std::string(name) + "\r\n" + withCrLf(content) + "\r\n" + std::string(kEnd) + "\r\n";
    return out;
}

std::optional<std::string> findAnnotation(std::string_view box, std::string_view name) {
    const std::size_t start = entryStart(box, name);
    if (start == std::string_view::npos) return std::nullopt;
    const std::size_t from = box.find('\n', start);
    if (from == std::string_view::npos) return std::string();
    std::size_t end = entryEnd(box, start);
    // Back over the "...." line itself.
    std::string_view body = box.substr(from + 1, end - from - 1);
    // Drops the "...." line, then trailing CR and LF, which also strips any line breaks that ended
    // the stored content.
    const std::size_t last = body.rfind(kEnd);
    if (last != std::string_view::npos) body = body.substr(0, last);
    while (!body.empty() && (body.back() == '\n' || body.back() == '\r')) body.remove_suffix(1);
    return std::string(body);
}

PanelPlace annotationPanelPlace(const PanelSetting& s) {
    PanelPlace p;
    p.top = 2 * s.pointerY < s.screenHeight ? s.pointerY - s.windowTop - 35
                                            : s.pointerY - s.windowTop - s.panelHeight - 55;
    const int right = s.windowLeft + s.windowWidth;
    // With pointerX 500, windowLeft 100, windowWidth 800 and panelWidth 300, right is 900 and
    // 2*900 - 1000 = 800 ≥ 300, so left = 500 - 100 - 150 - 5 = 245, centred on the pointer.
    if (2 * s.pointerX < s.panelWidth)
        p.left = 10;
    else if (2 * right - 2 * s.pointerX >= s.panelWidth)
        p.left = s.pointerX - s.windowLeft - s.panelWidth / 2 - 5;
    else
        p.left = s.windowWidth - s.panelWidth - 20;
    return p;
}

}  // namespace qz::pages
