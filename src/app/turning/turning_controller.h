// The page-turning view from the menus: "翻页预览" over the editor, the
// reading window of a page-turning Book opened for reading, and the page
// pictures that let web Pages take part.
#pragma once

#include <QImage>
#include <QObject>
#include <QPointer>
#include <functional>

#include "app/session/job.h"
#include "app/turning/book_window.h"

class QMenu;

namespace qz::app {

class MainWindow;

class TurningController : public QObject {
    Q_OBJECT
  public:
    explicit TurningController(MainWindow& window);

    // "翻页预览", "生成当前目录网页翻页图片", "生成当前及子目录翻页图片".
    void fillMenu(QMenu& menu);
    // Opens the book window over the editor; nullptr when the Book has too
    // little to turn (the user is told).
    BookWindow* preview();
    // The book window open now, if any.
    BookWindow* bookWindow() const { return window_; }
    // Page pictures for the current web Page, or for every web Page from
    // the current Directory down.
    Outcome makePagePictures(bool subtree);
    // The longest side of a page picture.
    static constexpr int kPictureSide = 1600;

  private:
    // A page-turning Book opened for reading is read in the book window.
    void bookOpened();
    BookWindow* openWindow(bool reading);
    TurningOptions options(bool reading) const;
    // The folder of the text background pictures a Book brings along.
    std::filesystem::path bookPictures() const;

    MainWindow& main_;
    QPointer<BookWindow> window_;
};

}  // namespace qz::app
