// One surface that shows Pages of some kinds. The display asks each view
// whether it shows a surface and hands it the Page: from memory for the
// kinds decoded there, from a file for the others.
#pragma once

#include <QPrinter>
#include <QString>
#include <QWidget>
#include <filesystem>
#include <string>
#include <vector>

#include "format/directory_record.h"
#include "pages/page_plan.h"

namespace qz::app {

struct ShownPage {
    pages::PagePlan plan;
    store::DirectoryRecord record;
    std::string bytes;           // the Page itself, for kinds decoded in memory
    std::filesystem::path file;  // the Page as a file, for the others
    QString url;                 // a web address
    bool readOnly = true;
    // Files written in the work folder to show it (wrapper pages, dressed
    // copies): removed with the Page.
    std::vector<std::filesystem::path> made;
    // Folders besides the file's own whose files the Page may load (the
    // work folder, a linked page's or picture's folder, the media folder).
    std::vector<std::filesystem::path> readable;
    // The Book's web template could not be applied: the Page is shown
    // without it, and the failure is reported.
    bool templateFailed = false;
};

class PageView {
  public:
    virtual ~PageView() = default;
    virtual QWidget* widget() = 0;
    virtual bool shows(pages::Surface s) const = 0;
    // False when the Page could not be shown; `why` then says so.
    virtual bool show(const ShownPage& page, QString& why) = 0;
    // Lets go of the Page shown (files it holds, memory).
    virtual void clear() {}

    // Finds `text` after the current place (before it when `backward`)
    // and shows it; false when it is not there or the view cannot search.
    virtual bool find(const QString& text, bool backward) {
        (void)text;
        (void)backward;
        return false;
    }
    // Zooms in (steps > 0) or out; false where the view has no zoom.
    virtual bool zoom(int steps) {
        (void)steps;
        return false;
    }
    // Prints the Page; false where the view cannot (the web view prints
    // after this returns, as its page is laid out for the printer).
    virtual bool print(QPrinter& printer) {
        (void)printer;
        return false;
    }
};

}  // namespace qz::app
