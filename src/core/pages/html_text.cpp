/*
 * Pulls readable text out of web pages stored as GBK or UTF-8 bytes, and builds the small strings
 * used when a page is captured. htmlIsUtf8 picks the encoding from a byte-order mark, the validity
 * of the bytes, a declared charset and then the detector. htmlBodyText scans the bytes with its
 * own tokenizer and decodes references through reference() into that encoding; htmltostr then
 * turns its result into GBK. pageTitle converts the page to UTF-8, cuts out the first title
 * element with a byte scan, and hands only that slice to Gumbo through Parsed. The remaining
 * functions are separate string transforms for paths, folder names, paragraph HTML and scripts.
 */
#include "pages/html_text.h"

#include <gumbo.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

#include "pages/text_encoding.h"
#include "text/gbk_bytes.h"
#include "text/gbk_codec.h"

namespace qz::pages {

namespace {

// Depth-first search in document order, using an explicit stack so deep nesting cannot overflow
// the call stack. Only document and element nodes are descended; text and comment nodes are
// skipped. Returns nullptr when no element has the tag.
const GumboNode* findElement(const GumboNode* root, GumboTag tag) {
    std::vector<const GumboNode*> stack{root};
    while (!stack.empty()) {
        const GumboNode* n = stack.back();
        stack.pop_back();
        if (n->type != GUMBO_NODE_ELEMENT && n->type != GUMBO_NODE_DOCUMENT) continue;
        if (n->type == GUMBO_NODE_ELEMENT && n->v.element.tag == tag) return n;
        const GumboVector& c =
            n->type == GUMBO_NODE_DOCUMENT ? n->v.document.children : n->v.element.children;
        // Children are pushed last to first, so the leftmost child is popped next and the first
        // match in source order wins.
        for (unsigned i = c.length; i-- > 0;)
            stack.push_back(static_cast<const GumboNode*>(c.data[i]));
    }
    return nullptr;
}

// Owns a copy of the parsed bytes and the Gumbo tree built from them, and frees the tree in its
// destructor. utf8_ is declared before out_, so the copy exists before the constructor body parses
// it.
class Parsed {
  public:
    explicit Parsed(std::string_view utf8) : utf8_(utf8) {
        out_ = gumbo_parse_with_options(&kGumboDefaultOptions, utf8_.data(), utf8_.size());
    }
    ~Parsed() { gumbo_destroy_output(&kGumboDefaultOptions, out_); }
    // Copying is deleted so that two objects never destroy the same tree.
    Parsed(const Parsed&) = delete;
    Parsed& operator=(const Parsed&) = delete;
    const GumboNode* root() const { return out_->root; }
    const GumboNode* document() const { return out_->document; }

