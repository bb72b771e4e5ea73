// The settings windows and the help menu: "文书设置" (the open Book's
// settings for its readers), "软件设置" (the program's), the Book's about
// box and the about lines.
#pragma once

#include <QObject>
#include <QPointer>

#include <filesystem>
#include <functional>

#include "book/screen_files.h"

class QMenu;
class QToolBar;

namespace qz::app {

class MainWindow;
class BookSettingsDialog;
class SoftwareSettingsDialog;

class SettingsController : public QObject {
    Q_OBJECT
  public:
    explicit SettingsController(MainWindow& window);

    void fillSettingsMenu(QMenu& menu);
    void fillHelpMenu(QMenu& menu);
    // "关于": the open Book's about box.
    void fillToolBar(QToolBar& bar);

    // Opens a window (window-modal, returns at once); nothing while a
    // Book is open for reading or no Book is open.
    BookSettingsDialog* openBookSettings();
    SoftwareSettingsDialog* openSoftwareSettings();
    // The open Book's about box, and the about lines of the software (or of
    // the Book read in browse mode).
    QWidget* showBookAbout();
    QWidget* showAboutLines();

    // The opening screen of a Book opened in browse mode, when it has one.
    QWidget* showOpeningScreen();

    // When the window closes with a browse-mode Book that has a closing
    // screen: shows it and closes the window again when it is over (true).
    bool holdForClosingScreen();

    // Set by the window: applies the software settings again.
    std::function<void()> applySettings;

  private:
    std::filesystem::path screenFromBook(store::Screen which);

    MainWindow& window_;
    bool closingShown_ = false;
    QPointer<BookSettingsDialog> bookDialog_;
    QPointer<SoftwareSettingsDialog> softwareDialog_;
};

}  // namespace qz::app
