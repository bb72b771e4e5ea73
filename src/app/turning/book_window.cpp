/*
 * Shows a book's pages in a window of its own as two-page spreads and animates the turn from one
 * spread to the next. A SpreadPlan built from the book's page list groups entries into spreads,
 * asking this window whether an entry fills the whole width and how many page-high parts its text
 * splits into. laid() reads and lays out each entry once per width, drawSpread() paints a spread
 * into a pixmap, and held() keeps those pixmaps for the spreads around the one in view. turn() and
 * goTo() set from_, to_, target_ and tick_; the animation timer's step() advances tick_ until
 * kTicks and then shows the target spread, while BookArea paints either the turn under way or the
 * held spread. Resizing clears both caches, and the reading place is written to an INI file on
 * close and read back by start().
 */
#include "app/turning/book_window.h"

#include <QApplication>
#include <QCloseEvent>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QScreen>
#include <QSlider>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QToolButton>
#include <QVBoxLayout>

#include <array>
#include <cmath>

#include "app/gbk_text.h"
#include "app/rtf_bridge.h"
#include "format/content_kind.h"
#include "pages/rtf/rtf_reader.h"
#include "pages/text_encoding.h"
#include "text/ini_file.h"

namespace qz::app {

namespace {

// The width of the turning page, as a share of a page, per animation step:
// first the page in view narrows to the spine, then the revealed one opens.
constexpr std::array<double, 15> kFractions = {1.0, 0.99, 0.9, 0.8, 0.7, 0.6,  0.5, 0,
                                               0.5, 0.6,  0.7, 0.8, 0.9, 0.99, 1.0};
// Height in pixels of the name bar drawn at the foot of a page.
constexpr int kNameBar = 28;
// drawBackground indexes this array by the PageSide value, so the order here has to follow that
// enum's order.
constexpr const char* kBackgroundNames[] = {"leftbkimg", "rightbkimg", "allbkimg"};

// The picture of `role` in `folder`, whatever its extension.
QImage backgroundPicture(const std::filesystem::path& folder, const char* role) {
    std::error_code ec;
    if (folder.empty()) return {};
    // The extension is ignored, so the first file with a matching stem in directory order wins; a
    // failed iteration just ends the search with a null image.
    for (std::filesystem::directory_iterator it(folder, ec), end; !ec && it != end;
         it.increment(ec))
        if (it->path().stem() == role && it->is_regular_file(ec))
            return QImage(QString::fromStdString(it->path().string()));
    return {};
}

// The window's caption and buttons, by "100." and "104.".
Qt::WindowFlags captionFlags(const settings::TurningSettings& t) {
    using W = settings::TurningWindow;
    // A frameless window ignores the window mode entirely.
    if (t.noFrame) return Qt::Window | Qt::FramelessWindowHint;
    const Qt::WindowFlags menu = Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                                 Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint;
    switch (t.window) {
        case W::MinimiseOnly:
            return menu | Qt::WindowMinimizeButtonHint;
        case W::MenuOnly:
        case W::MenuMaximised:
            return menu;
        // The remaining modes get the platform's usual caption and buttons.
        default:
            return Qt::Window;
    }
}

}  // namespace

// A laid-out entry: its text, or its picture.
struct BookWindow::Laid {
    // Null for pictures and for pages that could not be read; drawText then draws nothing.
    std::unique_ptr<QTextDocument> doc;
    QImage picture;
    // Page count of a paged text, at least 1; stays 1 for pictures and scrolling text.
    int parts = 1;
    // Zero means the text is one tall page that scrolls; drawText picks between paging and
    // scrolling on this value.
    double pageHeight = 0;  // of a text split into pages
};

// The book area: the spread in view, or the turn under way.
class BookArea : public QWidget {
  public:
    explicit BookArea(BookWindow& w) : QWidget(&w), w_(w) {
        setFocusPolicy(Qt::StrongFocus);
        // Every branch of paintEvent covers the whole widget, so Qt need not clear it first.
        setAttribute(Qt::WA_OpaquePaintEvent);
        // Holds a single click back until a double click is ruled out.
        click_.setSingleShot(true);
        connect(&click_, &QTimer::timeout, this, [this] { clicked(); });
    }

  protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        // tick_ is -1 when idle and counts animation steps while a turn runs.
        if (w_.tick_ >= 0) {
            BookWindow::paintTurn(p, w_.from_, w_.to_, w_.forward_, w_.tick_);
        } else if (w_.current_) {
            p.drawPixmap(0, 0, w_.held(*w_.current_));
        } else {
            p.fillRect(rect(), w_.options_.background);
        }
    }
    // A click turns once the time for a double click has passed, so that a
    // double click (zoom) does not turn as well.
    void mousePressEvent(QMouseEvent* e) override { e->accept(); }
    // With a 400 ms double-click interval, a click turns 450 ms after its release unless a double
    // click stops the timer first.
    void mouseReleaseEvent(QMouseEvent* e) override {
        if (e->button() != Qt::LeftButton) return;
        // The release that ends a double click.
        if (sinceDouble_.isValid() && sinceDouble_.elapsed() < QApplication::doubleClickInterval())
            return;
        pendingX_ = e->position().x();
        click_.start(QApplication::doubleClickInterval() + 50);
    }
    void mouseDoubleClickEvent(QMouseEvent* e) override {
        if (e->button() != Qt::LeftButton) return;
        click_.stop();
        sinceDouble_.start();
        w_.toggleActualSize();
    }
    // A running turn is only advanced by one tick here; its pixmaps were drawn at the old size.
    void resizeEvent(QResizeEvent*) override {
        // Pages are laid out again for the new size.
        if (w_.tick_ >= 0) w_.step();
        w_.laid_.clear();
        w_.held_.clear();
        w_.plan_->relayout();
        w_.scroll_ = 0;
        if (w_.current_) {
            // Spread numbers can change with the new layout, since paged texts split into a
            // different number of parts, so the spread is found again from the first entry shown.
            auto k = w_.plan_->spreadOfEntry(w_.shown_.first);
            // If the entry has no spread any more, current_ stays empty and the area is filled
            // with the background.
            w_.current_.reset();
            if (k) w_.showSpread(*k);
        }
    }

  private:
    // At width 801 the middle rounds to 401, so x 401 turns back and 402 turns forward.
    void clicked() {
        // The right page turns forward, the left one back; a full-width page
        // by the half clicked.
        if (pendingX_ > std::round(width() / 2.0))
            w_.turnForward();
        else
            w_.turnBackward();
    }

    BookWindow& w_;
    QTimer click_;
    double pendingX_ = 0;
    QElapsedTimer sinceDouble_;
};

BookWindow::BookWindow(store::OpenBook& book, TurningOptions options, QWidget* parent)
    : QWidget(parent, captionFlags(options.turning)), book_(book), options_(std::move(options)) {
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(fromGbk(book_.path().stem().string()) + QStringLiteral(" - 翻页"));
    // The plan gets two callbacks: an entry with pageTurnMode 2 takes a whole spread, and partsOf
    // gives how many pages a text entry splits into.
    plan_ = std::make_unique<store::SpreadPlan>(
        store::pageList(book_.tree()),
        [this](std::size_t e) {
            return book_.tree().node(plan_->entries()[e].index)->record.pageTurnMode() == 2;
        },
        [this](std::size_t e) { return partsOf(e); });
    auto* layout = new QVBoxLayout(this);
    // A book area asked smaller than the tool bar is wide gets its size;
    // the bar is cut.
    layout->setSizeConstraint(QLayout::SetNoConstraint);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    area_ = new BookArea(*this);
    area_->setObjectName(QStringLiteral("bookArea"));
    // buildToolBar appends the bar to this layout before the area is added, so the bar sits above
    // the book area.
    buildToolBar();
    layout->addWidget(area_, 1);
    // Milliseconds per animation tick.
    animation_.setInterval(25);
    connect(&animation_, &QTimer::timeout, this, [this] { step(); });
    // Automatic turning keeps to the direction of the last turn.
    connect(&auto_, &QTimer::timeout, this, [this] { turn(lastForward_); });
    // Runs after the tool bar exists so the slider and its label take the configured value.
    setAutoSeconds(options_.turning.autoSeconds);
    for (std::size_t k = 0; k < backgrounds_.size(); ++k)
        backgrounds_[k] = backgroundPicture(options_.backgrounds, kBackgroundNames[k]);
    // Needs bar_, so it comes after buildToolBar.
    placeWindow();
}

