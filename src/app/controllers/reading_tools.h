// The reader's tools around the shown Page: printing it (through the print
// dialog, or to a PDF file, which needs no printer), full-screen reading
// and back, and the word counts of the Page and of the whole Book (the
// latter as a job, through the search's text cache).
#pragma once

#include <QObject>
#include <QString>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "app/session/job.h"

class QAction;
class QBoxLayout;
class QMainWindow;
class QMenu;
class QPrinter;
class QToolBar;
class QToolButton;
class QWidget;

namespace qz::app {

class BookSession;
class PageDisplay;
class SearchController;

class ReadingTools : public QObject {
    Q_OBJECT
  public:
    // `leftPanel`: the tabs beside the Page area, hidden in full screen.
    ReadingTools(BookSession& session, PageDisplay& display, SearchController& searches,
                 QMainWindow& window, QWidget& leftPanel);
    ~ReadingTools() override;

    // The print menu's entries; the buttons of the row over the Page (which
    // stays in full screen, so that "恢复视窗" is at hand there).
    void fillMenu(QMenu& menu);
    void fillRow(QBoxLayout& row);
    // Buttons in the row for the tool bar's previous and next Directory,
    // shown only in full screen, where the tool bar is not.
    void addSteps(QAction& previous, QAction& next);

    // "打印(&P)": the print dialog, then the shown Page's view prints.
    Outcome print();
    // "打印到PDF": the same into a PDF file the user names.
    Outcome printToPdf();
    Outcome printToPdf(const QString& file);

    // "全屏" / "全屏显示" and "恢复视窗" (also Esc).
    void enterFullScreen();
    void leaveFullScreen();
    bool isFullScreen() const { return full_; }

    // "统计当前文档字数".
    void countPage();
    // "统计总字数(&M)": on a worker, with the progress panel and its cancel.
    Outcome countBook();

    // Set by tests; by default they ask the system and the user.
    std::function<bool()> hasPrinter;
    std::function<bool(QPrinter&)> printDialog;
    std::function<QString(const QString& proposed)> choosePdfFile;

  private:
    Outcome printWith(std::unique_ptr<QPrinter> printer, const QString& pdfFile);
    QString documentName() const;
    // The characters and lines of the text in the editor (its whole Page).
    std::pair<std::uint64_t, int> editorCount() const;
    void tell(const QString& text);

    BookSession& s_;
    PageDisplay& display_;
    SearchController& searches_;
    QMainWindow& window_;
    QWidget& left_;
    QToolButton* fullButton_ = nullptr;
    QToolButton* restoreButton_ = nullptr;
    QBoxLayout* row_ = nullptr;
    QToolButton* previousButton_ = nullptr;
    QToolButton* nextButton_ = nullptr;
    QAction* escape_ = nullptr;
    long shown_ = -1;  // the Directory whose Page is on screen
    // A web page prints after the call; its printer lives until then.
    std::unique_ptr<QPrinter> pending_;
    bool printing_ = false;
    // What full screen hid or changed, to put back.
    bool full_ = false;
    bool wasMaximized_ = false;
    bool leftShown_ = false;
    bool menuShown_ = false;
    int editorFrame_ = 0;  // the editor's frame shape
    std::vector<QToolBar*> barsHidden_;
};

}  // namespace qz::app
