/*
 * Drives searching in the open Book: search() builds a request from the panel and the live
 * settings, runs the core's SearchJob through the session as a job in turns, and lists each new
 * hit in the panel as it arrives, then opens the first hit or reports that none was found. openHit
 * shows a Directory, through the tree view for the main tree or directly for the hidden tree, and
 * markKeywords highlights the query once the display reports the Page shown. The text cache is
 * shared with index building and is cleared when the Book changes and when indexes are built or
 * cleared. The tree filter box and the in-Page find, which goes round at the Page's end, live here
 * too.
 */
#include "app/controllers/search_controller.h"

#include <QCoreApplication>
#include <QInputDialog>
#include <QLineEdit>
#include <QPointer>
#include <QRegularExpression>
#include <QTabWidget>
#include <QTextDocument>
#include <QTimer>
#include <QToolTip>

#include "app/bgr_colour.h"
#include "app/controllers/tree_controller.h"
#include "app/directory_tree_view.h"
#include "app/editor/rich_text_editor.h"
#include "app/gbk_text.h"
#include "app/models/directory_tree_model.h"
#include "app/qt_prompter.h"
#include "app/search_panel.h"
#include "app/session/book_session.h"
#include "app/viewer/page_display.h"
#include "app/viewer/pdf_page_view.h"
#include "app/viewer/text_page_view.h"
#include "app/viewer/web_page_view.h"
#include "platform/document_converter.h"
#include "platform/program_launcher.h"
#include "search/keywords.h"
#include "search/matching.h"
#include "text/gbk_bytes.h"
#include "text/ini_file.h"