void BookWindow::placeWindow() {
    const auto& t = options_.turning;
    QSize want =
        t.window == settings::TurningWindow::Sized ? QSize(t.width, t.height) : options_.area;
    // A hidden bar adds no height.
    const int barHeight = bar_->isHidden() ? 0 : bar_->sizeHint().height();
    // Used only when there is no primary screen.
    QRect screen(0, 0, 1920, 1080);
    if (QScreen* s = QGuiApplication::primaryScreen()) screen = s->availableGeometry();
    // The book area keeps its proportions within the screen, frame and bar
    // included.
    const QSize frame = t.noFrame ? QSize(0, 0) : QSize(16, 40);
    // For example, 1920x1040 available, bar 30 and frame 16x40 leave 1904x970; a wanted 2000x1000
    // scales to 1904x952.
    const QSize room = screen.size() - frame - QSize(0, barHeight);
    if (want.width() > room.width() || want.height() > room.height())
        want.scale(room, Qt::KeepAspectRatio);
    resize(want.width(), want.height() + barHeight);
    // Whatever the layout takes, the book area gets the size asked for.
    layout()->activate();
    // The layout may give the area a little less than wanted; the window grows by the difference.
    resize(size() + want - area_->size());
    const int left = screen.left() + (screen.width() - width() - frame.width()) / 2;
    const int top = screen.top() + (screen.height() - height() - frame.height()) / 2;
    // A window taller than the screen starts at the screen's top edge.
    move(left, std::max(screen.top(), top));
}

BookWindow::~BookWindow() = default;

void BookWindow::buildToolBar() {
    auto* bar = new QWidget(this);
    bar_ = bar;
    bar->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    bar->setObjectName(QStringLiteral("turningBar"));
    auto* row = new QHBoxLayout(bar);
    row->setContentsMargins(4, 3, 4, 3);
    auto button = [&](const char* name, const QString& text, auto slot) {
        auto* b = new QToolButton(bar);
        b->setObjectName(QString::fromLatin1(name));
        b->setText(text);
        b->setToolTip(text);
        b->setFocusPolicy(Qt::NoFocus);  // Space turns pages, not buttons
        connect(b, &QToolButton::clicked, this, slot);
        row->addWidget(b);
        return b;
    };
    button("first", QStringLiteral("首页"), [this] { firstPage(); });
    button("previous", QStringLiteral("上一页"), [this] { turnBackward(); });
    button("next", QStringLiteral("下一页"), [this] { turnForward(); });
    row->addSpacing(8);
    button("fitHeight", QStringLiteral("适合高度"), [this] { setFit(PictureFit::Height); });
    button("fitWidth", QStringLiteral("适合宽度"), [this] { setFit(PictureFit::Width); });
    button("zoomIn", QStringLiteral("放大图片"), [this] { zoomBy(1.25); });
    button("zoomOut", QStringLiteral("缩小图片"), [this] { zoomBy(0.8); });
    button("fitPage", QStringLiteral("图片全部可视"), [this] { setFit(PictureFit::Page); });
    row->addSpacing(8);
    auto* jumpLabel = new QLabel(QStringLiteral("翻页"), bar);
    row->addWidget(jumpLabel);
    box_ = new QLineEdit(bar);
    box_->setObjectName(QStringLiteral("pageBox"));
    box_->setMaximumWidth(90);
    row->addWidget(box_);
    connect(box_, &QLineEdit::returnPressed, this, [this] { goTo(box_->text()); });
    auto* go = button("go", QStringLiteral("GO"), [this] { goTo(box_->text()); });
    // Without the jump box, start() also does not take up the saved reading place.
    if (options_.turning.noJumpBox)
        for (QWidget* w : std::initializer_list<QWidget*>{jumpLabel, box_, go}) w->hide();
    row->addSpacing(8);
    auto* speedLabel = new QLabel(bar);
    speed_ = new QSlider(Qt::Horizontal, bar);
    speed_->setObjectName(QStringLiteral("autoTurn"));
    // Seconds; same range as the clamp in setAutoSeconds.
    speed_->setRange(0, 120);
    speed_->setFocusPolicy(Qt::NoFocus);
    speed_->setMaximumWidth(140);
    // setAutoSeconds only sets the slider when the value differs, so this handler does not loop.
    connect(speed_, &QSlider::valueChanged, this, [this, speedLabel](int v) {
        setAutoSeconds(v);
        speedLabel->setText(QStringLiteral("翻页速度：%1秒").arg(v));
        speed_->setToolTip(speedLabel->text());
    });
    speedLabel->setText(QStringLiteral("翻页速度：0秒"));
    row->addWidget(speed_);
    row->addWidget(speedLabel);
    row->addStretch(1);
    button("exit", QStringLiteral("退出"), [this] { close(); });
    // The QVBoxLayout made in the constructor.
    static_cast<QVBoxLayout*>(this->layout())->addWidget(bar);
    if (options_.hideToolBar) {
        bar->hide();
        // A window without frame and bar still has a way out.
        if (options_.turning.noFrame) {
            // Sits at the top-left corner above the book area.
            close_ = new QToolButton(this);
            close_->setObjectName(QStringLiteral("closeButton"));
            close_->setText(QStringLiteral("退出"));
            close_->setToolTip(QStringLiteral("退出"));
            close_->setFocusPolicy(Qt::NoFocus);
            close_->move(0, 0);
            close_->raise();
            connect(close_, &QToolButton::clicked, this, [this] { close(); });
        }
    }
}