  private:
    std::string utf8_;
    GumboOutput* out_;
};

}  // namespace

namespace {

// Raw-text elements: their content is never page text, and tags inside
// them are not tags.
bool hiddenTag(std::string_view name) {
    // Expects a lower-cased name; htmlBodyText lowers it before calling.
    return name == "script" || name == "style" || name == "noscript" || name == "template" ||
           name == "title" || name == "textarea" || name == "xmp";
}

// Expects a lower-cased name. Opening and closing tags both count, so "<p>" and "</p>" each ask
// for a line break. In the two-byte case "h1" to "h6" match through the digit range, while "h7"
// does not.
bool blockTag(std::string_view name) {
    switch (name.size()) {  // a tag of every few bytes: no comparison with every name
        case 1:
            return name == "p";
        case 2:
            return name == "br" || name == "li" || name == "tr" || name == "ul" || name == "ol" ||
                   name == "hr" || name == "dt" || name == "dd" ||
                   (name[0] == 'h' && name[1] >= '1' && name[1] <= '6');
        case 3:
            return name == "div" || name == "pre";
        case 5:
            return name == "table";
        case 7:
            return name == "section" || name == "article";
        case 10:
            return name == "blockquote";
        default:
            return false;
    }
}

// A tag name ends at its first byte outside ASCII letters and digits, so "<my-tag>" is read with
// the name "my".
bool nameChar(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

// A character reference at `s[i]` ("&..."): appends its character and
// returns the bytes it took (0: not a reference, "&" is text).
std::size_t reference(std::string_view s, std::size_t i, bool utf8, std::string& out) {
    // Looked for only as far as a reference can reach: a page full of "&"
    // without ";" costs no more than its bytes.
    const std::size_t semi = s.substr(0, i + 13).find(';', i);
    // The search window ends at i+12, so the ";" must come within 12 bytes of the "&". "&hellip;"
    // has its ";" at i+7; a longer name returns 0 and its "&" is kept as text.
    if (semi == std::string_view::npos) return 0;
    // The reference name between "&" and ";", for example "amp" or "#x41".
    const std::string_view e = s.substr(i + 1, semi - i - 1);
    std::uint32_t code = 0;
    if (e == "nbsp" || e == "ensp" || e == "emsp" || e == "thinsp")
        code = ' ';
    else if (e == "lt")
        code = '<';
    else if (e == "gt")
        code = '>';
    else if (e == "amp")
        code = '&';
    else if (e == "quot")
        code = '"';
    else if (e == "apos")
        code = '\'';
    else if (e == "copy")
        code = 0xA9;
    else if (e == "middot")
        code = 0xB7;
    else if (e == "mdash")
        code = 0x2014;
    else if (e == "hellip")
        code = 0x2026;
    else if (e == "ldquo")
        code = 0x201C;
    else if (e == "rdquo")
        code = 0x201D;
    else if (e.size() > 1 && e[0] == '#') {
        // The size > 1 test guarantees that e[1] exists. For "&#x41;" hex is true, digits is "41",
        // and code becomes 0x41 ('A').
        const bool hex = e[1] == 'x' || e[1] == 'X';
        const std::string digits(e.substr(hex ? 2 : 1));
        // Seven digits is the most allowed; an empty digit string ("&#;" or "&#x;") is not a
        // reference.
        if (digits.empty() || digits.size() > 7) return 0;
        char* end = nullptr;
        code = static_cast<std::uint32_t>(std::strtoul(digits.c_str(), &end, hex ? 16 : 10));
        // *end must be the terminator, so "&#12a;" is rejected. Zero and values above the Unicode
        // range are also rejected, and the "&" is then kept as text.
        if (*end != '\0' || code == 0 || code > 0x10FFFF) return 0;
    } else {
        return 0;
    }
    // ASCII is the same byte in GBK and UTF-8, so it is appended without conversion.
    if (code < 0x80) {
        out += static_cast<char>(code);
    } else {
        std::u16string one;
        if (code >= 0x10000) {
            // Surrogate pair. For 0x1F600, subtracting 0x10000 gives 0xF600; shifting right by 10
            // gives 0x3D, so the high unit is 0xD83D, and the low 10 bits 0x200 give 0xDE00.
            one += static_cast<char16_t>(0xD800 + ((code - 0x10000) >> 10));
            one += static_cast<char16_t>(0xDC00 + ((code - 0x10000) & 0x3FF));
        } else {
            one += static_cast<char16_t>(code);
        }
        // Encoded like the page itself, so the character matches the bytes of the surrounding
        // text.
        out += utf8 ? text::utf16ToUtf8Lossy(one) : text::utf16ToGbkBestFit(one);
    }
    // The count includes both "&" and ";": "&lt;" consumes 4 bytes.
    return semi - i + 1;
}

}  // namespace

namespace {

// The next "<" or "&" at or after `i` (the end when none): where a run of
// text ends.
std::size_t nextMarkup(std::string_view s, std::size_t i) {
    const std::size_t n = s.size();
#ifdef __SSE2__
    // Compares 16 bytes at once. Bit k of the mask is set when byte k is "<" or "&", and ctz gives
    // the first such byte.
    const __m128i lt = _mm_set1_epi8('<');
    const __m128i amp = _mm_set1_epi8('&');
    for (; i + 16 <= n; i += 16) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s.data() + i));
        const int mask =
            _mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi8(v, lt), _mm_cmpeq_epi8(v, amp)));
        if (mask) return i + static_cast<std::size_t>(__builtin_ctz(static_cast<unsigned>(mask)));
    }
#endif
    // Covers the last fewer-than-16 bytes, or the whole string in builds without SSE2.
    for (; i < n; ++i)
        if (s[i] == '<' || s[i] == '&') return i;
    return n;
}

