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
constexpr int kMarginX = 24, kMarginY = 20;
constexpr int kNameBar = 28;

}  // namespace

// A laid-out entry: its text, or its picture.
struct BookWindow::Laid {
    std::unique_ptr<QTextDocument> doc;
    QImage picture;
    int parts = 1;
    double pageHeight = 0;  // of a text split into pages
};

// The book area: the spread in view, or the turn under way.
class BookArea : public QWidget {
  public:
    explicit BookArea(BookWindow& w) : QWidget(&w), w_(w) {
        setFocusPolicy(Qt::StrongFocus);
        setAttribute(Qt::WA_OpaquePaintEvent);
        click_.setSingleShot(true);
        connect(&click_, &QTimer::timeout, this, [this] { clicked(); });
    }

  protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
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
    void resizeEvent(QResizeEvent*) override {
        // Pages are laid out again for the new size.
        if (w_.tick_ >= 0) w_.step();
        w_.laid_.clear();
        w_.held_.clear();
        w_.plan_->relayout();
        w_.scroll_ = 0;
        if (w_.current_) {
            auto k = w_.plan_->spreadOfEntry(w_.shown_.first);
            w_.current_.reset();
            if (k) w_.showSpread(*k);
        }
    }

  private:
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
    : QWidget(parent, Qt::Window), book_(book), options_(std::move(options)) {
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(fromGbk(book_.path().stem().string()) + QStringLiteral(" - 翻页"));
    plan_ = std::make_unique<store::SpreadPlan>(
        store::pageList(book_.tree()),
        [this](std::size_t e) {
            return book_.tree().node(plan_->entries()[e].index)->record.pageTurnMode() == 2;
        },
        [this](std::size_t e) { return partsOf(e); });
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    area_ = new BookArea(*this);
    buildToolBar();
    layout->addWidget(area_, 1);
    animation_.setInterval(25);
    connect(&animation_, &QTimer::timeout, this, [this] { step(); });
    connect(&auto_, &QTimer::timeout, this, [this] { turn(lastForward_); });
    setAutoSeconds(std::clamp(options_.autoSeconds, 0, 120));
    // The book area gets the size asked for, within the screen, keeping its
    // proportions.
    QSize want = options_.area;
    if (QScreen* s = QGuiApplication::primaryScreen()) {
        const QSize room =
            s->availableGeometry().size() - QSize(16, 48 + box_->sizeHint().height());
        if (want.width() > room.width() || want.height() > room.height())
            want.scale(room, Qt::KeepAspectRatio);
    }
    resize(want.width(), want.height() + box_->sizeHint().height() + 6);
}

BookWindow::~BookWindow() = default;

void BookWindow::buildToolBar() {
    auto* bar = new QWidget(this);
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
    row->addWidget(new QLabel(QStringLiteral("翻页"), bar));
    box_ = new QLineEdit(bar);
    box_->setObjectName(QStringLiteral("pageBox"));
    box_->setMaximumWidth(90);
    row->addWidget(box_);
    connect(box_, &QLineEdit::returnPressed, this, [this] { goTo(box_->text()); });
    button("go", QStringLiteral("GO"), [this] { goTo(box_->text()); });
    row->addSpacing(8);
    auto* speedLabel = new QLabel(bar);
    speed_ = new QSlider(Qt::Horizontal, bar);
    speed_->setObjectName(QStringLiteral("autoTurn"));
    speed_->setRange(0, 120);
    speed_->setFocusPolicy(Qt::NoFocus);
    speed_->setMaximumWidth(140);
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
    static_cast<QVBoxLayout*>(this->layout())->addWidget(bar);
}

bool BookWindow::start() {
    if (plan_->entries().empty() || !plan_->spread(0)) return false;
    show();
    std::size_t k = 0;
    if (!options_.resumeIni.empty()) {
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
    return options_.paging && r.noAutoPaging() == 0;
}

QSize BookWindow::areaSize() const {
    const QSize s = area_->size();
    return s.width() > 20 && s.height() > 20 ? s : options_.area;
}

BookWindow::Laid& BookWindow::laid(std::size_t entry, int width) {
    auto& slot = laid_[{entry, width}];
    if (slot) return *slot;
    slot = std::make_unique<Laid>();
    Laid& l = *slot;
    const std::size_t index = plan_->entries()[entry].index;
    const auto& r = book_.tree().node(index)->record;
    if (r.istxt() == store::kind::kWeb) {
        if (auto jpeg = store::readPagePicture(book_, index))
            l.picture.loadFromData(jpeg->data(), static_cast<int>(jpeg->size()));
        return l;
    }
    auto bytes = book_.readPage(index);
    if (!bytes) return l;
    const std::string_view data(reinterpret_cast<const char*>(bytes->data()), bytes->size());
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
    const double textWidth = std::max(40, width - 2 * kMarginX);
    if (paged(entry)) {
        l.pageHeight = std::max(40, areaSize().height() - 2 * kMarginY);
        l.doc->setPageSize(QSizeF(textWidth, l.pageHeight));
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
    return r.pageTurnMode() == 2 ? a.width() : (a.width() + 1) / 2;
}

int BookWindow::partsOf(std::size_t entry) {
    const auto& r = book_.tree().node(plan_->entries()[entry].index)->record;
    if (r.istxt() != 0 || !paged(entry)) return 1;
    return laid(entry, layoutWidth(entry)).parts;
}

QPixmap BookWindow::drawSpread(std::size_t k) {
    const QSize a = areaSize();
    QPixmap pm(a);
    pm.fill(options_.background);
    auto s = plan_->spread(k);
    if (!s) return pm;
    ++drawn_;
    QPainter p(&pm);
    const int pw = static_cast<int>(std::lround(a.width() / 2.0));
    if (s->whole) {
        drawSheet(p, QRect(0, 0, a.width(), a.height()), plan_->sheet(s->first), true);
        return pm;
    }
    drawSheet(p, QRect(0, 0, pw, a.height()), plan_->sheet(s->first), false);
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
    p.setClipRect(r);
    if (node->record.istxt() == 0)
        drawText(p, r, s, whole);
    else
        drawPicture(p, r, s.entry);
    if (node->record.nameOnPageTurnPicture() == 1) {
        const QRect bar(r.left(), r.bottom() - kNameBar - 8, r.width(), kNameBar);
        p.fillRect(bar, QColor(255, 255, 255, 150));
        p.setPen(Qt::black);
        p.drawText(bar.adjusted(8, 0, -8, 0), Qt::AlignVCenter | Qt::AlignLeft,
                   fromGbk(node->name));
    }
    p.restore();
}

void BookWindow::drawPicture(QPainter& p, const QRect& r, std::size_t entry) {
    const QImage& pic = laid(entry, 0).picture;
    if (pic.isNull()) return;
    QSizeF size = pic.size();
    const bool larger = size.width() > r.width() && size.height() > r.height();
    switch (fit_) {
        case PictureFit::Actual:
            break;
        case PictureFit::Page:
            if (options_.fitPictures && larger) size.scale(r.size(), Qt::KeepAspectRatio);
            break;
        case PictureFit::Height:
            size *= double(r.height()) / size.height();
            break;
        case PictureFit::Width:
            size *= double(r.width()) / size.width();
            break;
    }
    size *= zoom_;
    // Centred when it fits, from its top-left corner when it does not.
    const double x =
        size.width() < r.width() ? r.left() + (r.width() - size.width()) / 2 : r.left();
    const double y =
        size.height() < r.height() ? r.top() + (r.height() - size.height()) / 2 : r.top();
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.drawImage(QRectF(QPointF(x, y), size), pic);
}

void BookWindow::drawText(QPainter& p, const QRect& r, const store::Sheet& s, bool) {
    const int width = layoutWidth(s.entry);
    Laid& l = laid(s.entry, width);
    if (!l.doc) return;
    p.translate(r.left(), r.top());
    // A full-page text that falls on a right page is shown smaller.
    if (width > r.width()) p.scale(double(r.width()) / width, double(r.width()) / width);
    p.translate(kMarginX, kMarginY);
    const double w = width - 2 * kMarginX;
    if (l.pageHeight > 0) {
        const double top = s.part * l.pageHeight;
        p.translate(0, -top);
        l.doc->drawContents(&p, QRectF(0, top, w, l.pageHeight));
    } else {
        const double h = r.height() - 2 * kMarginY;
        p.translate(0, -scroll_);
        l.doc->drawContents(&p, QRectF(0, scroll_, w, h));
    }
}

QPixmap BookWindow::held(std::size_t k) {
    auto it = held_.find(k);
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
    if (tick_ >= 0 || !current_) return false;
    const std::size_t cur = *current_;
    // A tall text in view scrolls by a page before the next spread comes.
    if (auto s = plan_->spread(cur)) {
        const int view = areaSize().height() - 2 * kMarginY;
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
            held_.erase(cur);
            area_->update();
            emit turned();
            return true;
        }
    }
    if (!forward && cur == 0) return false;
    const std::size_t k = forward ? cur + 1 : cur - 1;
    if (!plan_->spread(k)) return false;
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
    auto_.stop();
    area_->setEnabled(false);
    animation_.start();
    area_->update();
    return true;
}

void BookWindow::step() {
    if (tick_ < 0) return;
    if (++tick_ < kTicks) {
        area_->update();
        return;
    }
    animation_.stop();
    tick_ = -1;
    from_ = QPixmap();
    to_ = QPixmap();
    area_->setEnabled(true);
    showSpread(target_);
    if (autoSeconds_ > 0) auto_.start();
    area_->setFocus();
    emit turned();
}

void BookWindow::paintTurn(QPainter& p, const QPixmap& from, const QPixmap& to, bool forward,
                           int tick) {
    const int w = from.width(), h = from.height();
    const int pw = static_cast<int>(std::lround(w / 2.0));
    const double f = kFractions[static_cast<std::size_t>(std::clamp(tick, 0, kTicks - 1))];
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
    const QRect source = forward != opening ? right : left;
    p.drawPixmap(target, page, source);
    // The turning page's shadow on the page beneath.
    QLinearGradient shade(target.left(), 0, target.right(), 0);
    shade.setColorAt(0, QColor(0, 0, 0, forward != opening ? 40 : 0));
    shade.setColorAt(1, QColor(0, 0, 0, forward != opening ? 0 : 40));
    p.fillRect(target, shade);
}

void BookWindow::firstPage() {
    if (tick_ >= 0) return;
    lastForward_ = true;
    scroll_ = 0;
    held_.clear();
    showSpread(0);
}

bool BookWindow::goTo(const QString& n) {
    // "5-6" as the box shows it goes to its first number.
    bool ok = false;
    long wanted = n.section(QLatin1Char('-'), 0, 0).trimmed().toLong(&ok);
    if (!ok) {
        box_->setText(QStringLiteral("输入数字"));
        return false;
    }
    const long count = static_cast<long>(plan_->entries().size());
    wanted = std::clamp(wanted, 1L, count);
    const std::size_t t = static_cast<std::size_t>(wanted - 1);
    if (!current_ || (t >= shown_.first && t <= shown_.second)) return true;
    auto k = plan_->spreadOfEntry(t);
    if (!k || *k == *current_) return true;
    if (tick_ >= 0) return false;
    // One turn to the spread that holds it, drawing that spread only.
    from_ = held(*current_);
    scroll_ = 0;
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
    autoSeconds_ = std::clamp(seconds, 0, 120);
    if (speed_ && speed_->value() != autoSeconds_) speed_->setValue(autoSeconds_);
    auto_.stop();
    if (autoSeconds_ == 0) return;
    auto_.setInterval(autoSeconds_ * 1000);
    if (tick_ < 0) auto_.start();
}

void BookWindow::zoomBy(double factor) {
    zoom_ = std::clamp(zoom_ * factor, 0.1, 10.0);
    redraw();
}

void BookWindow::setFit(PictureFit fit) {
    fit_ = fit;
    zoom_ = 1.0;
    redraw();
}

void BookWindow::toggleActualSize() {
    setFit(fit_ == PictureFit::Actual ? PictureFit::Page : PictureFit::Actual);
}

void BookWindow::redraw() {
    if (!current_ || tick_ >= 0) return;
    held_.clear();
    area_->update();
}

void BookWindow::keyReleaseEvent(QKeyEvent* e) {
    if (e->isAutoRepeat()) return;
    switch (e->key()) {
        case Qt::Key_Space:
            if (options_.keyTurning) turnForward();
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
            if (options_.keyTurning && !box_->hasFocus()) turnBackward();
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
    text::iniWriteString(f, s, "boookstart", std::to_string(shown_.first));
    text::iniWriteString(f, s, "height", std::to_string(height()));
    text::iniWriteString(f, s, "top", std::to_string(y()));
    text::iniWriteString(f, s, "left", std::to_string(x()));
    text::iniWriteString(f, s, "width", std::to_string(width()));
}

void BookWindow::closeEvent(QCloseEvent* e) {
    animation_.stop();
    auto_.stop();
    saveResume();
    emit closed();
    e->accept();
}

}  // namespace qz::app
