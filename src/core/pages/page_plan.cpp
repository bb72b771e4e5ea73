/*
 * Turns a Directory record into a PagePlan by looking up its kind's row with store::pageKind and
 * reading the surface, message, work-name rule and picture-wrapper rule from it. planPage chooses
 * the source, the surface and the work-folder file name. The file name comes from per-kind
 * counters in TempNames, which the caller keeps across calls so the numbers keep growing.
 * keepOfficeToOffice adjusts a finished plan afterwards, and the other functions are small lookups
 * on the same row or on the surface enum.
 */
#include "pages/page_plan.h"

namespace qz::pages {

// Each work counter maps to its own member, so two Web calls give 1 and then 2 whatever other
// kinds did between them. None gives 0 and moves no counter.
std::size_t TempNames::next(store::WorkCounter counter) {
    using W = store::WorkCounter;
    switch (counter) {
        case W::Web:
            return next(web_);
        case W::Document:
            return next(document_);
        case W::Sheet:
            return next(sheet_);
        case W::Slide:
            return next(slide_);
        case W::Wps:
            return next(wps_);
        case W::Visio:
            return next(visio_);
        case W::None:
            break;
    }
    return 0;
}

namespace {

// The work-folder name of a stored Page of kind `k`, as its row names it.
std::string workName(const store::PageKind& k, const store::DirectoryRecord& r, std::size_t index,
                     TempNames& n, const std::string& clock) {
    // For example, Counted with prefix "p", extension ".htm" and the counter at 0 gives "p1.htm".
    // CountedFolder drops the extension, Guid uses neither prefix nor counter, and NumberedClock
    // puts the index before the clock: index 12 and clock "10305520" give "1210305520" plus the
    // extension.
    const std::string prefix(k.workPrefix), ext(k.extension);
    using enum store::WorkName;
    switch (k.workName) {
        case None:
            return {};
        case Counted:
            return prefix + std::to_string(n.next(k.counter)) + ext;
        case CountedFolder:
            return prefix + std::to_string(n.next(k.counter));
        case GuidCounted:
            // The GUID keeps its braces as the record holds it.
            return prefix + r.directoryId() + std::to_string(n.next(k.counter)) + ext;
        case Guid:
            return r.directoryId() + ext;
        case Numbered:
            return prefix + std::to_string(index) + ext;
        case NumberedClock:
            return std::to_string(index) + clock + ext;
    }
    // Reached only for a value outside the enum: no name.
    return {};
}

}  // namespace

std::string notInstalledMessage(std::uint8_t kind) {
    const store::PageKind* k = store::pageKind(kind);
    // A kind with no row gives an empty message.
    return k ? std::string(k->notInstalled) : std::string();
}

void keepOfficeToOffice(PagePlan& plan, bool readingMode, bool officeOnly) {
    // Only an Office surface in reading mode with the setting on is changed.
    if (!readingMode || !officeOnly || plan.surface != Surface::Office) return;
    plan.surface = Surface::Message;
    plan.message = notInstalledMessage(plan.kind);
    // Cleared so that nothing is written to the work folder for the message.
    plan.fileName.clear();
}

bool pictureInWrapper(const store::DirectoryRecord& r) {
    const store::PageKind* k = store::pageKind(r.istxt());
    // A kind with no row is treated as Never.
    switch (k ? k->wrapper : store::PictureWrapper::Never) {
        case store::PictureWrapper::Always:
            return true;
        case store::PictureWrapper::WhenAsked:
            // Either flag is enough: pictures shown as a web page, or lks -1.
            return r.picturesAsWebPage() != 0 || r.lks() == -1;
        case store::PictureWrapper::Never:
            break;
    }
    return false;
}

std::string officePdfName(const store::DirectoryRecord& r) {
    // ID "{A}" with length 2048 gives "office{A}-2048.pdf"; the same Directory and length always
    // give the same name.
    return "office" + r.directoryId() + "-" + std::to_string(r.flen()) + ".pdf";
}

const char* viewerTitleWord(std::uint8_t kind) {
    const store::PageKind* k = store::pageKind(kind);
    return k ? k->viewerTitleWord : nullptr;
}

const char* surfaceName(Surface s) {
    switch (s) {
        case Surface::Empty:
            return "empty";
        case Surface::RichText:
            return "rich text";
        case Surface::PlainText:
            return "plain text";
        case Surface::Web:
            return "web";
        case Surface::Picture:
            return "picture";
        case Surface::Pdf:
            return "pdf";
        case Surface::Office:
            return "office";
        case Surface::Chm:
            return "chm";
        case Surface::Outside:
            return "outside program";
        case Surface::Export:
            return "export";
        case Surface::Message:
            return "message";
    }
    return "";
}

PagePlan planPage(const store::DirectoryRecord& r, std::size_t index, TempNames& n,
                  const std::string& clock, const std::string& newerMessage) {
    PagePlan p;
    p.kind = r.istxt();
    // A web address returns here with its kind set and no counter moved.
    if (r.linkType() == 2) {
        p.surface = Surface::Web;
        p.source = PageSource::WebAddress;
        return p;
    }
    // Anything that is neither linked nor stored with a positive length and a positive ft keeps
    // source None and surface Empty.
    if (r.linkType() == 1)
        p.source = PageSource::LinkedFile;
    else if (r.flen() > 0 && r.ft() > 0)
        p.source = PageSource::Stored;
    else
        return p;  // an empty Page
    const store::PageKind* k = store::pageKind(p.kind);
    // This is checked only after the source is known, so an empty Page of an unknown kind still
    // plans as empty.
    if (!k) {  // made by a newer version
        p.surface = Surface::Message;
        p.message = newerMessage;
        return p;
    }
    p.surface = k->surface;
    // A rich-text Page with lks -1 is shown as plain text.
    if (p.surface == Surface::RichText && r.lks() == -1) p.surface = Surface::PlainText;
    p.message = std::string(k->message);
    // A linked file is shown where it is: only a stored Page is written out,
    // but the counter moves for both.
    std::string name = workName(*k, r, index, n, clock);
    // Under the None rule the name is empty, so even a stored Page gets no file.
    if (p.source == PageSource::Stored) p.fileName = std::move(name);
    return p;
}

}  // namespace qz::pages