// The charset a page declares in its head ("charset=..." of a meta
// element), lower-cased; empty when it declares none.
std::string declaredCharset(std::string_view html) {
    // The head: up to "<body", at most the first 4 KiB.
    const std::string_view head = html.substr(0, 4096);
    // Case-folds one byte of the head, so that "CHARSET" and "<BODY" are matched as well.
    auto lower = [&](std::size_t i) {
        return static_cast<char>(std::tolower(static_cast<unsigned char>(head[i])));
    };
    // Callers keep i < head.size(), so the subtraction cannot wrap around.
    auto isAt = [&](std::size_t i, std::string_view word) {
        if (head.size() - i < word.size()) return false;
        for (std::size_t k = 0; k < word.size(); ++k)
            if (lower(i + k) != word[k]) return false;
        return true;
    };
    std::size_t at = 0;
    // The first "charset" anywhere before "<body" is used, including one inside a content
    // attribute such as "text/html; charset=gbk".
    for (;; ++at) {
        if (at >= head.size() || isAt(at, "<body")) return {};
        if (isAt(at, "charset")) break;
    }
    // Skips the seven letters of "charset".
    at += 7;
    // Steps over blanks, "=" and quotes, so `charset="UTF-8"` yields "utf-8".
    while (at < head.size() &&
           (head[at] == ' ' || head[at] == '=' || head[at] == '"' || head[at] == '\''))
        ++at;
    std::string name;
    // The name runs over letters, digits, "-" and "_", and is lower-cased as it is copied.
    for (; at < head.size() && (std::isalnum(static_cast<unsigned char>(head[at])) ||
                                head[at] == '-' || head[at] == '_');
         ++at)
        name += lower(at);
    return name;
}

// The first byte above ASCII (the end when none).
std::size_t firstNonAscii(std::string_view s) {
    std::size_t i = 0;
    // Tests eight bytes per step. memcpy avoids an unaligned load, and the mask tests the high bit
    // of each byte. If the first high byte is at 11, the word at 8 breaks the loop and the byte
    // loop then stops at 11.
    for (; i + 8 <= s.size(); i += 8) {
        std::uint64_t w;
        std::memcpy(&w, s.data() + i, 8);
        if (w & 0x8080808080808080ull) break;
    }
    while (i < s.size() && static_cast<unsigned char>(s[i]) < 0x80) ++i;
    return i;
}

}  // namespace

bool htmlIsUtf8(std::string_view html) {
    // A UTF-8 byte-order mark settles the question by itself.
    if (html.substr(0, 3) == "\xEF\xBB\xBF") return true;
    // UTF-16 byte-order marks are not UTF-8.
    if (html.substr(0, 2) == "\xFF\xFE" || html.substr(0, 2) == "\xFE\xFF") return false;
    // ASCII reads the same either way; bytes that are no UTF-8 are GBK.
    const std::size_t wide = firstNonAscii(html);
    // An all-ASCII page is read as GBK, which gives the same bytes. Only the part from the first
    // high byte needs validating, since the ASCII before it is valid anyway.
    if (wide == html.size() || !isValidUtf8(html.substr(wide))) return false;
    // UTF-8 bytes of a page that says it is UTF-8 are taken at its word;
    // the detector (costlier than reading the page) decides the rest.
    const std::string declared = declaredCharset(html);
    if (declared == "utf-8" || declared == "utf8") return true;
    const std::string guess = detectCharset(html);
    // Any detector answer other than these three GB names counts as UTF-8.
    return guess != "GB18030" && guess != "GBK" && guess != "GB2312";
}

