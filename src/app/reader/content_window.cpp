/*
 * Shows one Directory's text or picture in a window of its own, runs a magnifier strip over the
 * screen, and hooks both into a menu and into the main page display. ContentTools creates at most
 * one ContentWindow and one Magnifier at a time, on demand, and holds each through a QPointer;
 * because both windows delete themselves on close, the pointer then reads null and the next
 * request builds a fresh window. ContentWindow::showDirectory reads the Page through the main
 * window's Book and switches between the text editor and the picture area, and placePicture scales
 * the stored image by zoom_. In the Magnifier a timer drives capture, which grabs the rectangle
 * computed by captureRect and enlarges it into the strip; applySettings and startStop change that
 * timer.
 */
#include "app/reader/content_window.h"

#include <QApplication>
#include <QClipboard>
#include <QCursor>
#include <QFileDialog>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QStatusBar>
#include <QTextEdit>
#include <QVBoxLayout>

#include <cmath>

#include "app/controllers/tree_controller.h"
#include "app/directory_tree_view.h"
#include "app/gbk_text.h"
#include "app/main_window.h"
#include "app/models/directory_tree_model.h"
#include "app/qt_prompter.h"
#include "app/rtf_bridge.h"
#include "app/session/book_session.h"
#include "app/viewer/page_display.h"
#include "format/book_options.h"
#include "format/page_kinds.h"
#include "pages/rtf/rtf_reader.h"
#include "pages/text_encoding.h"

namespace qz::app {

namespace {

// Unknown kinds count as not a picture, as do known kinds with another surface.
bool isPicture(std::uint8_t kind) {
    const auto* k = store::pageKind(kind);
    return k && k->surface == store::PageSurface::Picture;
}

}  // namespace

// ---- the content window ----

ContentWindow::ContentWindow(MainWindow& main) : QWidget(&main, Qt::Window), main_(main) {
    // Deleted on close, so ContentTools' QPointer drops to null and its next openContent builds a
    // new window.
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QStringLiteral("浏览内容"));
    resize(760, 560);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    text_ = new QTextEdit(this);
    text_->setReadOnly(true);
    text_->setContextMenuPolicy(Qt::CustomContextMenu);
    // The menu lives on the stack and exec blocks until it closes; the wrap item starts checked
    // from the editor's current mode, so it reflects what showDirectory chose for this Page.
    connect(text_, &QTextEdit::customContextMenuRequested, this, [this](const QPoint& at) {
        QMenu menu(this);
        menu.addAction(QStringLiteral("复制(&C)"), text_, &QTextEdit::copy);
        menu.addAction(QStringLiteral("全选(&A)"), text_, &QTextEdit::selectAll);
        QAction* wrap = menu.addAction(QStringLiteral("自动换行"));
        wrap->setCheckable(true);
        wrap->setChecked(text_->lineWrapMode() != QTextEdit::NoWrap);
        connect(wrap, &QAction::toggled, text_, [this](bool on) {
            text_->setLineWrapMode(on ? QTextEdit::WidgetWidth : QTextEdit::NoWrap);
        });
        menu.exec(text_->mapToGlobal(at));
    });
    layout->addWidget(text_);
    pictureBar_ = new QWidget(this);
    auto* row = new QHBoxLayout(pictureBar_);
    // Each button goes into the picture bar's row and calls its slot when clicked.
    auto add = [&](const QString& text, auto slot) {
        auto* b = new QPushButton(text, pictureBar_);
        connect(b, &QPushButton::clicked, this, slot);
        row->addWidget(b);
    };
    add(QStringLiteral("放大图片"), [this] {
        // While zoom_ is 0 (fit to view), the current factor is taken from what is shown: a
        // 800-pixel picture shown 400 wide gives 0.5, and one click makes it 0.625; after that the
        // explicit factor is multiplied.
        zoom_ = (zoom_ > 0 ? zoom_ : double(label_->pixmap().width()) / picture_.width()) * 1.25;
        placePicture();
    });
    add(QStringLiteral("缩小图片"), [this] {
        // Same derivation as zooming in, times 0.8: from fit view at 0.5 this gives 0.4.
        zoom_ = (zoom_ > 0 ? zoom_ : double(label_->pixmap().width()) / picture_.width()) * 0.8;
        placePicture();
    });
    add(QStringLiteral("图片全部可视"), [this] {
        // 0 returns placePicture to fitting the whole picture into the scroll area.
        zoom_ = 0;
        placePicture();
    });
    row->addStretch(1);
    add(QStringLiteral("在原窗口中打开图片"), [this] { openInMainWindow(); });
    layout->addWidget(pictureBar_);
    area_ = new QScrollArea(this);
    area_->setAlignment(Qt::AlignCenter);
    label_ = new QLabel(area_);
    area_->setWidget(label_);
    layout->addWidget(area_, 1);
}