bool BookWindow::start() {
    // Returns false and shows nothing when the book has no pages or no first spread.
    if (plan_->entries().empty() || !plan_->spread(0)) return false;
    using W = settings::TurningWindow;
    if (options_.turning.window == W::Maximised || options_.turning.window == W::MenuMaximised)
        showMaximized();
    else
        show();
    std::size_t k = 0;
    // The reading place is taken up only where the page box shows it.
    if (!options_.resumeIni.empty() && !options_.turning.noJumpBox) {
        // The stored value is an entry index written by saveResume; text that is no number reads
        // as 0.
        const long at = std::strtol(
            text::iniReadString(options_.resumeIni, options_.resumeSection, "boookstart", "-1")
                .c_str(),
            nullptr, 10);
        // A place beyond the list starts at the beginning.
        if (at >= 0 && static_cast<std::size_t>(at) < plan_->entries().size())
            k = plan_->spreadOfEntry(static_cast<std::size_t>(at)).value_or(0);
    }
    showSpread(k);
    area_->setFocus();
    return true;
}

bool BookWindow::paged(std::size_t entry) const {
    const auto& r = book_.tree().node(plan_->entries()[entry].index)->record;
    // Text is cut into page-high parts only when the jump box is off and the record does not
    // disable paging; otherwise it scrolls.
    return options_.turning.noJumpBox && r.noAutoPaging() == 0;
}

QSize BookWindow::areaSize() const {
    const QSize s = area_->size();
    // Before the area has a real size (20 pixels or less either way) the configured area size
    // stands in.
    return s.width() > 20 && s.height() > 20 ? s : options_.area;
}

BookWindow::Laid& BookWindow::laid(std::size_t entry, int width) {
    // The cache is keyed by entry and width; the slot is made before reading, so an unreadable
    // page stays cached as empty until the caches are cleared.
    auto& slot = laid_[{entry, width}];
    if (slot) return *slot;
    slot = std::make_unique<Laid>();
    Laid& l = *slot;
    const std::size_t index = plan_->entries()[entry].index;
    const auto& r = book_.tree().node(index)->record;
    // Web entries are shown as their stored JPEG picture.
    if (r.istxt() == store::kind::kWeb) {
        if (auto jpeg = store::readPagePicture(book_, index))
            l.picture.loadFromData(jpeg->data(), static_cast<int>(jpeg->size()));
        return l;
    }
    auto bytes = book_.readPage(index);
    if (!bytes) return l;
    const std::string_view data(reinterpret_cast<const char*>(bytes->data()), bytes->size());
    // Every other non-text kind holds image bytes directly.
    if (r.istxt() != 0) {
        l.picture.loadFromData(bytes->data(), static_cast<int>(bytes->size()));
        return l;
    }
    l.doc = std::make_unique<QTextDocument>();
    QFont font = l.doc->defaultFont();
    font.setPointSize(12);
    l.doc->setDefaultFont(font);
    if (pages::rtf::looksLikeRtf(data))
        toTextDocument(pages::rtf::readRtf(data), *l.doc);
    else
        l.doc->setPlainText(QString::fromStdString(pages::pageTextUtf8(data, r.lks() == -1)));
    // Trailing empty lines make no page of their own.
    while (l.doc->blockCount() > 1 && l.doc->lastBlock().text().trimmed().isEmpty()) {
        QTextCursor c(l.doc.get());
        c.movePosition(QTextCursor::End);
        c.deletePreviousChar();
    }
    l.doc->setDocumentMargin(0);
    const auto& t = options_.turning;
    // Left and right margins come off the layout width, leaving at least 40 pixels.
    const double textWidth = std::max(40, width - t.left - t.right);
    if (paged(entry)) {
        l.pageHeight = std::max(40, areaSize().height() - t.top - t.bottom);
        l.doc->setPageSize(QSizeF(textWidth, l.pageHeight));
        // The document counts its own pages at that page size.
        l.parts = std::max(1, l.doc->pageCount());
    } else {
        // One tall page: every line, however long the text.
        l.doc->setTextWidth(textWidth);
    }
    return l;
}

