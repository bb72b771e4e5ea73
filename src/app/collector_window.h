// The floating collector window: a small always-on-top square on the
// desktop. Text dropped on it, or copied anywhere while its clipboard
// monitor is on, becomes a new Directory of the Book being edited; files
// dropped on it go through the batch import. It also picks colours off
// the screen and brings the main window back. Closing it only hides it.
#pragma once

#include <QLabel>
#include <QPointer>
#include <QWidget>

#include <filesystem>

class QAction;
class QMenu;
class QTimer;

namespace qz::app {

class MainWindow;

class CollectorWindow : public QWidget {
    Q_OBJECT
  public:
    explicit CollectorWindow(QWidget* parent = nullptr);

    // The main window whose Book it collects for; its menu gets
    // "显示悬浮窗(&C)".
    void attach(MainWindow& window);
    // Shown at its remembered place (moved a little so that it does not
    // sit on exactly the same pixels), kept on the screen.
    void showWindow();
    // "关闭悬浮窗(&C)": hidden, the main window in front.
    void hideWindow();

    // Turns `text` into a new Directory after the selected one; false when
    // nothing was added (reading mode, blank text, no Book).
    bool collect(const QString& text);
    // "新建目录粘贴(&N)": the clipboard's text.
    bool collectClipboard();
    // "启用剪贴板监视(&p)": every new text copied becomes a Directory.
    // Turning it on leaves the clipboard as it is.
    void setMonitoring(bool on);
    // What the window says while it does not collect ("15.悬浮窗文字";
    // empty: its own caption).
    void setRestingText(const QString& text);
    QString shownText() const;
    bool monitoring() const { return monitoring_; }
    // Dropped files go to the batch import, filtered by `fileChoice`.
    void takeFiles(const QStringList& paths);
    // Drops taken as files (true) or as text.
    void setFileDrops(bool files);
    bool fileDrops() const { return fileDrops_; }
    // "打开获取RGB值(&R)": the colour under the mouse, every second.
    void setColourPicker(bool on);
    // The colour picker's reading of `colour`: "R=…", "G=…", "B=…", "$RRGGBB".
    void showColour(const QColor& colour);
    QString colourText() const;
    // What the window says it is doing.
    QString status() const { return status_->text(); }
    QMenu& menu() { return *menu_; }
    // The batch import's file-type choice for dropped files (1 all files).
    int fileChoice = 1;
    // Where the position is remembered.
    std::filesystem::path positionFile() const;
    // Writes its place (not in reading mode).
    void savePosition();

  protected:
    void closeEvent(QCloseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;

  private:
    void clipboardChanged();
    bool readingMode() const;
    void showMainWindow();
    void updateMenu();

    QPointer<MainWindow> window_;
    QLabel* status_ = nullptr;
    QLabel* colour_[4] = {};
    QMenu* menu_ = nullptr;
    QAction* monitorAction_ = nullptr;
    QAction* fileDropAction_ = nullptr;
    QAction* textDropAction_ = nullptr;
    QAction* pickerAction_ = nullptr;
    QList<QAction*> collecting_;
    QTimer* picker_ = nullptr;
    QTimer* hover_ = nullptr;
    bool monitoring_ = false;
    bool fileDrops_ = false;
    QString lastCollected_;
    QString restingText_ = QStringLiteral("悬浮窗");
};

}  // namespace qz::app