// Every rejection (no node, a kind that is neither text nor picture, zero flen or ft, a failed
// read) returns before index_, the title or the visible panes change.
bool ContentWindow::showDirectory(long index) {
    auto& book = main_.book();
    const auto* node = book.tree().node(static_cast<std::size_t>(index));
    if (!node) return false;
    const auto& r = node->record;
    const bool text = r.istxt() == 0;
    if ((!text && !isPicture(r.istxt())) || r.flen() == 0 || r.ft() == 0) return false;
    auto bytes = book.readPage(static_cast<std::size_t>(index));
    if (!bytes) return false;
    index_ = index;
    setWindowTitle(QStringLiteral("浏览内容 - ") + fromGbk(node->name));
    // Only one of the two views is visible: the editor for text, the zoom bar and scroll area for
    // pictures.
    text_->setVisible(text);
    pictureBar_->setVisible(!text);
    area_->setVisible(!text);
    if (text) {
        const std::string_view data(reinterpret_cast<const char*>(bytes->data()), bytes->size());
        // A word-wrap byte of 10 or more turns wrapping off.
        text_->setLineWrapMode(r.musicSelectorByte() >= 10 ? QTextEdit::NoWrap
                                                           : QTextEdit::WidgetWidth);
        // RTF is converted into the editor's document; any other bytes go through pageTextUtf8,
        // which is told whether lks() is -1.
        if (pages::rtf::looksLikeRtf(data))
            toTextDocument(pages::rtf::readRtf(data), *text_->document());
        else
            text_->setPlainText(QString::fromStdString(pages::pageTextUtf8(data, r.lks() == -1)));
        // Drops any previous picture so picture() reports a null image while a text Page is shown.
        picture_ = QImage();
    } else {
        picture_.loadFromData(bytes->data(), static_cast<int>(bytes->size()));
        // Every newly shown picture starts fitted to the view.
        zoom_ = 0;
        placePicture();
    }
    show();
    raise();
    return true;
}

// With zoom_ above 0 the natural size is multiplied; with 0 only a picture larger than the area
// minus a 4-pixel margin is shrunk, keeping its aspect, so a 1000×500 picture in a 604×404 area
// becomes 600×300 while a smaller one keeps its size.
void ContentWindow::placePicture() {
    if (picture_.isNull()) {
        label_->clear();
        return;
    }
    QSize size = picture_.size();
    if (zoom_ > 0)
        size = (QSizeF(size) * zoom_).toSize();
    else if (size.width() > area_->width() - 4 || size.height() > area_->height() - 4)
        size.scale(area_->size() - QSize(4, 4), Qt::KeepAspectRatio);
    // expandedTo keeps the target at least 1×1, so a small factor rounding a side to 0 still
    // yields a pixmap.
    label_->setPixmap(QPixmap::fromImage(picture_.scaled(
        size.expandedTo(QSize(1, 1)), Qt::KeepAspectRatio, Qt::SmoothTransformation)));
    // The label takes the pixmap's size so the scroll area can scroll over a zoomed picture.
    label_->resize(label_->pixmap().size());
}

