/*
 * Rebuilds paragraphs from GBK text in one left-to-right pass. next() cuts the input into one- or
 * two-byte tokens. A first loop copies the head up to its first kept line break. A second loop
 * runs a small state machine over the rest, which decides for each blank and line break whether it
 * stays.
 */
#include "pages/text_tidy.h"

namespace qz::pages {

namespace {

constexpr std::string_view kFullBlank = "\xA1\xA1";  // "　"
// "。", "？", "；", "：" and the half-width "!".
constexpr std::string_view kStop = "\xA1\xA3";
constexpr std::string_view kQuestion = "\xA3\xBF";
constexpr std::string_view kSemicolon = "\xA3\xBB";
constexpr std::string_view kColon = "\xA3\xBA";

struct Token {
    std::string_view text;
    bool doubleByte() const { return static_cast<unsigned char>(text[0]) >= 0x80; }
    bool lineBreak() const { return text[0] == '\r'; }
    bool blank() const { return text == " " || text == kFullBlank; }
    bool sentenceMark() const {
        return text == kStop || text == kQuestion || text == "!" || text == kSemicolon ||
               text == kColon;
    }
    // A double-byte character that does not end a clause.
    bool plainDoubleByte() const {
        return doubleByte() && text != kStop && text != kQuestion && text != kSemicolon &&
               text != kColon;
    }
};

// One character; two bytes for a double-byte character or CR (CR LF).
Token next(std::string_view s, std::size_t& at) {
    const auto c = static_cast<unsigned char>(s[at]);
    // A lead byte at the very end stays a one-byte token, so reading never goes past the input;
    // the CR of CR LF is taken together with whatever byte follows it.
    const std::size_t n = (c >= 0x80 || c == '\r') && at + 1 < s.size() ? 2 : 1;
    Token t{s.substr(at, n)};
    at += n;
    return t;
}

}  // namespace

std::string tidyText(std::string_view s) {
    std::string out;
    std::size_t at = 0;
    // The head: up to and including the first kept line break.
    bool seenDoubleByte = false;
    Token previous{};
    while (at < s.size()) {
        const Token t = next(s, at);
        // Until double-byte text appears, blanks and breaks are dropped, so the break that ends
        // the head always comes after double-byte text.
        if (!seenDoubleByte) {
            if (t.lineBreak() || t.blank()) continue;
        } else if (t.blank() && (previous.blank() || previous.plainDoubleByte())) {
            continue;
        }
        out += t.text;
        previous = t;
        if (t.doubleByte()) seenDoubleByte = true;
        if (t.lineBreak()) break;
    }
    // The body.
    int state = 5;
    while (at < s.size()) {
        const Token t = next(s, at);
        const bool drop =
            (t.blank() && state != 0) || (t.lineBreak() && (state == 2 || state == 5));
        if (!drop) {
            out += t.text;
            if (!t.lineBreak()) state = 0;
        }
        if (t.doubleByte() || t.text == ",") state = 2;
        // A full-width blank is double-byte and has already set state 2 above, so only a
        // half-width blank finds state 4 and puts the dropped break back.
        if (t.blank()) {
            if (state == 4) out += "\r\n";
            state = 2;
        }
        if (t.lineBreak()) {
            if (state == 1 || state == 4)
                state = 5;
            else if (state == 0)
                state = 1;
            else if (state == 2)
                state = 4;
        }
        if (t.sentenceMark()) state = 0;
    }
    return out;
}

}  // namespace qz::pages
