#include "pages/browser_steps.h"

#include "text/gbk_bytes.h"

namespace qz::pages {

namespace {

bool contains(std::string_view s, std::string_view part) {
    return s.find(part) != std::string_view::npos;
}

}  // namespace

bool saveWhenLeaving(std::string_view address, bool designMode, const LeaveMarkers& m) {
    const std::string a = text::lowerAsciiBytes(address);
    const bool office =
        contains(a, ".xls") || contains(a, ".doc") || contains(a, ".ppt") || contains(a, ".pps");
    const bool web = contains(a, ".htm");
    if (!office && !web) return false;
    if (!office && !designMode) return false;  // a web Page not being edited
    if (m.noSave) return false;
    if (m.noSlides && contains(a, ".pp")) return false;
    if (m.noWords && contains(a, ".doc")) return false;
    if (m.noSheets && contains(a, ".xls")) return false;
    return true;
}

BrowserSteps::First BrowserSteps::naviblank(int mode, int kind, std::string pageFile) {
    pageFile_ = mode == 0 ? std::string() : std::move(pageFile);
    step_ = mode == 6 || mode == 7 ? 1 : mode;
    if (mode == 3) return First::BlankCopy;
    if (mode == 20) return First::MediaPage;
    // Flash only when it is shown through its wrapper page.
    const bool direct = kind >= 10 && kind <= 16 &&
                        (kind != 13 || text::lowerAsciiBytes(pageFile_).ends_with(".htm"));
    if ((mode == 7 && direct) || mode == 70) return First::PageFile;
    return First::Blank;
}

std::string BrowserSteps::loaded(std::string_view address) {
    const bool neutral = address.empty() || address == "about:blank";
    if (step_ != 1) return {};
    // Any document completing ends the step: a page that later loads the
    // neutral page itself does not bring the Page back.
    step_ = 0;
    return neutral ? pageFile_ : std::string();
}

}  // namespace qz::pages
