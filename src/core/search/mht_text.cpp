// Single-file web pages (.mht): a MIME message whose HTML part is the page.
#include <cctype>
#include <string>

#include "search/page_text.h"
#include "text/gbk_bytes.h"

namespace qz::search {

namespace {

// Header block and body of a MIME entity.
struct Entity {
    // Both fields are views into the string handed to split, so an Entity must not outlive it;
    // `headers` stops before the blank line and `body` starts just after it.
    std::string_view headers;
    std::string_view body;
};

// The headers end at the first blank line, in whichever line ending.
Entity split(std::string_view s) {
    // Both line endings are searched and the blank line that comes first wins; npos is the largest
    // value, so a missing one always loses. For "A: b\r\n\r\nX", crlf is 4, giving headers "A: b"
    // and body "X". With no blank line at all, everything counts as headers and the body is empty.
    const std::size_t crlf = s.find("\r\n\r\n");
    const std::size_t lf = s.find("\n\n");
    if (crlf == std::string_view::npos && lf == std::string_view::npos) return {s, {}};
    if (crlf < lf) return {s.substr(0, crlf), s.substr(crlf + 4)};
    return {s.substr(0, lf), s.substr(lf + 2)};
}

// A header's value (folded lines joined), lower-cased name matched.
std::string header(std::string_view headers, std::string_view name) {
    // The lowered copy is only searched, and its offsets are then used in `headers`, so this
    // relies on lower-casing keeping every byte where it was.
    const std::string lower = text::lowerAsciiBytes(headers);
    const std::string key = "\n" + text::lowerAsciiBytes(name) + ":";
    // The leading "\n" lets the first header match the same newline-led key. The match sits one
    // byte later in the prefixed string, so `at` is the name's own offset in `headers`. For
    // "Content-Type: text/html", at is 0 and i is 13, the blank after the colon.
    std::size_t at = ("\n" + lower).find(key);
    if (at == std::string::npos) return {};
    std::size_t i = at + key.size() - 1;  // in `headers`
    std::string value;
    // Continuation lines (folded headers) start with a blank or tab and are joined with a blank.
    // The first line that starts otherwise ends the value.
    while (i < headers.size()) {
        std::size_t nl = headers.find('\n', i);
        std::string_view line = headers.substr(i, nl == std::string_view::npos ? nl : nl - i);
        value += std::string(text::trim(line)) + " ";
        if (nl == std::string_view::npos) break;
        i = nl + 1;
        if (i >= headers.size() || (headers[i] != ' ' && headers[i] != '\t')) break;
    }
    return std::string(text::trim(value));
}

// Only `value` is lowered, so `name` must already be lower-case. A quoted value runs to the next
// quote: `boundary="----=_Part"` gives `----=_Part`. An unquoted value runs to the next ';', blank
// or tab, or to the end.
std::string parameter(const std::string& value, std::string_view name) {
    const std::string lower = text::lowerAsciiBytes(value);
    std::size_t at = lower.find(std::string(name) + "=");
    if (at == std::string::npos) return {};
    at += name.size() + 1;
    if (at < value.size() && value[at] == '"') {
        const std::size_t end = value.find('"', at + 1);
        return value.substr(at + 1, end == std::string::npos ? end : end - at - 1);
    }
    const std::size_t end = value.find_first_of("; \t", at);
    return value.substr(at, end == std::string::npos ? end : end - at);
}

// -1 marks a byte that is not a hex digit.
int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

// A '=' before a line break is a soft break and is dropped together with "\r\n" or "\n". "=41"
// becomes 'A'. A '=' followed by anything else is kept as it is.
std::string quotedPrintable(std::string_view s) {
    std::string out;
    out.reserve(s.size());
    for (std::size_t i = 0; i < s.size(); ++i) {
        if (s[i] != '=') {
            out += s[i];
        } else if (i + 1 < s.size() && (s[i + 1] == '\r' || s[i + 1] == '\n')) {
            i += (s[i + 1] == '\r' && i + 2 < s.size() && s[i + 2] == '\n') ? 2 : 1;  // soft break
        } else if (i + 2 < s.size() && hexValue(s[i + 1]) >= 0 && hexValue(s[i + 2]) >= 0) {
            out += static_cast<char>(hexValue(s[i + 1]) * 16 + hexValue(s[i + 2]));
            i += 2;
        } else {
            out += s[i];
        }
    }
    return out;
}

// Bytes outside the alphabet, such as '=' padding and line breaks, are skipped. Each 6-bit value
// is shifted in, and a byte is emitted whenever 8 bits are waiting. For "TQ==", T=19 and Q=16 give
// 12 bits, so (1232>>4)&0xFF = 77, which is 'M'; the 4 leftover bits are dropped.
std::string base64(std::string_view s) {
    auto value = [](char c) -> int {
        if (c >= 'A' && c <= 'Z') return c - 'A';
        if (c >= 'a' && c <= 'z') return c - 'a' + 26;
        if (c >= '0' && c <= '9') return c - '0' + 52;
        if (c == '+') return 62;
        if (c == '/') return 63;
        return -1;
    };
    std::string out;
    unsigned buffer = 0;
    int bits = 0;
    for (char c : s) {
        const int v = value(c);
        if (v < 0) continue;
        buffer = (buffer << 6) | static_cast<unsigned>(v);
        bits += 6;
        if (bits >= 8) {
            bits -= 8;
            out += static_cast<char>((buffer >> bits) & 0xFF);
        }
    }
    return out;
}

// With no transfer encoding named, or one such as 8bit, the body is taken as it is.
std::string decoded(const Entity& e) {
    const std::string how = text::lowerAsciiBytes(header(e.headers, "Content-Transfer-Encoding"));
    if (how.find("quoted-printable") != std::string::npos) return quotedPrintable(e.body);
    if (how.find("base64") != std::string::npos) return base64(e.body);
    return std::string(e.body);
}

}  // namespace

// A message that is not multipart is the page itself when its type is HTML or absent. Otherwise
// the first part whose Content-Type names text/html is decoded. If no part does, or no boundary is
// given, the result is nullopt.
std::optional<std::string> mhtHtml(std::string_view mht) {
    const Entity top = split(mht);
    const std::string type = header(top.headers, "Content-Type");
    const std::string lowerType = text::lowerAsciiBytes(type);
    if (lowerType.find("multipart/") == std::string::npos) {
        if (lowerType.find("text/html") != std::string::npos || type.empty()) return decoded(top);
        return std::nullopt;
    }
    const std::string boundary = "--" + parameter(type, "boundary");
    // An empty boundary parameter would leave just "--", which would match far too much.
    if (boundary.size() <= 2) return std::nullopt;
    // Parts begin after the headers (which name the boundary themselves).
    std::size_t at = mht.find(boundary, top.headers.size());
    // Each part's text starts on the line after its delimiter and runs to the next delimiter, or
    // to the end of the message.
    while (at != std::string_view::npos) {
        std::size_t start = mht.find('\n', at);
        if (start == std::string_view::npos) break;
        ++start;
        const std::size_t next = mht.find(boundary, start);
        const Entity part =
            split(mht.substr(start, next == std::string_view::npos ? next : next - start));
        if (text::lowerAsciiBytes(header(part.headers, "Content-Type")).find("text/html") !=
            std::string::npos)
            return decoded(part);
        at = next;
    }
    return std::nullopt;
}

}  // namespace qz::search