// Clearing lks from -1 to 0 happens before the Directory is selected, so if selecting it makes
// PageDisplay::shown fire, ContentTools' handler no longer sends this picture back here; the Book
// is marked and the session reports a change either way.
void ContentWindow::openInMainWindow() {
    auto& book = main_.book();
    auto* node = book.tree().node(static_cast<std::size_t>(index_));
    if (!node) return;
    // The open-in-a-new-window mark of a picture.
    if (node->record.lks() == -1) node->record.setLks(0);
    book.state().mark();
    emit main_.session().modified();
    main_.treeView().setCurrentIndex(main_.treeControl().mainModel().indexForCore(index_));
    close();
}

// ---- the magnifier ----

Magnifier::Magnifier(MainWindow& main)
    : QWidget(&main, Qt::Tool | Qt::WindowStaysOnTopHint), main_(main) {
    // A tool window that stays on top and deletes itself on close, which nulls ContentTools'
    // pointer.
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QStringLiteral("qzebook放大镜"));
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    // The strip spans the primary screen's full width, 220 pixels high, at its top.
    setGeometry(screen.left(), screen.top(), screen.width(), 220);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    view_ = new QLabel(this);
    view_->setAlignment(Qt::AlignCenter);
    view_->setMinimumSize(1, 1);
    // Ignored size policy keeps the pixmap from dictating the label's size; capture() uses the
    // label's size as the size of the enlarged picture.
    view_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Ignored);
    layout->addWidget(view_, 1);
    settings_ = new QWidget(this);
    auto* srow = new QHBoxLayout(settings_);
    srow->addWidget(new QLabel(QStringLiteral("放大倍数(1-10)"), settings_));
    factorBox_ = new QLineEdit(QStringLiteral("2"), settings_);
    srow->addWidget(factorBox_);
    srow->addWidget(new QLabel(QStringLiteral("刷新时间(2-10000)"), settings_));
    secondsBox_ = new QLineEdit(QStringLiteral("2"), settings_);
    srow->addWidget(secondsBox_);
    srow->addWidget(new QLabel(QStringLiteral("秒"), settings_));
    auto* ok = new QPushButton(QStringLiteral("确定"), settings_);
    // The settings row hides only when both values were accepted.
    connect(ok, &QPushButton::clicked, this, [this] {
        if (applySettings(factorBox_->text(), secondsBox_->text())) settings_->hide();
    });
    srow->addWidget(ok);
    srow->addStretch(1);
    settings_->hide();
    layout->addWidget(settings_);
    buttons_ = new QWidget(this);
    auto* row = new QHBoxLayout(buttons_);
    row->setContentsMargins(4, 2, 4, 2);
    auto add = [&](const QString& text, auto slot) {
        auto* b = new QPushButton(text, buttons_);
        connect(b, &QPushButton::clicked, this, slot);
        row->addWidget(b);
        return b;
    };
    add(QStringLiteral("设置"), [this] { settings_->setVisible(!settings_->isVisible()); });
    // The button's text doubles as the running state: capture() restarts the timer only while it
    // reads "停止".
    startButton_ = add(QStringLiteral("停止"), [this] { startStop(); });
    // Hiding the row leaves just the small "显示" button, which resizeEvent keeps at the bottom-left
    // corner.
    add(QStringLiteral("隐藏"), [this] {
        buttons_->hide();
        showButton_->show();
    });
    add(QStringLiteral("图像另存为"), [this] { saveImage(); });
    add(QStringLiteral("主窗体并排"), [this] { sideBySide(); });
    add(QStringLiteral("关闭"), [this] { close(); });
    row->addStretch(1);
    layout->addWidget(buttons_);
    showButton_ = new QPushButton(QStringLiteral("显示"), this);
    showButton_->hide();
    connect(showButton_, &QPushButton::clicked, this, [this] {
        buttons_->show();
        showButton_->hide();
    });
    // 2000 ms and factor_ 2 agree with the "2" preset in both boxes.
    timer_.setInterval(2000);
    connect(&timer_, &QTimer::timeout, this, [this] { capture(); });
    // The timer starts even where the grab is unavailable; each tick then returns early from
    // capture(), and the explanation stays in the view.
    const QString why = unavailable();
    if (!why.isEmpty()) view_->setText(why);
    timer_.start();
}

