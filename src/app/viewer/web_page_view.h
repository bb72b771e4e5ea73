// Web Pages (single-file and stored web pages, web addresses) in Qt
// WebEngine. Every link the user follows is first put to
// classifyNavigation with the href as the page wrote it (a click hook reads
// it before Chromium normalises it); links of the program's own forms are
// handed to `linkAsked` and not followed by the browser. Pages other than
// web Pages and pictures are reached through a blank page first.
#pragma once

#include <QToolBar>
#include <QWebEnginePage>
#include <QWebEngineView>
#include <filesystem>
#include <functional>
#include <optional>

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

  protected:
    bool acceptNavigationRequest(const QUrl& url, NavigationType type, bool isMainFrame) override;
    void javaScriptConsoleMessage(JavaScriptConsoleMessageLevel level, const QString& message,
                                  int line, const QString& source) override;

  private:
    QString rawHref_;  // of the last click, as written in the page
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

    // The web editor: the page shown editable (design mode) with the
    // editor's tool row ("TXT" back to the rich-text editor, "确认修改").
    void setEditing(bool on);
    bool editing() const { return editing_; }
    // Whether the user changed the page since editing began, and the page
    // as the browser holds it now (both wait for the page's answer).
    bool edited();
    std::optional<QString> html();
    // The local file the browser shows; empty for other addresses.
    std::filesystem::path file() const;
    std::function<void()> backToText;
    std::function<void()> confirmEdits;

  private:
    // Runs `script` in the page and waits (5 s at most) for its result.
    QVariant evaluate(const QString& script);
    void applyEditing();

    QWidget* panel_;
    QToolBar* tools_;
    QWebEngineView* view_;
    WebPage* page_;
    pages::BrowserSteps steps_;
    bool editing_ = false;
};

}  // namespace qz::app
