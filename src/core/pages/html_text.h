// The text inside web pages: a page's body text and title for searching
// and naming (read with an HTML5 parser, so comments, scripts, styles and
// attributes holding ">" never leak into the text), and the small textual
// helpers the capture of a web page uses: addresses and numeric references
// turned into paths, the side folder's name, plain text as paragraphs, the
// picture-zoom and auto-scroll scripts.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace qz::pages {

// The text of a page's body as GBK (characters GBK lacks become "?"),
// blocks on lines of their own; script, style and comments left out.
// The page may be GBK or UTF-8.
std::string htmltostr(std::string_view html);
// The same text in the page's own encoding, for a search that converts its
// few query bytes rather than the page: `utf8` with valid UTF-8, else GBK.
// htmltostr is this text in GBK.
struct BodyText {
    std::string text;
    bool utf8 = false;
};
BodyText htmlBodyText(std::string_view html);
// Whether a page is read as UTF-8 (else as GBK): a UTF-8 byte-order mark;
// else bytes that hold more than ASCII and are valid UTF-8, when the page's
// head declares UTF-8 or, declaring anything else or nothing, the
// detector takes them for UTF-8 (detectEncoding).
bool htmlIsUtf8(std::string_view html);
// The text with everything from each "<" to the next ">" deleted.
std::string htmltostr1(std::string_view text);
// The title (GBK, line breaks removed; empty when none).
std::string pageTitle(std::string_view html);

// "%20" → " ", "%7b" → "{", ... in the fixed order the capture uses.
std::string webstrtofilepath(std::string_view address);
// "&#N;" with a decimal N → that character in GBK; other references stay.
std::string htmlasicpath(std::string_view text);

// The side folder's name of a page (styles: 1 path + ".files", 2 name +
// ".files", 11 path + "_files", 12 name + "_files", 5 the bare stem of the
// name; other styles the stem of the path). Paths use "/".
std::string getnoextfile(std::string_view path, int style);

// The paragraph and font of text turned into HTML.
struct ParagraphStyle {
    double lineSpacing = 0;  // 0: 150%
    std::string before = "0pt", after = "0pt", indent = "0pt";
    int htmlFontSize = 0;      // above 5 with a font name: a <font> tag
    std::uint32_t colour = 0;  // 0xRRGGBB
    std::string fontName;      // GBK
};
// Plain GBK text as HTML paragraphs, one per line.
std::string txttohtml(std::string_view text, const ParagraphStyle& style);

// The page without the zoom marks and without the zoom script block
// (`zoomScript` of page_wrappers.h).
std::string withoutZoom(std::string_view html);
// The auto-scroll script (`interval` ms; 25 when 0 or above 200): a double
// click scrolls the page a pixel a tick, a left click stops it. Written for
// the engine that shows the Pages: its left button is 0 (older browsers
// said 1), and a page with a doctype scrolls in its scrolling element, not
// its body.
std::string autoScrollScript(int interval);

}  // namespace qz::pages
