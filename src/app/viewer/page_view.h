// One surface that shows Pages of some kinds. The display asks each view
// whether it shows a surface and hands it the Page: from memory for the
// kinds decoded there, from a file for the others.
#pragma once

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
};

}  // namespace qz::app
