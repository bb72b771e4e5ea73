// How the Page browser moves between documents. It never jumps from one
// document straight to another: it loads a neutral page first, and the
// neutral page's completion loads the real one, so whatever held the old
// document lets go of it and may save it first. Web Pages and pictures go
// straight to their file.
#pragma once

#include <string>
#include <string_view>

namespace qz::pages {

// Marker files in the program folder that switch the save on leaving off.
struct LeaveMarkers {
    bool noSave = false;    // "nosave": never
    bool noWords = false;   // "nowords": not for ".doc"
    bool noSheets = false;  // "noxls": not for ".xls"
    bool noSlides = false;  // "noppts": not for ".pp"
};

// `webbroserissave`: whether the document at `address` is saved in place
// before the browser leaves it. Office documents are; a web Page only
// while it is being edited (design mode).
bool saveWhenLeaving(std::string_view address, bool designMode, const LeaveMarkers& markers);

class BrowserSteps {
  public:
    enum class First { Blank, PageFile, BlankCopy, MediaPage };

    // `naviblank(mode)` for a Page of `kind` whose file (or address) is
    // `pageFile`: where the browser goes first. Mode 0 forgets the Page
    // file; 3 shows a fresh copy of the blank page; 7 and 70 go straight
    // to the file for web Pages, pictures and wrapper pages; 20 is the
    // media page.
    First naviblank(int mode, int kind, std::string pageFile);
    // Whether leaving the current document offers it a save (not in
    // modes 5, 6, 7).
    static bool offersSave(int mode) { return mode != 5 && mode != 6 && mode != 7; }

    // A document finished loading: the address to load next (the Page
    // file after the neutral page), or empty when the browser stays.
    std::string loaded(std::string_view address);

    const std::string& pageFile() const { return pageFile_; }
    // 0 idle, 1 neutral page loaded and the Page to follow, 3 blank page.
    int step() const { return step_; }

  private:
    std::string pageFile_;
    int step_ = 0;
};

}  // namespace qz::pages