// The body text by the tokenizer's rules that matter for text: comments,
// raw-text elements, quoted attributes (a ">" in a value ends no tag) and
// character references. It reads bytes: the markup is ASCII, and no GBK
// trail byte is "<", ">", "&" or a quote, so GBK and UTF-8 pages read
// alike, without converting the page.
BodyText htmlBodyText(std::string_view html) {
    // marked is set only when the page is UTF-8 and starts with the mark. The mark is removed so
    // that it never reaches the text.
    const bool utf8 = htmlIsUtf8(html);
    const bool marked = utf8 && html.substr(0, 3) == "\xEF\xBB\xBF";
    if (marked) html.remove_prefix(3);
    // The text after "<body"; a page without one is read whole.
    std::size_t i = 0;
    // Reading starts at the first case-insensitive "<body", so the head's text is left out.
    for (std::size_t at = html.find('<'); at != std::string_view::npos; at = html.find('<', at + 1))
        if (text::equalsNoCase(html.substr(at, 5), "<body")) {
            i = at;
            break;
        }
    std::string out;
    out.reserve(html.size() / 2);
    // Adds CRLF only after some text and only when the text does not already end a line. Several
    // block tags in a row therefore give a single break, and none appears at the start.
    auto newLine = [&] {
        if (!out.empty() && out.back() != '\n') out += "\r\n";
    };
    const std::size_t n = html.size();
    while (i < n) {
        const char c = html[i];
        // An "&" that is not a known reference is copied as is, and the scan moves on by one byte.
        if (c == '&') {
            const std::size_t took = reference(html, i, utf8, out);
            if (took == 0) out += '&';
            i += took ? took : 1;
            continue;
        }
        if (c != '<') {
            // A whole run of plain bytes is copied with one append.
            const std::size_t end = nextMarkup(html, i);
            out.append(html.substr(i, end - i));
            i = end;
            continue;
        }
        // Markup.
        if (html.substr(i, 4) == "<!--") {
            const std::size_t end = html.find("-->", i + 4);
            i = end == std::string_view::npos ? n : end + 3;
            continue;
        }
        // After "</", the name starts one byte later.
        const bool closing = i + 1 < n && html[i + 1] == '/';
        std::size_t j = i + (closing ? 2 : 1);
        // "<!DOCTYPE ...>" and "<?xml ...?>" are skipped up to the first ">".
        if (j < n && (html[j] == '!' || html[j] == '?')) {  // doctype, processing
            const std::size_t end = html.find('>', j);
            i = end == std::string_view::npos ? n : end + 1;
            continue;
        }
        // A "<" not followed by a letter, as in "a < b", is kept as text.
        if (j >= n || !std::isalpha(static_cast<unsigned char>(html[j]))) {
            out += '<';  // not a tag
            ++i;
            continue;
        }
        const std::size_t nameAt = j;
        while (j < n && nameChar(html[j])) ++j;
        // Lower-cased so that hiddenTag and blockTag compare against lower-case names only.
        const std::string name = text::lowerAsciiBytes(html.substr(nameAt, j - nameAt));
        // Attributes: quoted values may hold ">".
        char quote = 0;
        // Tracks one open quote at a time: in `<a title="x>y">`, the ">" inside the quotes does
        // not end the tag.
        while (j < n) {
            const char d = html[j];
            if (quote) {
                if (d == quote) quote = 0;
            } else if (d == '"' || d == '\'') {
                quote = d;
            } else if (d == '>') {
                break;
            }
            ++j;
        }
        // Continues just after the tag's ">", or at the end when the tag never closes.
        i = j < n ? j + 1 : n;
        // The content of a raw-text element is skipped up to a case-insensitive "</name". In
        // "<script>a</b;</SCRIPT>", the "</b" is passed over because it is not "</script".
        if (!closing && hiddenTag(name)) {
            // Up to the matching end tag, whatever lies between.
            const std::string endTag = "</" + name;
            std::size_t at = i;
            for (;;) {
                at = html.find("</", at);
                if (at == std::string_view::npos) break;
                if (text::equalsNoCase(html.substr(at, endTag.size()), endTag)) break;
                at += 2;
            }
            // Without an end tag, everything after the opening tag is dropped.
            if (at == std::string_view::npos) {
                i = n;
            } else {
                const std::size_t gt = html.find('>', at);
                i = gt == std::string_view::npos ? n : gt + 1;
            }
            continue;
        }
        // Text after "</body>" is ignored.
        if (name == "body" && closing) break;
        if (blockTag(name)) newLine();
    }
    // Only a byte-order mark makes a page UTF-8 without its bytes being
    // UTF-8; such text is given as GBK, as its conversion makes it.
    if (marked && !isValidUtf8(out)) return {text::utf8ToGbkBestFit(out), false};
    // The utf8 flag tells the caller which encoding the text is in.
    return {std::move(out), utf8};
}

std::string htmltostr(std::string_view html) {
    BodyText body = htmlBodyText(html);
    // Only UTF-8 text is converted; GBK text is moved out unchanged.
    return body.utf8 ? text::utf8ToGbkBestFit(body.text) : std::move(body.text);
}

