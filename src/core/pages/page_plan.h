// What showing a Page takes, decided from its Directory record alone: the
// surface that shows its kind, whether it must first be written to a file
// in the work folder and under which name, or the message that stands in
// for it, each as the kind's row in format/page_kinds says. Reading the
// Page is the item owner's (OpenBook::copyPage); the front end carries the
// plan out.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "format/directory_record.h"
#include "format/page_kinds.h"

namespace qz::pages {

// The surface that shows a kind (format/page_kinds).
using Surface = store::PageSurface;

// Where the Page comes from.
enum class PageSource { Stored, LinkedFile, WebAddress, None };

struct PagePlan {
    Surface surface = Surface::Empty;
    PageSource source = PageSource::None;
    std::uint8_t kind = 0;
    // The name in the work folder a stored Page is written to first
    // (UTF-8, no folder; for a web Page the folder it is unpacked into);
    // empty when it is read into memory or not at all.
    std::string fileName;
    std::string message;  // for Surface::Message
};

// The counters behind temporary names: they only grow while the program
// runs, so a file a viewer still holds is never written over.
class TempNames {
  public:
    static std::size_t next(std::size_t& counter) { return ++counter; }
    // The next number of a kind's counter.
    std::size_t next(store::WorkCounter counter);

    std::size_t web_ = 0, document_ = 0, sheet_ = 0, slide_ = 0, wps_ = 0, visio_ = 0;
};

// `index` is the Directory's absolute index; `clock` "hhnnsszz" names CAD
// files; `newerMessage` is the text for kinds this version does not know.
PagePlan planPage(const store::DirectoryRecord& r, std::size_t index, TempNames& names,
                  const std::string& clock, const std::string& newerMessage);

// Pictures the picture view leaves to the browser, through the picture
// wrapper page: GIF always; the others when the Directory shows pictures
// as a web page or opens them apart (lks -1). TIFF, which no browser
// shows, always stays in the view.
bool pictureInWrapper(const store::DirectoryRecord& r);

// What stands in for an Office Page (kinds 2, 3, 7, 25, 42, 43, 47) when
// nothing here can show it; empty for other kinds.
std::string notInstalledMessage(std::uint8_t kind);

// "35、Office文档只允许Office软件打开": a Book read with this setting on
// wants its Office Pages shown by Office itself, which this system does
// not have, so no other program stands in: the plan becomes the kind's
// "not installed" message. Other Pages, and edit mode, stay as planned.
void keepOfficeToOffice(PagePlan& plan, bool readingMode, bool officeOnly);

// The work-folder name of an Office Page shown as PDF: one per Directory
// and Page length, so a second showing reuses it.
std::string officePdfName(const store::DirectoryRecord& r);

// The word in the title of the program that shows an outside kind's file
// (Visio, AutoCAD, 3DMAX, PhotoShop), by which its window is placed beside
// the tree; nullptr for other kinds.
const char* viewerTitleWord(std::uint8_t kind);

// What a surface is called in `qzdoc-cli show`.
const char* surfaceName(Surface s);

}  // namespace qz::pages
