// Publishing from the program: "生成chm格式文件" through its window, and
// "导出成目录式网站". Both run as jobs behind the progress panel; the
// compiled CHM is then shown in the Page area through the program's own
// CHM reader, the web site in the desktop's browser.
#pragma once

#include <QObject>
#include <QString>
#include <QUrl>
#include <filesystem>
#include <functional>

#include "app/session/job.h"
#include "publish/publish_book.h"

class QWidget;

namespace qz::app {

class BookSession;
class ChmDialog;

class PublishController : public QObject {
    Q_OBJECT
  public:
    PublishController(BookSession& session, QWidget& window);
    ~PublishController() override;

    // The CHM window, created once and reused.
    void openChmWindow();
    ChmDialog& chmWindow();
    // "浏览": the target; the name is kept for the next time.
    void chooseChmTarget();
    // "生成chm文件". True when compiled.
    Outcome generateChm();
    // "导出成目录式网站". True when written.
    Outcome exportSite();

    // What the settings give the published pages.
    publish::PublishLook look() const;

    // Dialogs and outside programs, replaced by tests: the CHM target
    // (empty: cancelled), the site's folder, the compiler, showing a page
    // in the Page area, opening the site in the browser.
    std::function<QString(const QString& proposed)> chooseTarget;
    std::function<QString()> chooseFolder;
    publish::ChmCompiler compiler;
    std::function<bool()> compilerPresent;
    std::function<void(const QUrl& page)> showInPage;
    std::function<bool(const std::filesystem::path& index)> openInBrowser;
    // The width of the main window's tree pane (the pane width's default).
    std::function<int()> treePaneWidth;

  private:
    std::filesystem::path softwareIni() const;
    bool reportLeftOut(const publish::PublishReport& r);

    BookSession& s_;
    QWidget& parent_;
    ChmDialog* window_ = nullptr;
    int chmViews_ = 0;
};

}  // namespace qz::app
