// Pages made ready for publishing: the steps every exported web page goes
// through on its way into a CHM project or a web site (template,
// transitions, scroll script, Word's picture markup, the program's own
// links, snippets, title, background), the pages the publisher writes
// itself, and the cleaning and escaping of names that come from the Book.
//
// All text is GBK, as the published files are. A Book's titles are
// hostile input: they reach file names only through safeName and pages
// only through htmlEscape / jsEscape.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace qz::publish {

// A Directory's title as the contents list and menus show it: line breaks,
// a trailing half character and ' " / \ * : ? < > | and "-->" removed.
// Double-byte characters are kept whole (their trail byte may be '\\' or
// '|').
std::string cleanTitle(std::string_view gbk);

// A file or folder name made of a cleaned title: never empty, "." or "..",
// no leading dot or trailing space or dot, at most `maxBytes` bytes (a
// whole character). Titles that come to nothing give `fallback`.
std::string safeName(std::string_view cleaned, std::string_view fallback,
                     std::size_t maxBytes = 120);

// Whether `id` is a Directory identifier as the program makes them:
// "{8-4-4-4-12}" hexadecimal digits. Anything else never becomes a path.
bool isDirectoryId(std::string_view id);

// Text for an HTML attribute or element: & < > " ' as entities.
std::string htmlEscape(std::string_view gbk);
// Text for a JavaScript string in single or double quotes inside a
// <script> element: quotes, backslash, < > & and control characters as
// \xNN, so that no title ends the string or the element.
std::string jsEscape(std::string_view gbk);

// The page the publisher writes itself (a blank page, the first page, a
// rich-text Page as HTML): the GB2312 head, the title, then the body.
std::string commonPage(std::string_view title, std::string_view body);

// How a rich-text Page's text is laid out as HTML: the paragraph and font
// of the text display settings.
struct TextLook {
    int lineSpacingPercent = 0;  // 0: none set (150%)
    std::string before = "0", after = "0", indent = "0";
    int fontSize = 0;
    std::string fontName;
    std::uint32_t colour = 0;  // red in the low byte
};
// HTML size (1..7) for a font size in points.
int htmlFontSize(int points);
// The body of a rich-text Page's plain text: one paragraph per line.
std::string textPageBody(std::string_view plain, const TextLook& look);

// Where a link of the program's own form ("http://ml-" + target) leads in
// the published output: the address, or nullopt to keep the target text.
using LinkResolver = std::function<std::optional<std::string>(std::string_view target)>;

struct Finishing {
    // The web template's text, poured around the Page when set.
    std::optional<std::string> templ;
    std::string title;  // the Directory's title (GBK)
    bool transitions = false;
    int transitionNumber = 23;
    bool scrollScript = false;
    int scrollInterval = 25;
    // The three snippet files' text: after <body>, before </body>, before </head>.
    std::string snippetBody, snippetEnd, snippetHead;
    // The background picture's address relative to the page; empty: none.
    std::string background;
    bool fixedBackground = false;
    LinkResolver links;
};

// The eight steps on one page. Added markup goes inside the document
// (metas in the head, scripts before </body>) so that the page stays
// well-formed; the title and every added address are escaped.
std::string finishPage(std::string page, const Finishing& f);

// Step by step, for the site export, which uses only some of them.
std::string pourTemplate(std::string_view page, std::string_view templ, std::string_view title);
std::string addTransitions(std::string page, int number);
std::string addScrollScript(std::string page, int interval);
std::string replaceVmlPictures(std::string page);
std::string rewriteProgramLinks(std::string page, const LinkResolver& resolve);
std::string insertSnippets(std::string page, std::string_view body, std::string_view end,
                           std::string_view head);
std::string setTitle(std::string page, std::string_view title);
std::string setBackground(std::string page, std::string_view address, bool fixed);

}  // namespace qz::publish
