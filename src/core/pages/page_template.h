// The Book's web template, into which a Page is poured in reading mode,
// and the page-transition effect. Both work on page text as bytes (the
// template's own charset governs); markers are GBK.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace qz::pages {

// The template's body slot ("网页模板正文内容", else "qzebookhtm"): where
// it starts and how long it is; nullopt when the template has none.
struct TemplateSlot {
    std::size_t at = 0, size = 0;
};
std::optional<TemplateSlot> findTemplateSlot(std::string_view templ);

// The paragraph tag a rich-text Page's lines are wrapped in: the last "<p"
// tag before the slot when it comes after the last "<td", else "<p>".
std::string paragraphTag(std::string_view beforeSlot);

// `htmlcmodel`: the template with "[文档标题]" replaced by the Directory's
// name and the slot by the body. The body is the given text, one paragraph
// per line, when `text` is set (a rich-text Page); else what `page` holds
// between its body tags. nullopt when the template has no slot or the page
// no body: the Page is then shown as it is.
std::optional<std::string> pourIntoTemplate(std::string_view templ, std::string_view name,
                                            std::optional<std::string_view> text,
                                            std::string_view page);

// The page a framed template shows its Pages in: the source of its frame
// named "main" when the template is a frameset; empty otherwise.
std::string templateFrameFile(std::string_view templ);
// A framed template shows `page` in place of every mention of its frame
// file.
std::string frameTemplate(std::string_view templ, std::string_view frameFile,
                          std::string_view pageFile);

// `htmlxgshow`: the transition `number` appended to the page (entering, and
// for web Pages leaving too).
std::string withTransition(std::string_view page, int number, bool webPage);

// Whether the Book's effect switch (0 none, 1 pictures, 2 web pages,
// 3 both) asks for the transition on this kind of Page.
constexpr bool transitionWanted(int effectSwitch, bool webPage) {
    return webPage ? effectSwitch == 2 || effectSwitch == 3
                   : effectSwitch == 1 || effectSwitch == 3;
}

// What of the interface settings the Page area follows: the Book's copy in
// reading mode, the program's else.
struct PageLook {
    bool readingMode = false;
    int effectSwitch = 0;   // see transitionWanted
    int effectNumber = 50;  // 50: a random transition
    bool wheelZoom = false;
    // PDF Pages in reading mode: the Book's watermark text (empty when the
    // Book sets none) and the program's own, used when it does not.
    std::string bookWatermark;
    std::string fixedWatermark;
    // "35、Office文档只允许Office软件打开"
    bool officeOnly = false;
    // "31.集成pdf文件内置阅读器": off, PDF Pages go to the desktop's viewer.
    bool builtInPdf = true;
    // The double-click scroll script and its interval (ms; 0: 25).
    bool autoScroll = false;
    int scrollInterval = 0;
};

// What is written across a PDF Page's pages: nothing in edit mode; in
// reading mode the Book's text on Directories whose watermark flag
// (`directoryFlag`) is 1, nothing on the others, and the fixed text when
// the Book sets none.
std::string pdfWatermark(const PageLook& look, std::uint8_t directoryFlag);

// A web Page (or a picture's wrapper page) as the browser shows it in
// reading mode: poured into `templ` when one is given, then given the
// transition and the scroll script when the look asks for them. nullopt
// when nothing changes.
std::optional<std::string> dressForReading(std::string_view page, bool webPage,
                                           const std::string* templ, std::string_view name,
                                           const PageLook& look);

// "qzwsexepath+" in a web Page stands for the program's media folder.
std::optional<std::string> withMediaFolder(std::string_view page, std::string_view folder);

}  // namespace qz::pages
