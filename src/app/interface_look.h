// The author's interface files on the main window: custom Directory and
// toolbar icons, the custom link buttons, the background pictures of the
// window, toolbar, tree and text Pages, and the header picture with its
// links. A Book read in browse mode shows the files it carries, the
// program its own otherwise.
#pragma once

#include <QObject>
#include <QPointer>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "settings/interface_files.h"

class QAction;
class QLabel;
class QToolBar;

namespace qz::app {

class MainWindow;

class InterfaceLook : public QObject {
    Q_OBJECT
  public:
    explicit InterfaceLook(MainWindow& window);

    // The files that apply now.
    settings::InterfaceFiles files() const;
    // Shows them (at start, after the settings window and when a Book opens).
    void apply();

    // Opens a web address in the desktop browser (http and https only).
    std::function<bool(const std::string&)> openAddress;

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void bookOpened();
    void openAll(const std::vector<std::string>& addresses);
    QToolBar* mainBar() const;
    void applyDirectoryIcons(const settings::InterfaceFiles& f);
    void applyToolbarIcons(const settings::InterfaceFiles& f);
    void applyLinkButtons(const settings::InterfaceFiles& f);
    void applyBackgrounds(const settings::InterfaceFiles& f);
    void applyHeader(const settings::InterfaceFiles& f);

    MainWindow& window_;
    // A browse-mode Book's own files, unpacked into its session folder.
    std::filesystem::path bookFolder_;
    bool bookLook_ = false;
    std::vector<std::string> closingLinks_;
    std::vector<std::string> headerLinks_;
    QPointer<QToolBar> header_;
    QLabel* headerPicture_ = nullptr;
    bool headerAbove_ = false;  // a toolbar break put before the main toolbar
    std::vector<QPointer<QAction>> linkActions_;
};

}  // namespace qz::app
