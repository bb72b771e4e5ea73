// Searching from the "搜索" tab: the search runs on worker threads through
// the core's search job while its hits are added to the shown display in
// tree order; the progress panel can cancel it. Opening a hit shows its
// Directory and marks the keywords in the Page. Also the tree filter box
// and "查找" in the shown Page.
#pragma once

#include <QObject>
#include <QString>
#include <functional>
#include <memory>
#include <optional>

#include "app/session/job.h"
#include "search/full_text_index.h"
#include "search/page_text.h"
#include "search/search_job.h"
#include "search/search_options.h"

class QLineEdit;
class QTabWidget;

namespace qz::app {

class BookSession;
class DirectoryTreeView;
class PageDisplay;
class TreeController;
class SearchPanel;

class SearchController : public QObject {
    Q_OBJECT
  public:
    // `tabs`: the left tabs, the search tab among them.
    SearchController(BookSession& session, SearchPanel& panel, QLineEdit& filterBox,
                     TreeController& trees, DirectoryTreeView& view, PageDisplay& display,
                     QTabWidget& tabs);
    ~SearchController() override;

    // "搜索" (and Enter in the query box). False when nothing was listed.
    Outcome search();
    // Shows the hit's Directory and marks the keywords in its Page.
    void openHit(long index);
    // The tree filter box: only Directories whose names hold the text (and
    // the Directories above them) stay visible; empty shows every one.
    void filterTree(const QString& text);
    // "查找": the text in the shown Page, from the selection on (before it,
    // backward), going round at the Page's end; "查找结束!" when the Page
    // does not hold it.
    void findInPage(const QString& text, bool backward = false);
    // "查找" and "查找(&F)": asks for the text (the selection's first 20
    // characters, or the last text, to start with), then finds it.
    void askFindInPage(bool backward = false);
    // The last text again (asked for when there is none).
    void findAgain(bool backward);
    // Asks for the text to find; tests answer it themselves (nullopt: 取消).
    std::function<std::optional<QString>(const QString& initial)> findDialog;
    // "网页文档生成全文搜索索引", "Word文档生成全文搜索索引" and (with
    // `underCurrent`) "生成当前及子目录word搜索索引"; "清空搜索索引".
    Outcome buildIndexes(search::IndexKinds kinds, bool underCurrent);
    // Reports a Page whose index could not be stored ("ser-" and its index).
    std::function<void(const QString& tag)> reportError;
    bool clearIndexes();
    // Another Book: nothing of the old one's texts is kept.
    void bookChanged();

    // Whether the operator grammar is on ("qzsearch" beside the program).
    bool grammarOn() const;

    // The settings as they apply to the open Book, applied to the panel,
    // the tree filter box and the marking colours.
    const search::SearchOptions& options() const { return options_; }
    void applyOptions();
    // A search that listed nothing goes on to the web when the settings
    // say so: the query's address, or the configured search address asked
    // for it, in the desktop's browser (tests answer it themselves).
    std::function<bool(const std::string& address)> openWeb;
    // The texts of Pages read in this session and how they are read, for
    // other work that reads Pages as a search does (the word counts).
    search::TextCache& textCache() { return cache_; }
    const search::TextExtractors& extractors() const { return extractors_; }

  private:
    void markKeywords();
    void searchTheWeb(const QString& query);
    // The settings as they stand now (the panel shows those of the Book's
    // opening).
    search::SearchOptions liveOptions() const;
    // The Directory at an absolute index (main tree, then hidden tree),
    // its name and its ancestors' names from the top ("a/b/").
    QString nameOf(std::size_t index) const;
    std::vector<std::pair<long, QString>> ancestorsOf(std::size_t index, std::size_t from) const;
    QString findText() const;

    BookSession& s_;
    TreeController& trees_;
    DirectoryTreeView& view_;
    PageDisplay& display_;
    QTabWidget& tabs_;
    SearchPanel& panel_;
    QLineEdit& filter_;
    search::TextCache cache_;
    search::TextExtractors extractors_;
    QString lastOpened_;               // the query a hit was last opened with
    QString lastFind_;                 // what "查找" looked for last
    std::string firstKeyword_;         // GBK, upper-cased
    std::size_t countWhenListed_ = 0;  // Directories when the results were listed
    search::SearchOptions options_;
    bool panelShown_ = false;  // the panel was shown for this Book
};

}  // namespace qz::app
