/*
 * Reading-side tools for the main window: printing or PDF export of the shown Page, word counts
 * for one Page and for the whole Book, and full screen. Printing goes through printWith(). Other
 * views print at once, but the web view is waited on through the engine's finished signals, and
 * those settle an Outcome promise. Full screen records which menu bar, left panel and tool bars
 * were visible and the editor's frame, and leaveFullScreen() restores exactly those. shown_
 * follows the display's shown signal, so counting can tell whether the editor holds the current
 * Page.
 */
#include "app/controllers/reading_tools.h"

#include <QAction>
#include <QBoxLayout>
#include <QDir>
#include <QFileDialog>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPrintDialog>
#include <QPrinter>
#include <QPrinterInfo>
#include <QToolBar>
#include <QToolButton>
#include <QWebEngineView>

#include "app/controllers/search_controller.h"
#include "app/session/book_session.h"
#include "app/viewer/page_display.h"
#include "search/word_count.h"

namespace qz::app {

namespace {
const char* kNoPrinter = "请先安装打印机！";
const char* kCannotPrint = "当前页面不能打印";
const char* kPrintFailed = "打印失败";
}  // namespace

ReadingTools::ReadingTools(BookSession& session, PageDisplay& display, SearchController& searches,
                           QMainWindow& window, QWidget& leftPanel)
    : s_(session), display_(display), searches_(searches), window_(window), left_(leftPanel) {
    // These hooks default to the real printer list and dialogs. Replacing them after construction
    // changes what print() and printToPdf() ask.
    hasPrinter = [] { return !QPrinterInfo::availablePrinters().isEmpty(); };
    printDialog = [this](QPrinter& printer) {
        QPrintDialog dialog(&printer, &window_);
        return dialog.exec() == QDialog::Accepted;
    };
    choosePdfFile = [this](const QString& proposed) {
        return QFileDialog::getSaveFileName(&window_, QStringLiteral("打印到PDF"), proposed,
                                            QStringLiteral("PDF文件(*.pdf)"));
    };
    // The index of the Page last displayed. It is reset to -1 when another Book opens, so an index
    // from the old Book never matches.
    connect(&display_, &PageDisplay::shown, this, [this](long index) { shown_ = index; });
    connect(&s_, &BookSession::opened, this, [this] { shown_ = -1; });
    // Esc is attached to the window but stays disabled outside full screen, so it does not take
    // the key from other uses.
    escape_ = new QAction(this);
    escape_->setShortcut(Qt::Key_Escape);
    escape_->setEnabled(false);  // only in full screen: Esc means more elsewhere
    connect(escape_, &QAction::triggered, this, &ReadingTools::leaveFullScreen);
    window_.addAction(escape_);
}

ReadingTools::~ReadingTools() = default;

void ReadingTools::fillMenu(QMenu& menu) {
    menu.addAction(QStringLiteral("打印(&P)"), this, [this] { (void)print(); });
    menu.addAction(QStringLiteral("打印到PDF"), this, [this] { (void)printToPdf(); });
    menu.addSeparator();
    menu.addAction(QStringLiteral("统计当前文档字数"), this, &ReadingTools::countPage);
    menu.addAction(QStringLiteral("统计总字数(&M)"), this, [this] { (void)countBook(); });
    menu.addSeparator();
    menu.addAction(QStringLiteral("全屏"), this, &ReadingTools::enterFullScreen);
}

void ReadingTools::fillRow(QBoxLayout& row) {
    // Each button's text doubles as its tooltip, and the button is connected to this object's
    // slot.
    auto button = [&](const char* text, auto slot) {
        auto* b = new QToolButton;
        b->setText(QString::fromUtf8(text));
        b->setToolTip(QString::fromUtf8(text));
        b->setAutoRaise(true);
        connect(b, &QToolButton::clicked, this, slot);
        row.addWidget(b);
        return b;
    };
    button("打印", [this] { (void)print(); });
    fullButton_ = button("全屏显示", [this] { enterFullScreen(); });
    restoreButton_ = button("恢复视窗", [this] { leaveFullScreen(); });
    restoreButton_->hide();
    // The row is remembered for addSteps(), which does nothing unless fillRow() ran first.
    row_ = &row;
}

void ReadingTools::addSteps(QAction& previous, QAction& next) {
    if (!row_) return;
    auto button = [&](QAction& a) {
        auto* b = new QToolButton;
        b->setDefaultAction(&a);
        b->setAutoRaise(true);
        b->hide();
        // Each button goes just before the full-screen button, so the row reads print, previous,
        // next, full screen, restore.
        row_->insertWidget(row_->indexOf(fullButton_), b);
        return b;
    };
    previousButton_ = button(previous);
    nextButton_ = button(next);
}

void ReadingTools::tell(const QString& text) {
    s_.prompter().message(text.toStdString());
}

QString ReadingTools::documentName() const {
    const auto stem = s_.book().path().stem().string();
    // A Book with an empty stem, such as an unsaved one, is named after the program.
    return stem.empty() ? s_.programName() : QString::fromStdString(stem);
}

Outcome ReadingTools::print() {
    // An empty Book prints nothing and shows no message.
    if (s_.book().tree().main().empty()) return readyOutcome(false);
    if (!hasPrinter()) {
        // "打印到PDF" beside it needs none.
        tell(QString::fromUtf8(kNoPrinter));
        return readyOutcome(false);
    }
    auto printer = std::make_unique<QPrinter>(QPrinter::HighResolution);
    printer->setDocName(documentName());
    if (!printDialog(*printer)) return readyOutcome(false);
    return printWith(std::move(printer), {});
}

Outcome ReadingTools::printToPdf() {
    if (s_.book().tree().main().empty()) return readyOutcome(false);
    const QString file = choosePdfFile(QDir::home().filePath(documentName() + ".pdf"));
    if (file.isEmpty()) return readyOutcome(false);
    return printToPdf(file);
}

Outcome ReadingTools::printToPdf(const QString& file) {
    auto printer = std::make_unique<QPrinter>(QPrinter::HighResolution);
    printer->setDocName(documentName());
    printer->setOutputFormat(QPrinter::PdfFormat);
    printer->setOutputFileName(file);
    return printWith(std::move(printer), file);
}

Outcome ReadingTools::printWith(std::unique_ptr<QPrinter> printer, const QString& pdfFile) {
    PageView* view = display_.current();
    if (!view) {
        tell(QString::fromUtf8(kCannotPrint));
        return readyOutcome(false);
    }
    // Views other than the web view print synchronously, so the outcome is settled at once.
    if (view != &display_.web()) {
        const bool ok = view->print(*printer);
        if (!ok) tell(QString::fromUtf8(kCannotPrint));
        return readyOutcome(ok);
    }
    // The web engine lays the page out for paper and answers later; one
    // print at a time.
    if (printing_) {
        tell(QString::fromUtf8(BookSession::kBusy));
        return readyOutcome(false);
    }
    printing_ = true;
    OutcomePromise promise;
    // end clears the busy flag, releases any printer kept for a paper print, reports a failure,
    // and settles the promise.
    auto end = [this, promise](bool ok) {
        printing_ = false;
        pending_.reset();
        if (!ok) tell(QString::fromUtf8(kPrintFailed));
        promise.set(ok);
    };
    QWebEngineView* web = display_.web().view();
    if (!pdfFile.isEmpty()) {
        // SingleShotConnection drops the handler after its first signal, so repeated prints do not
        // stack up handlers.
        connect(
            web->page(), &QWebEnginePage::pdfPrintingFinished, this,
            [end](const QString&, bool ok) { end(ok); }, Qt::SingleShotConnection);
        web->page()->printToPdf(pdfFile, printer->pageLayout());
    } else {
        // The paper printer is kept in pending_ until printFinished, because the engine prints
        // with it after this method returns.
        pending_ = std::move(printer);
        connect(web, &QWebEngineView::printFinished, this, end, Qt::SingleShotConnection);
        display_.web().print(*pending_);
    }
    return promise.future();
}

void ReadingTools::enterFullScreen() {
    // Repeated calls are ignored, so the state saved by the first call is the one restored.
    if (full_) return;
    full_ = true;
    wasMaximized_ = window_.isMaximized();
    // Asked of the window, not the screen: at start-up it is not shown yet.
    leftShown_ = left_.isVisibleTo(&window_);
    menuShown_ = window_.menuBar()->isVisibleTo(&window_);
    barsHidden_.clear();
    // The steps are at hand in full screen as far as they were on the tool
    // bar, and only when there is somewhere to step to.
    bool steps = false;
    // Only bars visible at this moment are hidden and recorded, so leaving full screen shows only
    // those. The step buttons follow the visibility of the previous action, and only when a
    // visible bar holds that action.
    for (QToolBar* bar : window_.findChildren<QToolBar*>())
        if (bar->isVisibleTo(&window_)) {
            if (previousButton_ && bar->actions().contains(previousButton_->defaultAction()))
                steps = previousButton_->defaultAction()->isVisible();
            bar->hide();
            barsHidden_.push_back(bar);
        }
    // With a single Page (main size 1) there is nowhere to step, so the step buttons stay hidden.
    steps = steps && s_.book().tree().main().size() > 1;
    if (previousButton_) previousButton_->setVisible(steps);
    if (nextButton_) nextButton_->setVisible(steps);
    window_.menuBar()->hide();
    left_.hide();
    // The text runs to the screen's edges.
    editorFrame_ = display_.text().editor()->frameShape();
    display_.text().editor()->setFrameShape(QFrame::NoFrame);
    if (fullButton_) fullButton_->hide();
    if (restoreButton_) restoreButton_->show();
    escape_->setEnabled(true);
    window_.showFullScreen();
}

void ReadingTools::leaveFullScreen() {
    if (!full_) return;
    full_ = false;
    // Esc is disabled before the window is restored, so it cannot trigger a second leave.
    escape_->setEnabled(false);
    if (wasMaximized_)
        window_.showMaximized();
    else
        window_.showNormal();
    if (menuShown_) window_.menuBar()->show();
    if (leftShown_) left_.show();
    // The frame saved on entry is restored from its stored integer.
    display_.text().editor()->setFrameShape(static_cast<QFrame::Shape>(editorFrame_));
    for (QToolBar* bar : barsHidden_) bar->show();
    barsHidden_.clear();
    if (restoreButton_) restoreButton_->hide();
    if (fullButton_) fullButton_->show();
    // The step buttons are always hidden outside full screen; only enterFullScreen() shows them.
    if (previousButton_) previousButton_->hide();
    if (nextButton_) nextButton_->hide();
}

std::pair<std::uint64_t, int> ReadingTools::editorCount() const {
    const QString text = display_.text().editor()->toPlainText();
    // Empty text gives {0, 0}; the document's block count would still report one line.
    if (text.isEmpty()) return {0, 0};
    const QByteArray utf8 = text.toUtf8();
    return {search::countCharacters(std::string_view(utf8.constData(), utf8.size()), true),
            display_.text().editor()->document()->blockCount()};
}

void ReadingTools::countPage() {
    const auto& book = s_.book();
    const long i = book.tree().current();
    const auto& main = book.tree().main();
    // An index outside the main list, or a record with no countable text, only gets a message.
    if (i < 0 || static_cast<std::size_t>(i) >= main.size() ||
        !search::hasCountableText(main[i].record)) {
        tell(QString::fromUtf8(search::kNotCountable));
        return;
    }
    const auto& r = main[i].record;
    std::uint64_t count = 0;
    // A text Page is counted as the editor has it (edits not yet stored
    // included); once it is all there.
    if (r.istxt() == 0 && r.htl() == 0 && shown_ == i && display_.current() == &display_.text() &&
        !display_.text().filling()) {
        count = editorCount().first;
    } else {
        // Otherwise the Page is counted from its stored content, using the search cache and
        // extractors.
        auto n = search::countPageWords(book, r, &searches_.textCache(), searches_.extractors());
        if (!n) {
            tell(QString::fromStdString(n.error().message));
            return;
        }
        count = *n;
    }
    tell(QString::fromUtf8(search::kPageWords) + QString::number(count));
}

Outcome ReadingTools::countBook() {
    if (!s_.mayStart()) return readyOutcome(false);
    // The result is shared between the worker closure and the done callback, so it stays alive
    // until both have finished.
    auto result = std::make_shared<search::BookWordCount>();
    const store::OpenBook& book = s_.book();
    auto* cache = &searches_.textCache();
    auto extractors = searches_.extractors();
    auto job = Job::onWorker({.text = QStringLiteral("正在统计字数")},
                             [&book, cache, extractors, result](Progress& progress) -> Status {
                                 *result =
                                     search::countBookWords(book, cache, extractors, &progress);
                                 return Ok{};
                             });
    OutcomePromise promise;
    const bool started = s_.start(std::move(job), [this, result, promise](Job&) {
        // A cancelled count settles false and shows nothing.
        if (result->cancelled) {
            promise.set(false);
            return;
        }
        // Page figures come from the editor only when the text view is current; in any other view
        // they are reported as zero.
        const auto [characters, lines] = display_.current() == &display_.text()
                                             ? editorCount()
                                             : std::pair<std::uint64_t, int>{0, 0};
        tell(QString::fromUtf8(search::kBookWords) + QString::number(result->characters) + "\n" +
             QString::fromUtf8(search::kPageWords) + QString::number(characters) + "\n" +
             QString::fromUtf8(search::kPageLines) + QString::number(lines));
        promise.set(true);
    });
    // If the session refuses the job, false is returned directly and the promise is never used.
    if (!started) return readyOutcome(false);
    return promise.future();
}

}  // namespace qz::app