// Removes tags without decoding references. "a<b>c" gives "ac", and an unclosed "<", as in "x<y",
// drops everything from it on.
std::string htmltostr1(std::string_view s) {
    std::string out;
    out.reserve(s.size());
    std::size_t i = 0;
    while (i < s.size()) {
        const std::size_t lt = s.find('<', i);
        if (lt == std::string_view::npos) {
            out.append(s.substr(i));
            break;
        }
        out.append(s.substr(i, lt - i));
        const std::size_t gt = s.find('>', lt);
        if (gt == std::string_view::npos) break;
        i = gt + 1;
    }
    return out;
}

namespace {

// The longest title element looked at: the rest of a longer one is cut off.
constexpr std::size_t kLongestTitle = 64u << 10;

// Case-insensitive search; the needle must already be lower-case. It compares at every position,
// so the cost is the haystack length times the needle length.
std::size_t findLowerAscii(std::string_view hay, std::string_view lowerNeedle, std::size_t from) {
    for (std::size_t i = from; i + lowerNeedle.size() <= hay.size(); ++i) {
        std::size_t k = 0;
        while (k < lowerNeedle.size() &&
               std::tolower(static_cast<unsigned char>(hay[i + k])) == lowerNeedle[k])
            ++k;
        if (k == lowerNeedle.size()) return i;
    }
    return std::string_view::npos;
}

// The page's first title element, from "<title" to the end of its end tag
// (or the cut), passing over comments, scripts and styles: only this much is
// parsed, so that a page nested without end costs no more than its bytes.
std::string_view titleElement(std::string_view utf8) {
    std::size_t i = 0;
    while ((i = utf8.find('<', i)) != std::string_view::npos) {
        // An unterminated comment means there is no title.
        if (utf8.substr(i, 4) == "<!--") {
            const std::size_t end = utf8.find("-->", i + 4);
            if (end == std::string_view::npos) return {};
            i = end + 3;
            continue;
        }
        // Matches the name case-insensitively right after "<", and requires the next byte to be
        // something other than a letter or digit, so "<titles" and "<scripting" do not match.
        auto tagIs = [&](std::string_view name) {
            const std::size_t after = i + 1 + name.size();
            return findLowerAscii(utf8.substr(i + 1, name.size()), name, 0) == 0 &&
                   (after >= utf8.size() || !std::isalnum(static_cast<unsigned char>(utf8[after])));
        };
        if (tagIs("title")) {
            // Searching from i+6 starts past "<title", so the opening tag cannot match its own end
            // tag.
            std::size_t end = findLowerAscii(utf8, "</title", i + 6);
            if (end != std::string_view::npos) {
                // Extends the element through the ">" of its end tag.
                const std::size_t gt = utf8.find('>', end);
                end = gt == std::string_view::npos ? utf8.size() : gt + 1;
            }
            // With no end tag, the element runs to the end of the page.
            std::string_view element =
                utf8.substr(i, end == std::string_view::npos ? end : end - i);
            // Cuts at 64 KiB. element[cut] is the first byte dropped, and stepping back over
            // continuation bytes (10xxxxxx) moves the cut to a lead byte, so no UTF-8 character is
            // split.
            if (element.size() > kLongestTitle) {
                std::size_t cut = kLongestTitle;
                while (cut > 0 && (static_cast<unsigned char>(element[cut]) & 0xC0) == 0x80) --cut;
                element = element.substr(0, cut);
            }
            return element;
        }
        bool skipped = false;
        // The content of a script or style is skipped up to its end tag; without one there is no
        // title.
        for (std::string_view raw : {"script", "style"}) {
            if (!tagIs(raw)) continue;
            const std::size_t end = findLowerAscii(utf8, "</" + std::string(raw), i + 1);
            if (end == std::string_view::npos) return {};
            // Resumes at the "/" of the end tag; the next find moves on to the following "<".
            i = end + 1;
            skipped = true;
            break;
        }
        // Any other "<" is passed by one byte.
        if (!skipped) ++i;
    }
    return {};
}

}  // namespace

