// Web Pages (single-file and stored web pages, web addresses) in Qt
// WebEngine. Book pages are outside input and must not drive the program:
// - a link acts for the program (its own link forms, files opened by the
//   desktop) only when the user clicked it: the program's click hook, in a
//   script world of its own that page scripts cannot reach, reports each
//   trusted click on a link with a secret of this page, and only the
//   navigation that click starts is taken, with the href as the page wrote
//   it (before Chromium normalises "http:ml-3");
// - local files are read only below the folders the program opened the
//   Page from (its work folder, a linked page's own folder);
// - no plugins, no windows opened by scripts, no local access to remote
//   addresses.
// Pages other than web Pages and pictures are reached through a blank page
// first.
#pragma once

#include <QElapsedTimer>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPointer>
#include <QStackedWidget>
#include <QToolBar>
#include <QWebEnginePage>
#include <QWebEngineView>
#include <filesystem>
#include <functional>
#include <optional>
#include <vector>

#include "app/viewer/page_view.h"
#include "pages/browser_steps.h"
#include "pages/navigation.h"

namespace qz::app {

class WebPage : public QWebEnginePage {
    Q_OBJECT
  public:
    explicit WebPage(QObject* parent = nullptr);
    std::function<bool(const pages::Navigation&)> linkAsked;  // true: handled
    // A clicked link the browser would follow, offered first to the
    // program (true: handled, the browser stays).
    std::function<bool(const QUrl&)> fileLinkAsked;
    // A clicked link to an address no browser shows ("mailto:"), for the
    // desktop's program.
    std::function<void(const QUrl&)> otherProgramAsked;

    // The folders whose files (and those below) the page may read; a
    // document the program or a click opens adds its own folder.
    void setReadableFolders(const std::vector<std::filesystem::path>& folders);
    bool mayRead(const QUrl& url) const;

  protected:
    bool acceptNavigationRequest(const QUrl& url, NavigationType type, bool isMainFrame) override;
    void javaScriptConsoleMessage(JavaScriptConsoleMessageLevel level, const QString& message,
                                  int line, const QString& source) override;

  private:
    // The href as written of the link whose click started the navigation
    // to `url`, if a click did.
    std::optional<QString> takeClick(const QUrl& url, NavigationType type);
    void addReadable(const std::filesystem::path& folder);

    QString clickMark_;  // what the click hook's reports begin with (secret)
    struct Click {
        QUrl url;      // where the browser goes
        QString href;  // as written in the page
        QElapsedTimer when;
    };
    std::optional<Click> click_;
    std::vector<std::filesystem::path> readable_;  // canonical
};

class WebPageView : public PageView {
  public:
    explicit WebPageView(QWidget* parent = nullptr);
    QWidget* widget() override { return panel_; }
    bool shows(pages::Surface s) const override { return s == pages::Surface::Web; }
    bool show(const ShownPage& page, QString& why) override;
    void clear() override;
    bool find(const QString& text, bool backward) override;
    bool zoom(int steps) override;
    bool print(QPrinter& printer) override;
    QWebEngineView* view() { return view_; }
    WebPage* page() { return page_; }
    // Marks every occurrence of each word (letter case aside) in the given
    // colours and selects the first of the first word, once the Page has
    // loaded; `counted` gets the number marked. A Page marked before loses
    // its marks first.
    void markWords(const QStringList& words, const QColor& text, const QColor& background,
                   std::function<void(int)> counted);

    // "网页字体大小": the text size of ".htm" Pages, 0 (smallest) to 4
    // (largest); once chosen it holds for the Pages shown after.
    void setTextSize(int size);
    int textSize() const { return textSize_; }
    // A menu offered under the browser's own in the Page's context menu.
    void setExtraMenu(QMenu* menu);
    QMenu* extraMenu() const { return extraMenu_; }

    // The web editor: the page shown editable (design mode) with the
    // editor's tool row ("TXT" back to the rich-text editor, "确认修改").
    void setEditing(bool on);
    bool editing() const { return editing_; }
    // What the web editor holds: whether the user changed the page since
    // editing began (or since it was stored), and the page as the browser
    // holds it now.
    struct EditorState {
        bool edited = false;
        std::optional<QString> html;  // none when the page did not answer
    };
    // Asks the page for its state; `answer` runs later on this thread, at
    // most 5 s on, and not after `context` is gone. A page that does not
    // answer counts as edited with no text, so nothing is dropped unasked.
    void askState(QObject* context, std::function<void(const EditorState&)> answer);
    // Until the Page itself has loaded (past the blank page before it).
    bool loading() const { return loading_; }
    // The local file the browser shows; empty for other addresses.
    std::filesystem::path file() const;
    // The editor's "不对网页进行处理": the page is stored as it is, its
    // pictures and files not gathered into its side folder.
    QAction* storeAsItIs() const { return asItIs_; }
    std::function<void()> backToText;
    std::function<void()> confirmEdits;

    // The editor's panel: its first row ("字体" … "TXT") and the formatting
    // row shown while the page is in design mode ("粗体" … "插入"). The
    // commands the view does not do itself go to `command` by caption.
    QAction* action(const QString& caption) const;
    QToolBar* formatRow() const { return format_; }
    QToolBar* toolRow() const { return tools_; }
    std::function<void(const QString& caption)> command;
    // "编辑网页" / "浏览网页": the page in design mode (the formatting row
    // shown) or browsed, links live, within the editor.
    void setDesignMode(bool on);
    bool designMode() const { return designMode_; }
    // The browser's editing command on the selection (document.execCommand).
    void execCommand(const QString& name, const QString& value = {});
    // HTML pasted over the selection.
    void insertHtml(const QString& html);
    // "网页源码": the page's HTML in a plain text view over the browser.
    // While it is shown the editor's state is its text, changed or not
    // (`changed`: the page was edited before it was shown).
    void showSource(const QString& html, bool changed = false);
    void hideSource();
    bool sourceShown() const;
    QPlainTextEdit* sourceView() const { return source_; }  // none until first shown
    // The page file changed outside the browser: it is shown again and
    // counts as edited until stored.
    void reloadChanged();

  private:
    void applyEditing();
    void runMarking();
    void applyTextSize();

    struct Marking {
        QStringList words;
        QColor text, background;
        std::function<void(int)> counted;
    };
    std::optional<Marking> marking_;  // waits for the Page to load
    bool loading_ = false;

    QWidget* panel_;
    QToolBar* tools_;
    QToolBar* format_;
    QStackedWidget* stack_;
    QPlainTextEdit* source_ = nullptr;
    bool sourceChanged_ = false;
    bool designMode_ = true;
    bool changedOutside_ = false;
    QAction* asItIs_;
    QWebEngineView* view_;
    WebPage* page_;
    pages::BrowserSteps steps_;
    bool editing_ = false;
    QPointer<QMenu> extraMenu_;
    int textSize_ = 2;
    bool textSizeChosen_ = false;
};

}  // namespace qz::app
