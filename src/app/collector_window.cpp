/*
 * Implements the floating collector, a frameless always-on-top tool window whose drops, context
 * menu and clipboard monitor feed the Book of the attached MainWindow. Text goes through collect,
 * which adds a Directory after the current one with a TreeEditor, stores the text as that
 * Directory's plain-text Page and brings it into view; files go through takeFiles to the main
 * window's import controller. Every collecting path first checks readingMode, which is also true
 * while no main window is attached, so attach must run before anything can be collected. One timer
 * samples the screen colour under the cursor and another dims the window once the cursor leaves
 * it.
 */
#include "app/collector_window.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QCloseEvent>
#include <QContextMenuEvent>
#include <QCursor>
#include <QDropEvent>
#include <QGuiApplication>
#include <QMenu>
#include <QMimeData>
#include <QPixmap>
#include <QRandomGenerator>
#include <QScreen>
#include <QSettings>
#include <QTabWidget>
#include <QTimer>
#include <QVBoxLayout>
#include <QWindow>

#include "app/controllers/import_controller.h"
#include "app/directory_tree_view.h"
#include "app/gbk_text.h"
#include "app/main_window.h"
#include "tree/collector_rules.h"
#include "tree/tree_editor.h"

namespace qz::app {

namespace {

// Window opacities as fractions of 255: about 0.63 at rest, 0.86 while the cursor is over the
// window and 0.39 after the cursor has left, so a window that has been visited stays dimmer than a
// fresh one.
constexpr double kResting = 160 / 255.0;
constexpr double kHovered = 220 / 255.0;
constexpr double kLeft = 100 / 255.0;

// Returns 0 to 9 inclusive, because bounded's upper limit is exclusive; the value nudges
// placements so that repeated showings do not land on exactly the same pixels.
int randomUpTo9() {
    return static_cast<int>(QRandomGenerator::global()->bounded(10));
}

// Password managers mark what they copy; it is never collected.
bool markedSecret(const QMimeData& data) {
    // Clipboard data without that format yields an empty byte array, which does not compare equal,
    // so ordinary copies pass this check.
    return data.data(QStringLiteral("x-kde-passwordManagerHint")) == "secret";
}

}  // namespace

// The status caption goes into the layout first, followed by four colour labels that take its
// place while the colour picker runs.
CollectorWindow::CollectorWindow(QWidget* parent)
    : QWidget(parent, Qt::Tool | Qt::WindowStaysOnTopHint | Qt::FramelessWindowHint) {
    setWindowTitle(QStringLiteral("悬浮窗口"));
    setAcceptDrops(true);
    setAutoFillBackground(true);
    QPalette look = palette();
    look.setColor(QPalette::Window, QColor(46, 197, 65));
    look.setColor(QPalette::WindowText, Qt::white);
    setPalette(look);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(4, 4, 4, 4);
    layout->setSpacing(0);
    status_ = new QLabel(QStringLiteral("悬浮窗"), this);
    status_->setAlignment(Qt::AlignCenter);
    status_->setWordWrap(true);
    layout->addWidget(status_);
    // Each colour label starts hidden; setColourPicker swaps the four of them with status_.
    for (auto*& label : colour_) {
        label = new QLabel(this);
        label->setStyleSheet(QStringLiteral("color: red; font-weight: bold"));
        label->hide();
        layout->addWidget(label);
    }
    // 67 by 56 is both the minimum and the starting size; turning the colour picker on grows the
    // window to at least 80 by 80.
    setMinimumSize(67, 56);
    resize(67, 56);
    setWindowOpacity(kResting);
    setToolTip(QStringLiteral("悬浮窗口：拖放文字或文件到这里新建目录，右键打开菜单"));

    menu_ = new QMenu(this);
    auto* paste =
        menu_->addAction(QStringLiteral("新建目录粘贴(&N)"), this, [this] { collectClipboard(); });
    monitorAction_ = menu_->addAction(QStringLiteral("启用剪贴板监视(&p)"), this,
                                      [this] { setMonitoring(!monitoring_); });
    auto* import = menu_->addAction(QStringLiteral("批量导入文档(&D)"), this, [this] {
        if (window_ && !readingMode()) window_->imports().openPanel();
    });
    fileDropAction_ =
        menu_->addAction(QStringLiteral("启用文件拖放"), this, [this] { setFileDrops(true); });
    textDropAction_ =
        menu_->addAction(QStringLiteral("启用文本拖放"), this, [this] { setFileDrops(false); });
    // Only the two drop modes are checkable, and setFileDrops keeps them as a pair; text drops
    // start checked, which matches fileDrops_ starting as false.
    for (QAction* a : {fileDropAction_, textDropAction_}) a->setCheckable(true);
    textDropAction_->setChecked(true);
    // These five actions are the ones updateMenu hides in reading mode; the colour picker, show
    // and close entries stay visible.
    collecting_ = {paste, monitorAction_, import, fileDropAction_, textDropAction_};
    pickerAction_ = menu_->addAction(QStringLiteral("打开获取RGB值(&R)"), this,
                                     [this] { setColourPicker(!picker_->isActive()); });
    menu_->addSeparator();
    menu_->addAction(QStringLiteral("显示主窗口(&S)"), this, [this] {
        if (window_) window_->showMaximized();
        showMainWindow();
    });
    menu_->addAction(QStringLiteral("关闭悬浮窗(&C)"), this, &CollectorWindow::hideWindow);

    // Once a second this grabs the single pixel under the cursor; grabWindow takes coordinates
    // relative to that screen, which is why the screen's top-left corner is subtracted. If the
    // cursor is on no screen, the tick is skipped.
    picker_ = new QTimer(this);
    picker_->setInterval(1000);
    connect(picker_, &QTimer::timeout, this, [this] {
        const QPoint at = QCursor::pos();
        QScreen* screen = QGuiApplication::screenAt(at);
        if (!screen) return;
        const QPoint local = at - screen->geometry().topLeft();
        const QImage pixel = screen->grabWindow(0, local.x(), local.y(), 1, 1).toImage();
        if (!pixel.isNull()) showColour(pixel.pixelColor(0, 0));
    });
    // Polls every 200 ms after enterEvent starts it; the first tick that finds the cursor outside
    // the frame dims the window to kLeft and stops the timer, because there is no leave handler to
    // do that.
    hover_ = new QTimer(this);
    hover_->setInterval(200);
    connect(hover_, &QTimer::timeout, this, [this] {
        if (frameGeometry().contains(QCursor::pos())) return;
        setWindowOpacity(kLeft);
        hover_->stop();
    });
    // Clipboard changes always arrive here; clipboardChanged itself ignores them unless monitoring
    // is on.
    connect(QGuiApplication::clipboard(), &QClipboard::dataChanged, this,
            &CollectorWindow::clipboardChanged);

    // First placed near the top right corner.
    if (QScreen* screen = QGuiApplication::primaryScreen()) {
        const QRect area = screen->availableGeometry();
        // For example, on an area whose right edge is 1919, with draws of 2 and then 5, the window
        // goes to x = 1919 - 6 - 180 = 1733 and y = top + 35.
        move(area.right() - 3 * randomUpTo9() - 180, area.top() + 30 + randomUpTo9());
    }
}

// Until this runs, window_ is null and readingMode reports true, so nothing can be collected and
// no position is stored.
void CollectorWindow::attach(MainWindow& window) {
    window_ = &window;
    window.setCollector(this);
}

// Returns empty before attach; showWindow and savePosition then neither read nor write a position.
std::filesystem::path CollectorWindow::positionFile() const {
    if (!window_) return {};
    return window_->paths().settingsFolder / "qzinif.ini";
}

void CollectorWindow::showWindow() {
    const auto file = positionFile();
    if (!file.empty() && std::filesystem::exists(file)) {
        QSettings stored(QString::fromStdString(file.string()), QSettings::IniFormat);
        stored.beginGroup(QStringLiteral("form7"));
        // Missing keys fall back to the current place, and both values then get the jitter: up to
        // 27 pixels down and 9 to the right.
        int top = stored.value(QStringLiteral("top"), y()).toInt() + 3 * randomUpTo9();
        int left = stored.value(QStringLiteral("left"), x()).toInt() + randomUpTo9();
        // Clamped to the primary screen's available area and then floored at 0. For example, a
        // stored top of 1070 with an area bottom of 1039 and a height of 56 becomes 1039 - 56 - 10
        // = 973.
        if (QScreen* screen = QGuiApplication::primaryScreen()) {
            const QRect area = screen->availableGeometry();
            top = std::min(top, area.bottom() - height() - 10);
            left = std::min(left, area.right() - width() - 20);
        }
        move(std::max(left, 0), std::max(top, 0));
    }
    // Refreshed before showing, because reading mode may have changed while the window was hidden.
    updateMenu();
    setWindowOpacity(kResting);
    show();
    raise();
}

void CollectorWindow::hideWindow() {
    savePosition();
    hide();
    showMainWindow();
}

void CollectorWindow::savePosition() {
    const auto file = positionFile();
    if (file.empty() || readingMode()) return;
    // Errors are ignored: a position is not worth a message.
    QSettings stored(QString::fromStdString(file.string()), QSettings::IniFormat);
    stored.beginGroup(QStringLiteral("form7"));
    stored.setValue(QStringLiteral("top"), y());
    stored.setValue(QStringLiteral("left"), x());
    stored.setValue(QStringLiteral("height"), height());
    stored.setValue(QStringLiteral("width"), width());
}

void CollectorWindow::closeEvent(QCloseEvent* event) {
    // Only hidden: the program ends with its main window.
    event->ignore();
    hideWindow();
}

// window_ is a QPointer, so it becomes null if the main window is destroyed; reading mode also
// covers a read-only Book and a disabled main window.
bool CollectorWindow::readingMode() const {
    return !window_ || window_->book().readingMode() || !window_->isEnabled();
}

void CollectorWindow::showMainWindow() {
    if (!window_) return;
    // A minimized main window is restored before it is raised and activated; this window is raised
    // last so it does not end up behind it.
    if (window_->isMinimized()) window_->showNormal();
    window_->show();
    window_->raise();
    window_->activateWindow();
    raise();  // and this one stays on top
}

void CollectorWindow::updateMenu() {
    const bool reading = readingMode();
    for (QAction* a : collecting_) a->setVisible(!reading);
    // A running monitor is turned off in reading mode so that the caption stops saying it is
    // collecting; clipboardChanged would ignore the changes anyway.
    if (reading && monitoring_) setMonitoring(false);
}

void CollectorWindow::contextMenuEvent(QContextMenuEvent* event) {
    updateMenu();
    menu_->popup(event->globalPos());
}

void CollectorWindow::mousePressEvent(QMouseEvent* event) {
    // Dragged by anywhere in it.
    if (event->button() == Qt::LeftButton && windowHandle()) windowHandle()->startSystemMove();
    QWidget::mousePressEvent(event);
}

void CollectorWindow::mouseDoubleClickEvent(QMouseEvent*) {
    showMainWindow();
}

// Brightens on entry and starts the hover timer, which does the dimming once the cursor has gone.
void CollectorWindow::enterEvent(QEnterEvent*) {
    setWindowOpacity(kHovered);
    hover_->start();
}

void CollectorWindow::setMonitoring(bool on) {
    // Only switching on is refused in reading mode; switching off always works.
    if (on && readingMode()) return;
    monitoring_ = on;
    monitorAction_->setText(on ? QStringLiteral("关闭剪贴板监视(&p)")
                               : QStringLiteral("启用剪贴板监视(&p)"));
    // Said plainly while it collects.
    status_->setText(on ? QStringLiteral("正在收集剪贴板") : restingText_);
    QPalette look = palette();
    look.setColor(QPalette::Window, on ? QColor(52, 13, 236) : QColor(46, 197, 65));
    setPalette(look);
}

void CollectorWindow::clipboardChanged() {
    // Skips data marked secret, data without text, blank text and text equal to the last collected
    // text, so copying the same text again adds no second Directory. lastCollected_ is updated
    // before collect runs, so text that collect refuses is not tried again either.
    if (!monitoring_ || readingMode()) return;
    const QMimeData* data = QGuiApplication::clipboard()->mimeData();
    if (!data || markedSecret(*data) || !data->hasText()) return;
    const QString text = data->text();
    if (text.trimmed().isEmpty() || text == lastCollected_) return;
    lastCollected_ = text;
    collect(text);
}

void CollectorWindow::setRestingText(const QString& text) {
    // Whitespace-only text falls back to the default caption; while monitoring, the caption
    // changes only when setMonitoring(false) shows restingText_.
    restingText_ = text.trimmed().isEmpty() ? QStringLiteral("悬浮窗") : text;
    if (!monitoring_) status_->setText(restingText_);
}

QString CollectorWindow::shownText() const {
    return status_->text();
}

// Unlike the monitor, this does not compare with lastCollected_, so pasting the same text twice
// adds two Directories.
bool CollectorWindow::collectClipboard() {
    const QMimeData* data = QGuiApplication::clipboard()->mimeData();
    if (!data || markedSecret(*data)) return false;
    return collect(data->text());
}

bool CollectorWindow::collect(const QString& text) {
    // Refused in reading mode or for blank text, and then again when the session forbids editing.
    if (readingMode() || text.trimmed().isEmpty()) return false;
    auto& session = window_->session();
    if (!session.mayEdit()) return false;
    auto& book = window_->book();
    // The text is converted once, and that converted text serves as the source of the Directory's
    // name, the page content and the page's plain text.
    const std::string gbk = toGbkStandIn(text);
    tree::TreeEditor editor(book.tree(), window_->treeSettings(), window_->prompter(),
                            book.state());
    auto added = editor.addtreeml(tree::AddMode::After, {.name = tree::collectedName(gbk)});
    if (!added) return false;
    store::RichTextPage page;
    page.content = gbk;
    page.plainText = true;
    page.text = gbk;
    (void)book.storeRichTextPage(*added, page);
    // The Directory tab in front, the new Directory shown.
    auto& tabs = window_->leftTabs();
    // The tab holding the tree view is found by ancestry rather than by a fixed index.
    for (int i = 0; i < tabs.count(); ++i)
        if (tabs.widget(i)->isAncestorOf(&window_->treeView())) tabs.setCurrentIndex(i);
    const long index = static_cast<long>(*added);
    // The new Directory is selected in the view before the session is told it is current and that
    // the Book changed.
    window_->treeView().selectCore(index);
    session.announceCurrent(index);
    session.announceModified();
    return true;
}

void CollectorWindow::takeFiles(const QStringList& paths) {
    if (readingMode()) return;
    std::vector<std::string> names;
    for (const QString& p : paths) names.push_back(p.toStdString());
    QStringList kept;
    // collectedFiles filters the dropped paths with fileChoice; if none remain, nothing is
    // imported, and otherwise the kept files are placed after the current Directory.
    for (const auto& n : tree::collectedFiles(names, fileChoice)) kept << QString::fromStdString(n);
    if (kept.isEmpty()) return;
    (void)window_->imports().importDropped(kept, window_->book().tree().current(),
                                           import::Placement::After);
}

void CollectorWindow::setFileDrops(bool files) {
    fileDrops_ = files;
    fileDropAction_->setChecked(files);
    textDropAction_->setChecked(!files);
}

void CollectorWindow::dragEnterEvent(QDragEnterEvent* event) {
    // Only drags carrying text or URLs are accepted, and they are accepted as links; any other
    // drag stays unaccepted.
    if (event->mimeData()->hasText() || event->mimeData()->hasUrls()) {
        event->setDropAction(Qt::LinkAction);
        event->accept();
    }
}

void CollectorWindow::dropEvent(QDropEvent* event) {
    const QMimeData* data = event->mimeData();
    QStringList files;
    // Only local-file URLs count as files.
    for (const QUrl& url : data->urls())
        if (url.isLocalFile()) files << url.toLocalFile();
    event->setDropAction(Qt::LinkAction);
    // The drop is accepted before anything is decided, so the source sees a link drop even when
    // nothing ends up collected.
    event->accept();
    if (fileDrops_) {
        takeFiles(files);
        return;
    }
    // Text mode: files dropped here are asked about.
    if (!files.isEmpty() || !data->hasText()) {
        if (!window_) return;
        const Answer a = window_->prompter().ask(
            "如果是拖放文件请切换到启用拖放文件设置!\n是否切换到启用拖放文件设置!?",
            Buttons::YesNo);
        if (a == Answer::Yes) setFileDrops(true);
        return;
    }
    collect(data->text());
}

void CollectorWindow::setColourPicker(bool on) {
    for (auto* label : colour_) label->setVisible(on);
    status_->setVisible(!on);
    pickerAction_->setText(on ? QStringLiteral("关闭获取RGB值")
                              : QStringLiteral("打开获取RGB值(&R)"));
    if (on) {
        // The window is enlarged for the four labels when the picker turns on; turning it off
        // leaves the size as it is.
        resize(std::max(width(), 80), std::max(height(), 80));
        picker_->start();
    } else {
        picker_->stop();
    }
}

void CollectorWindow::showColour(const QColor& c) {
    colour_[0]->setText(QStringLiteral("R=%1").arg(c.red()));
    colour_[1]->setText(QStringLiteral("G=%1").arg(c.green()));
    colour_[2]->setText(QStringLiteral("B=%1").arg(c.blue()));
    // Each component becomes two zero-padded hex digits in upper case; for example, red 255, green
    // 128 and blue 0 reads R=255, G=128, B=0 and $FF8000.
    colour_[3]->setText(QStringLiteral("$%1%2%3")
                            .arg(c.red(), 2, 16, QLatin1Char('0'))
                            .arg(c.green(), 2, 16, QLatin1Char('0'))
                            .arg(c.blue(), 2, 16, QLatin1Char('0'))
                            .toUpper());
}

// Joins the four labels with spaces, giving for example "R=255 G=128 B=0 $FF8000"; the labels are
// empty until the first reading.
QString CollectorWindow::colourText() const {
    QStringList parts;
    for (auto* label : colour_) parts << label->text();
    return parts.join(QLatin1Char(' '));
}

}  // namespace qz::app