std::string pageTitle(std::string_view html) {
    // The whole page is converted to UTF-8 first, because the Gumbo parser reads UTF-8.
    const std::string whole = textToUtf8(html);
    const std::string_view element = titleElement(whole);
    if (element.empty()) return {};
    // Only the title slice is parsed, so the parse cost is bounded by the slice and not by the
    // page.
    Parsed page(element);
    const GumboNode* title = findElement(page.root(), GUMBO_TAG_TITLE);
    if (!title) return {};
    std::string utf8;
    const GumboVector& c = title->v.element.children;
    // Only the title's direct text and whitespace children are joined; the parser has already
    // decoded their references.
    for (unsigned i = 0; i < c.length; ++i) {
        const auto* n = static_cast<const GumboNode*>(c.data[i]);
        if (n->type == GUMBO_NODE_TEXT || n->type == GUMBO_NODE_WHITESPACE) utf8 += n->v.text.text;
    }
    std::string flat;
    // CR and LF bytes are removed; the result is then converted to GBK and trimmed.
    for (char ch : utf8)
        if (ch != '\r' && ch != '\n') flat += ch;
    return std::string(text::trim(text::utf8ToGbkBestFit(flat)));
}

std::string webstrtofilepath(std::string_view address) {
    // The order matters: "%25" becomes "%" last, so "%2520" turns into "%20" and not into a blank.
    static constexpr std::pair<std::string_view, std::string_view> kSteps[] = {
        {"%20", " "}, {"%7b", "{"}, {"%7d", "}"}, {"%60", "`"}, {"%2b", "+"},
        {"%23", "#"}, {"%3d", "="}, {"%26", "&"}, {"%3F", "?"}, {"%25", "%"}};
    std::string s(address);
    for (const auto& [from, to] : kSteps) s = text::replaceAll(s, from, to);
    return s;
}

std::string htmlasicpath(std::string_view s) {
    std::string out;
    std::size_t i = 0;
    while (i < s.size()) {
        const std::size_t at = s.find("&#", i);
        if (at == std::string_view::npos) break;
        out.append(s.substr(i, at - i));
        std::size_t j = at + 2;
        std::uint32_t code = 0;
        // Reads at most eight decimal digits (j up to at+9), so code stays far below the uint32
        // limit.
        while (j < s.size() && j - at < 10 && s[j] >= '0' && s[j] <= '9')
            code = code * 10 + static_cast<std::uint32_t>(s[j++] - '0');
        // Needs at least one digit, a ";" right after the digits, and a code from 1 to 0x10FFFF.
        // "&#65;" becomes "A".
        if (j > at + 2 && j < s.size() && s[j] == ';' && code > 0 && code < 0x110000) {
            std::u16string one;
            if (code >= 0x10000) {
                code -= 0x10000;
                one += static_cast<char16_t>(0xD800 + (code >> 10));
                one += static_cast<char16_t>(0xDC00 + (code & 0x3FF));
            } else {
                one += static_cast<char16_t>(code);
            }
            out += text::utf16ToGbkBestFit(one);
            i = j + 1;
        } else {
            // Otherwise "&#" is copied, and the digits after it are copied as ordinary text on the
            // next round.
            out.append(s.substr(at, 2));
            i = at + 2;
        }
    }
    out.append(s.substr(std::min(i, s.size())));
    return out;
}

std::string getnoextfile(std::string_view path, int style) {
    std::string s(path);
    // Styles 2, 5 and 12 keep only the last path component.
    if (style == 2 || style == 5 || style == 12) {
        const std::size_t slash = s.find_last_of("/\\");
        if (slash != std::string::npos) s = s.substr(slash + 1);
    }
    const std::size_t dot = s.rfind('.');
    const std::size_t slash = s.find_last_of("/\\");
    // dot > 0 keeps a leading-dot name whole, and dot > slash+1 limits the cut to the last
    // component: in "a/b.c/d" nothing is cut.
    if (dot != std::string::npos && dot > 0 && (slash == std::string::npos || dot > slash + 1))
        s.resize(dot);
    // When the stem holds "_ytmpf", its last six bytes are dropped.
    if (s.find("_ytmpf") != std::string::npos && s.size() >= 6) s.resize(s.size() - 6);
    if (style == 1 || style == 2) s += ".files";
    if (style == 11 || style == 12) s += "_files";
    return s;
}