int BookWindow::layoutWidth(std::size_t entry) const {
    const auto& r = book_.tree().node(plan_->entries()[entry].index)->record;
    const QSize a = areaSize();
    // Whole-width entries lay out at the full area width, others at half rounded up: 801 gives
    // 401.
    return r.pageTurnMode() == 2 ? a.width() : (a.width() + 1) / 2;
}

int BookWindow::partsOf(std::size_t entry) {
    const auto& r = book_.tree().node(plan_->entries()[entry].index)->record;
    // Pictures and scrolling texts are one part each; only paged texts are laid out to count
    // theirs.
    if (r.istxt() != 0 || !paged(entry)) return 1;
    return laid(entry, layoutWidth(entry)).parts;
}

QPixmap BookWindow::drawSpread(std::size_t k) {
    const QSize a = areaSize();
    QPixmap pm(a);
    pm.fill(options_.background);
    auto s = plan_->spread(k);
    if (!s) return pm;
    // Counts spreads actually painted, not those served from held_.
    ++drawn_;
    QPainter p(&pm);
    const int pw = static_cast<int>(std::lround(a.width() / 2.0));
    if (s->whole) {
        drawSheet(p, QRect(0, 0, a.width(), a.height()), plan_->sheet(s->first), true);
        return pm;
    }
    drawSheet(p, QRect(0, 0, pw, a.height()), plan_->sheet(s->first), false);
    // A spread with one sheet leaves the right half as bare background.
    if (s->count > 1)
        drawSheet(p, QRect(pw, 0, a.width() - pw, a.height()), plan_->sheet(s->first + 1), false);
    // The spine.
    QLinearGradient spine(pw - 12, 0, pw + 12, 0);
    spine.setColorAt(0, QColor(0, 0, 0, 0));
    spine.setColorAt(0.5, QColor(0, 0, 0, 60));
    spine.setColorAt(1, QColor(0, 0, 0, 0));
    p.fillRect(QRect(pw - 12, 0, 24, a.height()), spine);
    return pm;
}

void BookWindow::drawSheet(QPainter& p, const QRect& r, const store::Sheet& s, bool whole) {
    const std::size_t index = plan_->entries()[s.entry].index;
    const auto* node = book_.tree().node(index);
    p.save();
    // Keeps text, picture and background inside this page's half.
    p.setClipRect(r);
    if (node->record.istxt() == 0)
        drawText(p, r, s, whole);
    else
        drawPicture(p, r, s.entry);
    if (node->record.nameOnPageTurnPicture() == 1) {
        const QRect bar = nameLabel(r);
        p.fillRect(bar, QColor(255, 255, 255, 150));
        p.setPen(Qt::black);
        p.drawText(bar.adjusted(8, 0, -8, 0), Qt::AlignVCenter | Qt::AlignLeft,
                   fromGbk(node->name));
    }
    p.restore();
}

void BookWindow::drawPicture(QPainter& p, const QRect& r, std::size_t entry) {
    // Pictures are cached under width 0, so one entry serves every page size.
    const QImage& pic = laid(entry, 0).picture;
    if (pic.isNull()) return;
    QSizeF size = pic.size();
    // Fitted only when larger both ways, and not when as wide as the book.
    const bool larger =
        size.width() > r.width() && size.height() > r.height() && pic.width() != areaSize().width();
    switch (fit_) {
        case PictureFit::Actual:
            break;
        case PictureFit::Page:
            if (!options_.turning.noScaling && larger) size.scale(r.size(), Qt::KeepAspectRatio);
            break;
        case PictureFit::Height:
            // Height and Width fits scale up as well as down.
            size *= double(r.height()) / size.height();
            break;
        case PictureFit::Width:
            size *= double(r.width()) / size.width();
            break;
    }
    // Zoom applies after the fit, so 800x600 at zoom 1.25 becomes 1000x750 and is drawn from the
    // top-left.
    size *= zoom_;
    // Centred when it fits, from its top-left corner when it does not.
    const double x =
        size.width() < r.width() ? r.left() + (r.width() - size.width()) / 2 : r.left();
    const double y =
        size.height() < r.height() ? r.top() + (r.height() - size.height()) / 2 : r.top();
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.drawImage(QRectF(QPointF(x, y), size), pic);
}