QString Magnifier::unavailable() {
    // Wayland lets no program read the screen beyond its own windows (only
    // through the desktop's portal, which asks the user every time).
    if (QGuiApplication::platformName().startsWith(QLatin1String("wayland")))
        return QStringLiteral("Wayland下不能读取屏幕，放大镜只在X11下可用");
    return {};
}

// For a 1200×200 picture at factor 2, hw is 300 and hh 50, giving a 600×100 rectangle centred on
// the cursor; at x=1900 on a 1920-wide screen, left 1600 overflows, so it moves back to 1320.
// Coordinates are relative to the screen.
QRect Magnifier::captureRect(QPoint cursor, QSize picture, double factor, QSize screen) {
    // Halves rounded to even, as the strip's picture is.
    const int hw = static_cast<int>(std::nearbyint(picture.width() / factor / 2));
    const int hh = static_cast<int>(std::nearbyint(picture.height() / factor / 2));
    int left = std::max(1, cursor.x() - hw), top = std::max(1, cursor.y() - hh);
    const int w = 2 * hw, h = 2 * hh;
    if (left + w > screen.width()) left = std::max(0, screen.width() - w);
    if (top + h > screen.height()) top = std::max(0, screen.height() - h);
    return QRect(left, top, w, h);
}

bool Magnifier::capture() {
    // last_ starts at (-1000, -1000), so the first tick always captures.
    const QPoint at = QCursor::pos();
    QRect strip = geometry();
    strip.setBottom(strip.bottom() + 5);
    // No grab when the cursor moved 6 pixels or less on both axes since the last capture, or lies
    // over the strip or up to 5 pixels below it, so the strip never magnifies itself.
    if ((std::abs(at.x() - last_.x()) <= 6 && std::abs(at.y() - last_.y()) <= 6) ||
        strip.contains(at))
        return false;
    QScreen* screen = QGuiApplication::screenAt(at);
    if (!screen) screen = QGuiApplication::primaryScreen();
    if (!screen || !unavailable().isEmpty()) return false;
    last_ = at;
    timer_.stop();  // captures never overlap
    const QSize picture = view_->size();
    const QRect r =
        captureRect(at - screen->geometry().topLeft(), picture, factor_, screen->geometry().size());
    const QImage grabbed = screen->grabWindow(0, r.x(), r.y(), r.width(), r.height()).toImage();
    if (!grabbed.isNull()) {
        // Each screen pixel a block: no smoothing.
        image_ = grabbed.scaled(picture, Qt::IgnoreAspectRatio, Qt::FastTransformation);
        view_->setPixmap(QPixmap::fromImage(image_));
    }
    // The timer is restarted only while the start button shows the running state, so a stopped
    // magnifier stays stopped.
    if (startButton_->text() == QStringLiteral("停止")) timer_.start();
    return !grabbed.isNull();
}

// The seconds value must parse, be whole and lie within 1 to 10, and it is applied before the
// factor is checked, so a refused factor still leaves the new interval set; the factor may be
// fractional within 1 to 10.
bool Magnifier::applySettings(const QString& factor, const QString& seconds) {
    bool ok = false;
    const double s = seconds.trimmed().toDouble(&ok);
    if (!ok || s != std::floor(s) || s < 1 || s > 10) {
        // ok tells an out-of-range number apart from text that is not a number.
        main_.prompter().message(ok ? "刷新时间为1-10秒之间" : "请输入数值型数据！");
        secondsBox_->setFocus();
        return false;
    }
    timer_.setInterval(static_cast<int>(s) * 1000);
    const double f = factor.trimmed().toDouble(&ok);
    if (!ok || f < 1 || f > 10) {
        main_.prompter().message(ok ? "放大倍数1－10之间！" : "请输入数值型数据！");
        factorBox_->setFocus();
        return false;
    }
    factor_ = f;
    // Resetting last_ forces the next tick to capture at the new factor even if the mouse has not
    // moved.
    last_ = {-1000, -1000};
    return true;
}