namespace qz::app {

namespace fs = std::filesystem;

SearchController::SearchController(BookSession& session, SearchPanel& panel, QLineEdit& filterBox,
                                   TreeController& trees, DirectoryTreeView& view,
                                   PageDisplay& display, QTabWidget& tabs)
    : s_(session),
      trees_(trees),
      view_(view),
      display_(display),
      tabs_(tabs),
      panel_(panel),
      filter_(filterBox) {
    // The extractors get a scratch folder under the work root; officeText is set only when an
    // Office converter is available and otherwise stays empty.
    const fs::path work = s_.paths().workRoot;
    extractors_.scratch = work / "search";
    if (platform::officeConverterAvailable()) {
        extractors_.officeText = [work](const fs::path& file) {
            return platform::documentText(file, work / "office-profile", 120000);
        };
    }
    // By default a web address goes to the platform launcher; tests replace openWeb.
    openWeb = [](const std::string& address) { return platform::openAddress(address); };
    connect(&panel_, &SearchPanel::searchRequested, this, [this] { (void)search(); });
    connect(&panel_, &SearchPanel::hitChosen, this, [this](long i) { openHit(i); });
    connect(&filter_, &QLineEdit::returnPressed, this, [this] { filterTree(filter_.text()); });
    connect(&session, &BookSession::opened, this, &SearchController::bookChanged);
    // Results name Directories by index: a changed tree makes them stale.
    connect(&tabs_, &QTabWidget::currentChanged, this, [this](int) {
        // Only the main tree's size is compared with the size when the results were listed, and
        // only while the panel is visible, so an edit that keeps the count leaves the list in
        // place.
        const std::size_t now = s_.book().tree().main().size();
        if (panel_.isVisible() && now != countWhenListed_) panel_.clearResults();
        // "43.": content search the first time the panel is shown.
        if (tabs_.currentWidget() == &panel_ && !panelShown_) {
            // panelShown_ is set again for each Book in bookChanged, so content mode is chosen by
            // default at most once per Book, and never while content search is turned off.
            panelShown_ = true;
            if (options_.contentByDefault && !options_.noContentSearch)
                panel_.setMode(search::SearchMode::Content);
        }
    });
    // Keywords are marked once the opened hit's Page is on screen.
    connect(&display_, &PageDisplay::shown, this, [this](long) {
        // lastOpened_ is cleared by each new search and by bookChanged, so keywords are marked
        // only on Pages reached through openHit.
        if (!lastOpened_.isEmpty() && panel_.isVisible()) markKeywords();
    });
}

SearchController::~SearchController() = default;

// A file or folder named "qzsearch" beside the program turns the grammar on; an error while
// checking counts as absent.
bool SearchController::grammarOn() const {
    std::error_code ec;
    return fs::exists(s_.paths().programFolder / "qzsearch", ec);
}

// Read anew on each call from the software settings, the Book's settings and its open mode, unlike
// options_, which applyOptions fixes when it runs.
search::SearchOptions SearchController::liveOptions() const {
    const auto& book = s_.book();
    return search::searchOptions(s_.softwareSettings(), book.settings(), book.openMode());
}

void SearchController::applyOptions() {
    options_ = liveOptions();
    panel_.applyOptions(options_);
    if (options_.initialsByDefault) panel_.initialsBox().setChecked(true);
    filter_.setVisible(options_.treeFilterBox);
}

// panelShown_ is true when the search tab is already current, so the tab handler does not switch
// the mode when the user next changes tabs.
void SearchController::bookChanged() {
    applyOptions();
    panelShown_ = tabs_.currentWidget() == &panel_;
    cache_.clear();
    panel_.clearResults();
    lastOpened_.clear();
    filter_.clear();
}

// Ends false without a search when the session cannot start a job, when the query is blank (after
// a message and focus on the box), or when a Book not in reading mode has an empty main tree.
Outcome SearchController::search() {
    if (!s_.mayStart()) return readyOutcome(false);
    auto& book = s_.book();
    const QString typed = panel_.query().trimmed();
    if (typed.isEmpty()) {
        s_.prompter().message("查找的关键词不能为空!");
        panel_.queryBox().setFocus();
        return readyOutcome(false);
    }
    if (!book.readingMode() && book.tree().main().empty()) return readyOutcome(false);
    search::SearchRequest request;
    request.query = toGbkStandIn(typed);
    request.mode = panel_.mode();
    request.initials = panel_.initials();
    const auto options = liveOptions();
    request.wholeQuery = options.plusIsPlain;
    request.grammar = request.mode == search::SearchMode::Content && grammarOn();
    // In Tree display every hit is listed, whatever the first-hit-only choice says.
    request.firstHitOnly = panel_.firstHitOnly() && panel_.display() != SearchPanel::Display::Tree;
    const long current = book.tree().current();
    // The search stays under the current Directory only when that option is on and the current
    // index lies within the absolute count; otherwise the scope is the whole tree.
    if (panel_.underCurrent() && current >= 0 &&
        static_cast<std::size_t>(current) < book.tree().absoluteCount())
        request.under = static_cast<std::size_t>(current);
    const auto scope = search::searchScope(book.tree(), request.mode, request.under);
    const auto keywords =
        search::splitKeywords(text::upperAscii(request.query), request.wholeQuery);
    // An empty keyword list leaves firstKeyword_ empty, which later stops markKeywords at its
    // first check.
    firstKeyword_ = keywords.empty() ? std::string() : keywords.front();
    lastOpened_.clear();

    panel_.clearResults();
    const auto& m = book.tree().main();
    countWhenListed_ = m.size();
    // Hits are listed on this thread in small turns while the core's search
    // runs on its own threads.
    struct Run {
        std::unique_ptr<search::SearchJob> job;
        std::vector<search::SearchHit> hits;
        std::size_t listed = 0;
    };
    // Shared by the starting turn, the listing turns and the completion callback; it keeps the
    // SearchJob alive until completion resets it, and listed counts the hits already added, so
    // each turn adds only the new ones.
    auto run = std::make_shared<Run>();
    // In Tree display a hit goes under its ancestors from the scope's first index on; in the list
    // it carries the full path from the top, as "a/b/".
    auto addHit = [this, scope](std::size_t index) {
        const QString name = nameOf(index);
        if (panel_.display() == SearchPanel::Display::Tree) {
            panel_.addTreeHit(static_cast<long>(index), ancestorsOf(index, scope.first), name);
            return;
        }
        QString path;
        for (const auto& a : ancestorsOf(index, 0)) path += a.second + QStringLiteral("/");
        panel_.addHit(static_cast<long>(index), name, path);
    };
    auto job = Job::inTurns(
        {.text = QStringLiteral("已搜索 ")},
        [this, run, request](Progress& progress) {
            run->job = std::make_unique<search::SearchJob>(s_.book(), request, &cache_, extractors_,
                                                           &progress);
            run->job->start();
        },
        [run, addHit](Progress&) {
            // hits from run->listed onward are new to the panel; returning false ends the turns.
            const bool more = run->job->take(run->hits, false);
            for (; run->listed < run->hits.size(); ++run->listed)
                addHit(run->hits[run->listed].index);
            return more;
        },
        20);
    OutcomePromise promise;
    const bool web = options.webSearch;
    // A cancelled search that found nothing shows no message and goes to no web search; a search
    // with hits opens the first hit in run->hits, cancelled or not.
    const bool started = s_.start(std::move(job), [this, run, promise, typed, web](Job& done) {
        const bool badRule = run->job->badRule();
        run->job.reset();
        if (badRule) s_.prompter().message(search::kBadRule);
        panel_.applyOrder();
        if (run->hits.empty()) {
            if (!done.tracker().cancelled()) {
                s_.prompter().message("没有找到记录");
                if (web) searchTheWeb(typed);
            }
            return promise.set(false);
        }
        openHit(static_cast<long>(run->hits.front().index));
        promise.set(true);
    });
    // When the session refuses the job, the promise is resolved false here.
    if (!started) promise.set(false);
    return promise.future();
}

// An index with no node gives an empty name.
QString SearchController::nameOf(std::size_t index) const {
    const auto* node = s_.book().tree().node(index);
    return node ? fromGbk(node->name) : QString();
}

// For a hidden Directory the hidden tree is walked with local indexes and each ancestor is mapped
// back by adding the main tree's size: with a main size of 10, index 12 is node 2 of the hidden
// tree and its parent 0 comes out as 10. The walk stops at the first ancestor whose absolute index
// is below `from`, and each ancestor is inserted at the front so the list runs from the top;
// `from` 0 keeps every ancestor.
std::vector<std::pair<long, QString>> SearchController::ancestorsOf(std::size_t index,
                                                                    std::size_t from) const {
    // A hidden Directory's ancestors are in the hidden tree, after the main's.
    const auto& t = s_.book().tree();
    const bool hidden = index >= t.main().size();
    const auto& tree = hidden ? t.hidden() : t.main();
    const std::size_t base = hidden ? t.main().size() : 0;
    std::vector<std::pair<long, QString>> out;
    for (long p = tree.parent(index - base); p >= 0 && static_cast<std::size_t>(p) + base >= from;
         p = tree.parent(static_cast<std::size_t>(p)))
        out.insert(out.begin(), {static_cast<long>(static_cast<std::size_t>(p) + base),
                                 fromGbk(tree[static_cast<std::size_t>(p)].name)});
    return out;
}

// The configured address is the "webaddress" entry of section "search" in qzdinipz.ini, empty when
// absent; nothing opens when the built address is empty or openWeb is unset.
void SearchController::searchTheWeb(const QString& query) {
    const std::string configured =
        text::iniReadString(s_.paths().settingsFolder / "qzdinipz.ini", "search", "webaddress", "");
    const std::string address =
        search::webSearchAddress(configured, query.toStdString(), s_.book().bookId());
    if (!address.empty() && openWeb) openWeb(address);
}

void SearchController::openHit(long index) {
    auto& book = s_.book();
    // Indexes at or past the absolute count (main plus hidden tree) are ignored.
    if (index < 0 || static_cast<std::size_t>(index) >= book.tree().absoluteCount()) return;
    // A Book that does not show Directories without content does not open
    // a hit on one either.
    if (const auto& r = book.tree().node(static_cast<std::size_t>(index))->record;
        book.settings().hideEmptyPages() && r.linkType() == 0 && r.flen() < 1)
        return;
    const QString query = panel_.query().trimmed();
    // The same Directory with the same query does nothing; the same Directory with another query
    // only marks the keywords again.
    if (index == book.tree().current() && query == lastOpened_) return;
    lastOpened_ = query;
    // Cleared before marking so that a previous Page's keyword count does not remain as the hint.
    panel_.queryBox().setToolTip(QString());  // the last Page's count
    if (index == book.tree().current()) {
        markKeywords();
        return;
    }
    // Indexes from the main tree's size on belong to the hidden tree; such a Directory is not
    // selected in the tree view, and nothing is shown when passwordCheck is set and refuses it.
    if (static_cast<std::size_t>(index) >= book.tree().main().size()) {
        // The hidden tree is not on screen: shown directly, after its
        // password (a Book open for reading has no edits to keep).
        if (trees_.passwordCheck && !trees_.passwordCheck(index)) return;
        book.tree().setCurrent(index);
        s_.announceCurrent(index);
        return;
    }
    // Choosing it in the tree shows it (after its password and the edit check).
    view_.setCurrentIndex(trees_.mainModel().indexForCore(index));
}

// Keywords are split on ASCII "+" and full-width "＋" unless plus is plain, with blank pieces
// dropped: "苹果+ 香蕉＋" gives "苹果" and "香蕉".
void SearchController::markKeywords() {
    if (firstKeyword_.empty() || panel_.mode() != search::SearchMode::Content) return;
    // The keywords as typed (their letter case is the views' business).
    QStringList keywords;
    const QString query = panel_.query().trimmed();
    const auto options = liveOptions();
    if (options.plusIsPlain)
        keywords << query;
    else
        for (const QString& k : query.split(QRegularExpression(QStringLiteral("[+＋]"))))
            if (!k.trimmed().isEmpty()) keywords << k.trimmed();
    if (keywords.isEmpty()) return;
    auto& display = display_;
    if (!display.current()) return;
    if (display.current() == &display.web()) {
        // Every keyword in the settings' colours; the count in the query
        // box's hint.
        QPointer<QLineEdit> box(&panel_.queryBox());
        display.web().markWords(keywords, fromBgr(options.keywordColour),
                                fromBgr(options.keywordBackground), [box](int count) {
                                    if (!box) return;
                                    const QString hint = QStringLiteral("关键字：%1个").arg(count);
                                    box->setToolTip(hint);
                                    if (box->isVisible())
                                        QToolTip::showText(
                                            box->mapToGlobal(QPoint(0, box->height())), hint, box);
                                });
        return;
    }
    // Rich text and PDF (Office Pages too): the first keyword, from the top.
    if (display.current() == &display.pdf()) {
        display.pdf().findFirst(keywords.front());
        return;
    }
    // In the rich-text view the caret goes to the start so the forward find below finds the first
    // occurrence.
    if (display.current() == &display.text()) {
        auto* edit = display.text().richEditor().text();
        QTextCursor start = edit->textCursor();
        start.movePosition(QTextCursor::Start);
        edit->setTextCursor(start);
    }
    display.current()->find(keywords.front(), false);
}

// Refused in reading mode and for an empty main tree; underCurrent takes effect only when there is
// a current Directory.
Outcome SearchController::buildIndexes(search::IndexKinds kinds, bool underCurrent) {
    if (!s_.mayStart()) return readyOutcome(false);
    auto& book = s_.book();
    if (book.readingMode() || book.tree().main().empty()) return readyOutcome(false);
    const long current = book.tree().current();
    std::optional<std::size_t> under;
    if (underCurrent && current >= 0) under = static_cast<std::size_t>(current);
    // The Page being edited is stored first: its index is of what is stored.
    if (auto& t = trees_; t.keepEdits && !t.keepEdits(current, [this, kinds, underCurrent] {
            buildIndexes(kinds, underCurrent);
        }))
        return readyOutcome(false);
    // Filled by the worker and read by the completion callback, which only runs after the worker
    // has returned.
    auto report = std::make_shared<search::IndexReport>();
    auto job = Job::onWorker({.text = QStringLiteral("正在生成搜索索引")},
                             [this, &book, kinds, under, report](Progress& progress) -> Status {
                                 auto r = search::buildIndexes(
                                     book, kinds, under, extractors_, &progress,
                                     s_.paths().errorLog.parent_path() / "webindex.txt");
                                 if (!r) return r.error();
                                 *report = *r;
                                 return Ok{};
                             });
    OutcomePromise promise;
    const bool started = s_.start(std::move(job), [this, kinds, report, promise](Job& done) {
        const Status& r = done.status();
        if (!r) {
            // Cancellation and errors already shown to the user bring no message.
            if (r.error().code != ErrorCode::Cancelled && !r.error().shown)
                s_.prompter().message(r.error().message);
            return promise.set(false);
        }
        cache_.clear();
        // Each failed Page is reported as "ser-" and its index, when reportError is set.
        for (std::size_t failed : report->failed)
            if (reportError) reportError(QStringLiteral("ser-%1").arg(failed));
        // A Word index with no candidate Pages gets the already-indexed message instead of the
        // done message.
        if (kinds == search::IndexKinds::Word && report->candidates == 0)
            s_.prompter().message(search::kWordAlreadyIndexed);
        else
            s_.prompter().message(kinds == search::IndexKinds::Web ? search::kWebIndexed
                                                                   : search::kWordIndexed);
        s_.announceModified();
        promise.set(true);
    });
    if (!started) promise.set(false);
    return promise.future();
}

// Asks first; returns true only when a count came back and it is above zero, though the cache is
// cleared and the change announced even when nothing was cleared.
bool SearchController::clearIndexes() {
    if (!s_.mayEdit()) return false;
    auto& book = s_.book();
    if (book.readingMode() || book.tree().main().empty()) return false;
    if (s_.prompter().ask(search::kClearQuestion, Buttons::OkCancel) != Answer::Ok) return false;
    auto n = search::clearIndexes(book);
    cache_.clear();
    s_.announceModified();
    return n && *n > 0;
}

void SearchController::filterTree(const QString& typed) {
    auto& view = view_;
    auto& model = trees_.mainModel();
    const auto& m = s_.book().tree().main();
    // Matching is on upper-cased ASCII of the GBK form, so Latin letters match in either case.
    const std::string want = text::upperAscii(toGbkStandIn(typed.trimmed()));
    std::vector<char> keep(m.size(), want.empty() ? 1 : 0);
    if (!want.empty()) {
        for (std::size_t i = 0; i < m.size(); ++i) {
            if (search::findInGbk(text::upperAscii(m[i].name), want) == std::string::npos) continue;
            keep[i] = 1;
            // A match keeps every ancestor too, stopping at the first one already kept: a match at
            // node 7 under 3 under 0 keeps 7, 3 and 0, and a later match under 3 stops at 3.
            for (long p = m.parent(i); p >= 0 && !keep[static_cast<std::size_t>(p)];
                 p = m.parent(static_cast<std::size_t>(p)))
                keep[static_cast<std::size_t>(p)] = 1;
        }
    }
    long first = -1;
    for (std::size_t i = 0; i < m.size(); ++i) {
        const QModelIndex at = model.indexForCore(static_cast<long>(i));
        view.setRowHidden(at.row(), at.parent(), !keep[i]);
        if (keep[i] && first < 0) first = static_cast<long>(i);
    }
    if (!want.empty()) view.expandAll();
    // The first kept Directory in tree order becomes current, which also shows it; an empty filter
    // shows every row and expands nothing.
    if (first >= 0) view.setCurrentIndex(model.indexForCore(first));
}

QString SearchController::findText() const {
    // The selection's start in the rich-text editor, else the last text.
    if (display_.current() == &display_.text()) {
        const QString selected =
            display_.text().richEditor().text()->textCursor().selectedText().left(20);
        // A selection of only blanks falls back to the last text.
        if (!selected.trimmed().isEmpty()) return selected;
    }
    return lastFind_;
}

void SearchController::askFindInPage(bool backward) {
    if (s_.book().tree().main().empty() || !display_.current()) return;
    std::optional<QString> text;
    if (findDialog) {
        text = findDialog(findText());
    } else {
        bool ok = false;
        const QString typed = QInputDialog::getText(view_.window(), QStringLiteral("查找"),
                                                    QString(), QLineEdit::Normal, findText(), &ok);
        if (ok) text = typed;
    }
    // A cancelled or empty answer finds nothing and leaves lastFind_ as it was.
    if (!text || text->isEmpty()) return;
    lastFind_ = *text;
    findInPage(*text, backward);
}

void SearchController::findAgain(bool backward) {
    // With no last text this asks for one, as askFindInPage does.
    if (lastFind_.isEmpty()) return askFindInPage(backward);
    findInPage(lastFind_, backward);
}

void SearchController::findInPage(const QString& text, bool backward) {
    if (text.isEmpty() || s_.book().tree().main().empty()) return;
    auto& display = display_;
    if (!display.current()) return;
    lastFind_ = text;
    // The browser and the PDF view go round by themselves.
    if (display.current() != &display.text()) {
        display.current()->find(text, backward);
        return;
    }
    // From the selection on; at the end, round from the other end, so that
    // a match behind the caret is found too.
    auto* edit = display.text().richEditor().text();
    const QTextDocument::FindFlags flags =
        backward ? QTextDocument::FindBackward : QTextDocument::FindFlags();
    // The first find goes from the caret; only when it fails does the caret jump to the Page's
    // start (or end, backward) for a second try.
    if (edit->find(text, flags)) return;
    QTextCursor round(edit->document());
    round.movePosition(backward ? QTextCursor::End : QTextCursor::Start);
    edit->setTextCursor(round);
    if (edit->find(text, flags)) return;
    // Not in the Page at all: the next search starts from the top.
    s_.prompter().message("查找结束!");
    // The caret goes back to the top after a failed find, so a later find starts from there.
    QTextCursor start(edit->document());
    edit->setTextCursor(start);
}

}  // namespace qz::app