QRect BookWindow::textArea(PageSide side) const {
    const auto& t = options_.turning;
    const QSize a = areaSize();
    // The page break sits at half the width, rounded.
    const int pw = static_cast<int>(std::lround(a.width() / 2.0));
    const int height = std::max(40, a.height() - t.top - t.bottom);
    switch (side) {
        case PageSide::Left:
            return QRect(t.left + t.leftPageShift, t.top, std::max(40, pw - t.left - t.right),
                         height);
        case PageSide::Right:
            // The right page's text starts at the page break plus the left margin and its own
            // shift.
            return QRect(pw + t.left + t.rightPageShift, t.top,
                         std::max(40, a.width() - pw - t.left - t.right), height);
        case PageSide::Whole:
            break;
    }
    // Whole pages and any other side take the full width between the margins.
    return QRect(t.left, t.top, std::max(40, a.width() - t.left - t.right), height);
}

QRect BookWindow::nameLabel(const QRect& page) const {
    // QRect's bottom is inclusive, hence the +1; nameLift raises the bar from the page foot.
    return QRect(page.left(), page.bottom() + 1 - kNameBar - options_.turning.nameLift,
                 page.width(), kNameBar);
}

void BookWindow::drawBackground(QPainter& p, const QRect& r, PageSide side) {
    const QImage& picture = backgrounds_[static_cast<std::size_t>(side)];
    if (picture.isNull()) return;
    // fitBackground stretches the picture to the page; otherwise it keeps its size from the
    // top-left and is clipped.
    if (options_.turning.fitBackground)
        p.drawImage(r, picture);
    else
        p.drawImage(r.topLeft(), picture);
}

void BookWindow::drawText(QPainter& p, const QRect& r, const store::Sheet& s, bool whole) {
    const int width = layoutWidth(s.entry);
    Laid& l = laid(s.entry, width);
    if (!l.doc) return;
    // A half page starting past x 0 is the right one.
    const PageSide side = whole ? PageSide::Whole : r.left() > 0 ? PageSide::Right : PageSide::Left;
    drawBackground(p, r, side);
    const QRect area = textArea(side);
    p.translate(r.left(), r.top());
    // A full-page text that falls on a right page is shown smaller.
    if (width > r.width()) p.scale(double(r.width()) / width, double(r.width()) / width);
    // The painter is already at r.left(), and the right page's text area includes that offset, so
    // it is taken off again.
    p.translate(area.left() - (side == PageSide::Right ? r.left() : 0), area.top());
    const auto& t = options_.turning;
    const double w = std::max(40, width - t.left - t.right);
    if (l.pageHeight > 0) {
        // Part 2 of a text with 500 pixel pages shows the slice from 1000 to 1500.
        const double top = s.part * l.pageHeight;
        p.translate(0, -top);
        l.doc->drawContents(&p, QRectF(0, top, w, l.pageHeight));
    } else {
        const double h = area.height();
        // Every scrolling text in the spread shares the one scroll_ offset.
        p.translate(0, -scroll_);
        l.doc->drawContents(&p, QRectF(0, scroll_, w, h));
    }
}

QPixmap BookWindow::held(std::size_t k) {
    auto it = held_.find(k);
    // Draws the spread on first request and keeps it by spread index.
    if (it == held_.end()) it = held_.emplace(k, drawSpread(k)).first;
    return it->second;
}

void BookWindow::showSpread(std::size_t k) {
    current_ = k;
    auto s = plan_->spread(k);
    if (s) shown_ = plan_->entryRange(*s);
    // The spreads beside the one in view are kept for a turn straight back.
    for (auto it = held_.begin(); it != held_.end();)
        it = it->first + 1 < k || it->first > k + 1 ? held_.erase(it) : std::next(it);
    box_->setText(pageBox());
    area_->update();
}

QString BookWindow::pageBox() const {
    // Entries are 0-based inside, 1-based in the box: shown_ {4,5} reads "5-6".
    return QStringLiteral("%1-%2").arg(shown_.first + 1).arg(shown_.second + 1);
}

QImage BookWindow::screen() const {
    return area_->grab().toImage();
}

bool BookWindow::turnForward() {
    return turn(true);
}

bool BookWindow::turnBackward() {
    return turn(false);
}