// Flips the timer and the button text together, since capture() reads the text to decide whether
// to restart.
void Magnifier::startStop() {
    if (timer_.isActive()) {
        timer_.stop();
        startButton_->setText(QStringLiteral("启动"));
    } else {
        timer_.start();
        startButton_->setText(QStringLiteral("停止"));
    }
}

// The timer is paused so image_ cannot change while the save dialog is open, and restarted only if
// it was running before.
void Magnifier::saveImage() {
    const bool was = timer_.isActive();
    timer_.stop();
    if (image_.isNull()) {
        main_.prompter().message("先启动放大镜，里面有数据后，再保存");
    } else {
        const QString file = QFileDialog::getSaveFileName(
            this, QStringLiteral("图像另存为"), QString(), QStringLiteral("jpg文件(*.jpg)"));
        if (!file.isEmpty()) image_.save(file, "JPG", 100);
    }
    if (was) timer_.start();
}

// showNormal comes first so a maximized main window accepts the geometry; the main window is
// placed just below the magnifier's frame, full screen width, its height reduced by a further 28
// pixels.
void Magnifier::sideBySide() {
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    main_.showNormal();
    const int top = frameGeometry().bottom() + 1;
    main_.setGeometry(0, top, screen.width(), screen.height() - top - 28);
}

void Magnifier::resizeEvent(QResizeEvent* e) {
    QWidget::resizeEvent(e);
    // Keeps the "显示" button 4 pixels from the left and bottom edges at any strip size.
    showButton_->move(4, height() - showButton_->sizeHint().height() - 4);
}

// ---- the menu ----

ContentTools::ContentTools(MainWindow& main) : QObject(&main), main_(main) {
    // A picture set to open in a window of its own opens in the content
    // window; so does the text or picture of a hidden Directory of a Book
    // whose author wants them apart.
    connect(&main_.pageDisplay(), &PageDisplay::shown, this, [this](long index) {
        // Indices at or beyond the main tree's size are hidden Directories; unknown indices are
        // ignored.
        const auto& book = main_.book();
        const auto* node = book.tree().node(static_cast<std::size_t>(index));
        if (!node) return;
        const bool picture = isPicture(node->record.istxt());
        const bool hidden =
            index >= 0 && static_cast<std::size_t>(index) >= book.tree().main().size();
        if ((picture && node->record.lks() == -1) ||
            (hidden && (picture || node->record.istxt() == 0) &&
             store::hiddenDirectoriesApart(book.settings(), book.readingMode())))
            openContent(index);
    });
}

void ContentTools::fillMenu(QMenu& menu) {
    menu.addSeparator();
    menu.addAction(QStringLiteral("浏览内容"), this,
                   [this] { (void)openContent(main_.book().tree().current()); });
    menu.addAction(QStringLiteral("放大镜(&J)"), this, [this] { (void)openMagnifier(); });
}

// The window, once created, is reused; when showDirectory refuses, a 3-second status message
// explains and the window stays unshown.
ContentWindow* ContentTools::openContent(long index) {
    if (index < 0) return nullptr;
    if (!content_) content_ = new ContentWindow(main_);
    if (!content_->showDirectory(index)) {
        main_.statusBar()->showMessage(QStringLiteral("只能在新窗口中浏览文本及图片"), 3000);
        return nullptr;
    }
    return content_;
}

Magnifier* ContentTools::openMagnifier() {
    // Created once; later calls only show it again and bring it forward.
    if (!magnifier_) magnifier_ = new Magnifier(main_);
    magnifier_->show();
    magnifier_->raise();
    return magnifier_;
}

}  // namespace qz::app