std::string txttohtml(std::string_view plain, const ParagraphStyle& st) {
    char spacing[32];
    // A spacing of 0 means 150%; otherwise the factor is written with %g, so 1.2 gives "120%;".
    if (st.lineSpacing == 0)
        std::snprintf(spacing, sizeof spacing, "150%%;");
    else
        std::snprintf(spacing, sizeof spacing, "%g%%;", st.lineSpacing * 100);
    std::string open = std::string("<p style=\"line-height: ") + spacing +
                       "margin-top: " + st.before + "; " + "margin-bottom: " + st.after + "; " +
                       "text-indent: " + st.indent + "; \">";
    // The font tag is written only for a size above 5 together with a font name.
    const bool font = st.htmlFontSize > 5 && !st.fontName.empty();
    if (font) {
        char colour[8];
        // The low 24 bits as six upper-case hex digits; the 8-byte buffer holds those six digits
        // and the terminator.
        std::snprintf(colour, sizeof colour, "%06X", st.colour & 0xFFFFFF);
        open += "<font size=\"" + std::to_string(st.htmlFontSize) + "\" color=\"#" + colour +
                "\" face=\"" + st.fontName + "\">";
    }
    // "&" is escaped first, so the entities added next are not escaped a second time.
    std::string body = text::replaceAll(plain, "&", "&amp;");
    body = text::replaceAll(body, "<", "&lt;");
    body = text::replaceAll(body, ">", "&gt;");
    body = text::replaceAll(body, "\"", "&quot;");
    // Each CRLF closes the current paragraph and opens a new one with the same style; a bare LF
    // stays inside its paragraph.
    body = text::replaceAll(body, "\r\n", (font ? "</Font></p>" : "</p>") + open);
    std::string out = open + body + (font ? "</font></p>" : "</p>");
    // The match "></p>" finds each paragraph left empty, which then gets a visible character so it
    // keeps its height.
    return text::replaceAll(out, "></p>", ">\xA1\xA1</p>");  // full-width space (GBK)
}

std::string withoutZoom(std::string_view html) {
    // Each mark is replaced by a blank, so the attributes on either side stay separated.
    std::string s = text::replaceAll(html, "onload=resizepic(this)", " ");
    s = text::replaceAll(s, "onmousewheel=\"return bbimg(this)\"", " ");
    // Only a page with the CheckComment function has the script block removed.
    if (s.find("function CheckComment(){") == std::string::npos) return s;
    // The script block: 17 lines from the "function resizepic" line, found
    // 11 lines above the first "CheckComment" line from line 12 on.
    std::vector<std::string> lines;
    std::size_t from = 0;
    // from may equal the size, so a trailing newline yields a final empty line and survives the
    // rejoin.
    while (from <= s.size()) {
        std::size_t nl = s.find('\n', from);
        if (nl == std::string::npos) {
            lines.push_back(s.substr(from));
            break;
        }
        lines.push_back(s.substr(from, nl - from));
        from = nl + 1;
    }
    // Starting at 11 keeps i-11 valid. Only the first CheckComment line is considered, because the
    // loop breaks after it.
    for (std::size_t i = 11; i < lines.size(); ++i) {
        if (lines[i].find("function CheckComment(){") == std::string::npos) continue;
        if (lines[i - 11].find("function resizepic(thispic)") != std::string::npos) {
            const std::size_t first = i - 12;
            lines.erase(lines.begin() + static_cast<long>(first),
                        lines.begin() + static_cast<long>(std::min(first + 17, lines.size())));
        }
        break;
    }
    std::string out;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (i) out += '\n';
        out += lines[i];
    }
    return out;
}

std::string autoScrollScript(int interval) {
    // An interval of 0 or above 200 becomes 25; any other value is used as given.
    if (interval == 0 || interval > 200) interval = 25;
    // scrollwindow stops its own timer once scrollTop stops changing, which happens at the bottom
    // of the page.
    return std::string("<script language=\"javascript\">\n") + "var currentpos,timer;\n" +
           "function initialize()\n" + "{\n" + "  timer=setInterval(\"scrollwindow()\"," +
           std::to_string(interval) + ");\n" + "}\n" + "function sc(){\n" +
           "if (event.button<=1){\n" + "  clearInterval(timer);\n" + "}\n" + "} \n" +
           "function scrollwindow()\n" + " {\n" +
           "   currentpos=(document.scrollingElement||document.body).scrollTop;\n" +
           "   window.scroll(0,++currentpos);\n" +
           "   if (currentpos != (document.scrollingElement||document.body).scrollTop)\n" +
           "     clearInterval(timer);\n" + " }\n" + " document.onmousedown=sc\n" +
           " document.ondblclick=initialize\n" + " </script>";
}

}  // namespace qz::pages