bool BookWindow::turn(bool forward) {
    // No turn starts while one runs or before anything is shown.
    if (tick_ >= 0 || !current_) return false;
    const std::size_t cur = *current_;
    // A tall text in view scrolls by a page before the next spread comes.
    if (auto s = plan_->spread(cur)) {
        // With a 600 pixel view and a 1500 pixel text, forward scrolls to 600, then 1200, and the
        // next forward turns the spread since 1800 is not below 1500.
        const int view = textArea(PageSide::Whole).height();
        double tallest = 0;
        for (std::size_t i = 0; i < s->count; ++i) {
            const store::Sheet sheet = plan_->sheet(s->first + i);
            const auto& rec = book_.tree().node(plan_->entries()[sheet.entry].index)->record;
            if (rec.istxt() != 0 || paged(sheet.entry)) continue;
            if (Laid& l = laid(sheet.entry, layoutWidth(sheet.entry)); l.doc)
                tallest = std::max(tallest, l.doc->size().height());
        }
        if (forward ? scroll_ + view < tallest : scroll_ > 0 && tallest > 0) {
            scroll_ = std::max(0, forward ? scroll_ + view : scroll_ - view);
            // The cached pixmap shows the old scroll position, so it is drawn again.
            held_.erase(cur);
            area_->update();
            emit turned();
            return true;
        }
    }
    if (!forward && cur == 0) return false;
    const std::size_t k = forward ? cur + 1 : cur - 1;
    if (!plan_->spread(k)) return false;
    // Taken before scroll_ is reset, so the turning page shows where the reader was.
    from_ = held(cur);
    if (scroll_ != 0) {
        held_.erase(cur);  // shown from its top when it comes back
        scroll_ = 0;
    }
    to_ = held(k);
    forward_ = forward;
    lastForward_ = forward;
    target_ = k;
    tick_ = 0;
    // Automatic turning pauses during the animation; step() restarts it.
    auto_.stop();
    // A disabled area takes no clicks, so no second turn starts mid-animation.
    area_->setEnabled(false);
    animation_.start();
    area_->update();
    return true;
}

void BookWindow::step() {
    if (tick_ < 0) return;
    // Each tick only repaints until the last, which ends the turn.
    if (++tick_ < kTicks) {
        area_->update();
        return;
    }
    animation_.stop();
    tick_ = -1;
    from_ = QPixmap();
    to_ = QPixmap();
    area_->setEnabled(true);
    // showSpread also trims held_ around the new spread.
    showSpread(target_);
    if (autoSeconds_ > 0) auto_.start();
    area_->setFocus();
    emit turned();
}

void BookWindow::paintTurn(QPainter& p, const QPixmap& from, const QPixmap& to, bool forward,
                           int tick) {
    const int w = from.width(), h = from.height();
    const int pw = static_cast<int>(std::lround(w / 2.0));
    // Ticks before index 7 narrow the old page toward the spine; from 7 on the new page opens
    // outward.
    const double f = kFractions[static_cast<std::size_t>(std::clamp(tick, 0, kTicks - 1))];
    // With pw 400, tick 3 gives 320 pixels and tick 10 gives 280.
    const int turning = static_cast<int>(std::lround(pw * f));
    const QRect left(0, 0, pw, h), right(pw, 0, w - pw, h);
    const bool opening = tick >= 7;
    // Forward: the left page stays, the right one uncovers the next spread's;
    // back the other way round.
    p.drawPixmap(left, forward ? from : to, left);
    p.drawPixmap(right, forward ? to : from, right);
    if (turning <= 0) return;
    QRect target;
    if (forward)
        target = opening ? QRect(pw - turning, 0, turning, h) : QRect(pw, 0, turning, h);
    else
        target = opening ? QRect(pw, 0, turning, h) : QRect(pw - turning, 0, turning, h);
    const QPixmap& page = opening ? to : from;
    // The squeezed page is the right half when closing forward or opening backward, else the left
    // half.
    const QRect source = forward != opening ? right : left;
    p.drawPixmap(target, page, source);
    // The turning page's shadow on the page beneath.
    QLinearGradient shade(target.left(), 0, target.right(), 0);
    // In every case the alpha-40 end of the shade lies at the spine.
    shade.setColorAt(0, QColor(0, 0, 0, forward != opening ? 40 : 0));
    shade.setColorAt(1, QColor(0, 0, 0, forward != opening ? 0 : 40));
    p.fillRect(target, shade);
}

void BookWindow::firstPage() {
    if (tick_ >= 0) return;
    // Jumps straight to the start with no animation, dropping all cached spreads and the scroll.
    lastForward_ = true;
    scroll_ = 0;
    held_.clear();
    showSpread(0);
}

