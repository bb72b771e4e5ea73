// Reader windows beside the main window: the content window, which shows a
// Directory's text or picture in a window of its own, and the magnifier, a
// strip across the top of the screen that shows the area around the mouse
// enlarged.
#pragma once

#include <QImage>
#include <QPointer>
#include <QTimer>
#include <QWidget>

class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;
class QScrollArea;
class QTextEdit;

namespace qz::app {

class MainWindow;

// One Directory's Page, read-only: text with copy, select all and word
// wrap; a picture with zoom and "在原窗口中打开图片".
class ContentWindow : public QWidget {
    Q_OBJECT
  public:
    explicit ContentWindow(MainWindow& main);
    // Shows absolute Directory `index`; false when its Page is neither text
    // nor a picture.
    bool showDirectory(long index);
    long directory() const { return index_; }
    QTextEdit* text() const { return text_; }
    QImage picture() const { return picture_; }
    double zoom() const { return zoom_; }
    // "在原窗口中打开图片": the picture goes back to the main window.
    void openInMainWindow();

  private:
    void placePicture();

    MainWindow& main_;
    long index_ = -1;
    QTextEdit* text_;
    QScrollArea* area_;
    QLabel* label_;
    QWidget* pictureBar_;
    QImage picture_;
    double zoom_ = 0;  // 0: the whole picture in view
};

// The screen around the mouse, enlarged.
class Magnifier : public QWidget {
    Q_OBJECT
  public:
    explicit Magnifier(MainWindow& main);
    // The screen rectangle a picture of `picture` pixels shows at `factor`
    // around `cursor`, kept on a screen of `screen` pixels.
    static QRect captureRect(QPoint cursor, QSize picture, double factor, QSize screen);
    // One capture now, when the cursor moved more than 6 pixels and is
    // outside the strip; true when it captured.
    bool capture();
    QImage image() const { return image_; }
    double factor() const { return factor_; }
    int refreshSeconds() const { return timer_.interval() / 1000; }
    bool running() const { return timer_.isActive(); }
    // "确定" of the settings: checks both boxes as typed; false when one was
    // refused (the user is told).
    bool applySettings(const QString& factor, const QString& seconds);
    // Where the screen grab is not allowed (Wayland): why, else empty.
    static QString unavailable();

  protected:
    void resizeEvent(QResizeEvent* e) override;

  private:
    void startStop();
    void saveImage();
    void sideBySide();

    MainWindow& main_;
    QLabel* view_;
    QWidget* buttons_;
    QWidget* settings_;
    QPushButton* startButton_;
    QPushButton* showButton_;
    QLineEdit* factorBox_;
    QLineEdit* secondsBox_;
    QTimer timer_;
    double factor_ = 2;
    QPoint last_{-1000, -1000};
    QImage image_;
};

// "浏览内容" and "放大镜(&J)" in a menu; the pictures set to open in a
// window of their own open in the content window.
class ContentTools : public QObject {
    Q_OBJECT
  public:
    explicit ContentTools(MainWindow& main);
    void fillMenu(QMenu& menu);
    ContentWindow* contentWindow() const { return content_; }
    Magnifier* magnifier() const { return magnifier_; }
    ContentWindow* openContent(long index);
    Magnifier* openMagnifier();

  private:
    MainWindow& main_;
    QPointer<ContentWindow> content_;
    QPointer<Magnifier> magnifier_;
};

}  // namespace qz::app
