// The Page area: one view per surface in a stack, and the dispatch of a
// Directory's Page to the view of its kind. Pages shown from a file are
// first written to the work folder on a worker thread; choosing another
// Directory meanwhile stops that work and its Page is never shown.
#pragma once

#include <QStackedWidget>
#include <atomic>
#include <filesystem>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

#include "app/viewer/message_page_view.h"
#include "app/viewer/pdf_page_view.h"
#include "app/viewer/picture_page_view.h"
#include "app/viewer/text_page_view.h"
#include "app/viewer/web_page_view.h"
#include "book/open_book.h"
#include "pages/link_files.h"
#include "pages/page_plan.h"
#include "pages/page_template.h"
#include "platform/running_programs.h"

namespace qz::app {

class ErrorReporter;

class PageDisplay : public QStackedWidget {
    Q_OBJECT
  public:
    explicit PageDisplay(QWidget* parent = nullptr);
    ~PageDisplay() override;

    // Shows the Page of Directory `index` (absolute) of `book`.
    void showDirectory(const store::OpenBook& book, long index, const QString& programName);
    void clearPage();
    // Shows a page (or media) the Page's own links lead to, in the web
    // view; it may read its own folder, and, when `readable` is given,
    // the files below those folders instead of the last Page's.
    void showAddress(const QUrl& url, const std::vector<std::filesystem::path>& readable = {});
    // Stops work in flight and waits for it (before the Book changes).
    void settle();
    // Whether a Page was being made ready when settle() stopped it, so
    // that it is still to be shown.
    bool interrupted() const { return interrupted_; }

    // The program's folder and the work root, where linked files may lie.
    void setProgramPlaces(std::filesystem::path programFolder, std::filesystem::path workRoot) {
        places_.programFolder = std::move(programFolder);
        places_.workRoot = std::move(workRoot);
    }
    // The places a link of `book` is looked for in.
    pages::LinkPlaces linkPlaces(const store::OpenBook& book) const {
        pages::LinkPlaces p = places_;
        p.bookFolder = book.path().parent_path();
        return p;
    }

    // Where a Page that cannot be shown, or a web template that cannot be
    // applied, is reported (the error box and the error log); unset: the
    // Page area's message says it alone.
    void reportErrorsTo(ErrorReporter* errors) { errors_ = errors; }

    // The interface settings the Page area follows (reading mode, effects).
    void setLook(const pages::PageLook& look);
    const pages::PageLook& look() const { return look_; }

    // Opens a file with the desktop's program for it; false when there is none.
    std::function<bool(const std::filesystem::path&)> openOutside;
    // Where outside viewers are placed (beside the tree), in screen
    // coordinates; unset: they stay where they come up.
    std::function<QRect()> viewerArea;
    // Where an archive Page is exported to (the save dialog "导出文件",
    // proposing `name`); empty when the user cancels.
    std::function<std::filesystem::path(const QString& name)> chooseExportFile;
    // Makes a PDF of an Office document (on the worker thread); unset when
    // nothing here can. `keep`: the PDF may outlive the session (not for the
    // Pages of protected Books or Directories).
    std::function<Status(const std::filesystem::path& source, const std::filesystem::path& pdf,
                         const std::atomic<bool>& stop, bool keep)>
        convertToPdf;

    TextPageView& text() { return *text_; }
    PicturePageView& picture() { return *picture_; }
    PdfPageView& pdf() { return *pdf_; }
    WebPageView& web() { return *web_; }
    MessagePageView& message() { return *message_; }
    PageView* current() const { return current_; }

  signals:
    // The Page of `index` is on screen (or its message is).
    void shown(long index);
    // Directory `index` is linked to an outside file that is not there;
    // `text` says so for the location bar.
    void linkMissing(const QString& text, long index);

  private:
    void present(long index, ShownPage page);
    // Shows why the Page of `index` is not shown; a `step` above 0 also
    // reports it, with what `page` says of the Page for the error log.
    void fail(long index, const QString& why, int step = 0, const ShownPage* page = nullptr);
    void showIn(PageView& view);
    void removeWritten();
    void openWithDesktop(ShownPage& page);
    void runProgramPage(ShownPage& page);
    void placeViewer(const ShownPage& page);
    void exportPage(const store::OpenBook& book, long index, ShownPage page, const QString& name);

    std::unique_ptr<TextPageView> text_;
    std::unique_ptr<PicturePageView> picture_;
    std::unique_ptr<PdfPageView> pdf_;
    std::unique_ptr<WebPageView> web_;
    std::unique_ptr<MessagePageView> message_;
    std::vector<PageView*> views_;
    PageView* current_ = nullptr;

    pages::TempNames names_;
    platform::RunningPrograms programs_;
    pages::LinkPlaces places_;
    std::uint64_t generation_ = 0;
    bool awaiting_ = false;  // a worker's Page is on its way
    bool interrupted_ = false;
    std::shared_ptr<std::atomic<bool>> cancel_;
    std::thread worker_;
    std::size_t chmFolders_ = 0;
    ErrorReporter* errors_ = nullptr;
    pages::PageLook look_;
    std::filesystem::path templateFolder_;  // where the Book's web template was unpacked
    // The files and folders written for the Page shown.
    std::vector<std::filesystem::path> written_;
};

}  // namespace qz::app