bool BookWindow::goTo(const QString& n) {
    // "5-6" as the box shows it goes to its first number.
    bool ok = false;
    // Text before the first '-' is parsed, so "5-6" gives 5.
    long wanted = n.section(QLatin1Char('-'), 0, 0).trimmed().toLong(&ok);
    if (!ok) {
        box_->setText(QStringLiteral("输入数字"));
        return false;
    }
    const long count = static_cast<long>(plan_->entries().size());
    // Out-of-range numbers clamp: 999 in a 120-entry book goes to 120.
    wanted = std::clamp(wanted, 1L, count);
    const std::size_t t = static_cast<std::size_t>(wanted - 1);
    // An entry already on screen needs no turn.
    if (!current_ || (t >= shown_.first && t <= shown_.second)) return true;
    auto k = plan_->spreadOfEntry(t);
    if (!k || *k == *current_) return true;
    // A jump is refused while a turn runs, but only once a turn is actually needed.
    if (tick_ >= 0) return false;
    // One turn to the spread that holds it, drawing that spread only.
    from_ = held(*current_);
    scroll_ = 0;
    // Intermediate spreads are skipped; only the target is drawn.
    to_ = held(*k);
    forward_ = *k > *current_;
    lastForward_ = forward_;
    target_ = *k;
    tick_ = 0;
    auto_.stop();
    area_->setEnabled(false);
    animation_.start();
    area_->update();
    return true;
}

void BookWindow::setAutoSeconds(int seconds) {
    // 0 turns automatic turning off; the slider follows the clamped value.
    autoSeconds_ = std::clamp(seconds, 0, 120);
    if (speed_ && speed_->value() != autoSeconds_) speed_->setValue(autoSeconds_);
    auto_.stop();
    if (autoSeconds_ == 0) return;
    auto_.setInterval(autoSeconds_ * 1000);
    // During a turn the timer waits for step() to restart it.
    if (tick_ < 0) auto_.start();
}

void BookWindow::zoomBy(double factor) {
    // Four zoom-ins give 1.25^4, about 2.44; the factor stays within 0.1 to 10.
    zoom_ = std::clamp(zoom_ * factor, 0.1, 10.0);
    redraw();
}

void BookWindow::setFit(PictureFit fit) {
    fit_ = fit;
    // A new fit starts again at zoom 1.
    zoom_ = 1.0;
    redraw();
}

void BookWindow::toggleActualSize() {
    // A double click switches between actual size and fit to page.
    setFit(fit_ == PictureFit::Actual ? PictureFit::Page : PictureFit::Actual);
}

void BookWindow::redraw() {
    // A turn in progress keeps its captured pixmaps; laid_ is kept since pictures scale from their
    // source.
    if (!current_ || tick_ >= 0) return;
    held_.clear();
    area_->update();
}

void BookWindow::keyReleaseEvent(QKeyEvent* e) {
    // Holding a key turns once, not once per repeat.
    if (e->isAutoRepeat()) return;
    switch (e->key()) {
        case Qt::Key_Space:
            // Space only turns when the keys option is on; Page Down and Page Up always do.
            if (options_.turning.keys) turnForward();
            break;
        case Qt::Key_PageDown:
            turnForward();
            break;
        case Qt::Key_PageUp:
            turnBackward();
            break;
        case Qt::Key_Return:
        case Qt::Key_Enter:
            // In the page box Enter goes to the page typed there.
            if (options_.turning.keys && !box_->hasFocus()) turnBackward();
            break;
        default:
            QWidget::keyReleaseEvent(e);
            return;
    }
    e->accept();
}

void BookWindow::saveResume() {
    if (options_.resumeIni.empty() || !current_) return;
    const auto& f = options_.resumeIni;
    const auto& s = options_.resumeSection;
    // The 0-based first entry shown is what start() reads back under this key.
    text::iniWriteString(f, s, "boookstart", std::to_string(shown_.first));
    text::iniWriteString(f, s, "height", std::to_string(height()));
    text::iniWriteString(f, s, "top", std::to_string(y()));
    text::iniWriteString(f, s, "left", std::to_string(x()));
    text::iniWriteString(f, s, "width", std::to_string(width()));
}

void BookWindow::closeEvent(QCloseEvent* e) {
    // Stopping the timers first means no step or automatic turn runs on a closing window.
    animation_.stop();
    auto_.stop();
    // The place is saved before closed is emitted; WA_DeleteOnClose then deletes the window.
    saveResume();
    emit closed();
    e->accept();
}

}  // namespace qz::app
