/*
 * Shows the trail from the root down to the shown Directory: a row of clickable name labels joined
 * by arrows. A run-program button may come first, then the head label. `shown_` holds the shown
 * Directory's id, with 0 meaning none. `rebuild` refills `ids_` and `full_` from the main tree's
 * trail, and `layOut` places every widget by hand, eliding names to fit. `follow` rebuilds when
 * the model changes a Directory on the trail. A click on a name emits `directoryClicked` with that
 * Directory's current index.
 */
#include "app/location_bar.h"

#include <QMouseEvent>
#include <algorithm>
#include <numeric>

#include "app/gbk_text.h"
#include "app/models/directory_tree_model.h"
#include "app/session/book_session.h"
#include "platform/program_launcher.h"
#include "tree/location_trail.h"

namespace qz::app {

namespace fs = std::filesystem;

namespace {

constexpr int kGap = 3;  // pixels between the labels

QLabel* plainLabel(const QString& text, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    return label;
}

}  // namespace

LocationBar::LocationBar(BookSession& session, QWidget* parent) : QWidget(parent), s_(session) {
    // The bar may be narrower than its hint horizontally; `layOut` shortens names to fit.
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    run_ = new QPushButton(QStringLiteral("运行程序"), this);
    // Hidden until a trail names a program.
    run_->hide();
    connect(run_, &QPushButton::clicked, this, [this] {
        // Nothing runs when no program is set; a failed start shows a message.
        if (!program_.empty() && !platform::startProgram(program_))
            s_.prompter().message("不能运行程序" + program_.string());
    });
    head_ = plainLabel(QStringLiteral("当前位置："), this);
}

void LocationBar::follow(DirectoryTreeModel& model) {
    connect(&model, &QAbstractItemModel::dataChanged, this,
            [this, &model](const QModelIndex& first, const QModelIndex& last) {
                // With nothing shown there is nothing to refresh.
                if (shown_ == 0) return;
                for (int row = first.row(); row <= last.row(); ++row) {
                    // Each changed row's id is read; the first one found on the trail rebuilds the
                    // bar once and stops the loop.
                    const auto id = model.index(row, 0, first.parent())
                                        .data(DirectoryTreeModel::IdRole)
                                        .toULongLong();
                    if (std::find(ids_.begin(), ids_.end(), id) != ids_.end()) {
                        rebuild();
                        return;
                    }
                }
            });
}

void LocationBar::showDirectory(long index) {
    const auto& main = s_.book().tree().main();
    // An index out of range shows nothing; otherwise the id is kept, so later changes are followed
    // by identity.
    shown_ = index >= 0 && static_cast<std::size_t>(index) < main.size()
                 ? main[static_cast<std::size_t>(index)].id
                 : 0;
    rebuild();
}

void LocationBar::showMissing(const QString& text) {
    shown_ = 0;
    rebuild();
    // Set after `rebuild`, which resets the head label; with `shown_` at 0, no names are shown.
    head_->setText(text);
    head_->setToolTip(text);
    layOut();
    updateGeometry();
}

void LocationBar::rebuild() {
    const auto& main = s_.book().tree().main();
    head_->setText(QStringLiteral("当前位置："));
    ids_.clear();
    full_.clear();
    program_.clear();
    // A shown id no longer in the tree resets `shown_` to 0.
    if (auto i = shown_ ? main.indexOf(shown_) : std::nullopt) {
        // The trail depends on the show-path setting and the Book's folder, and gives item indexes
        // plus an optional program.
        const auto trail = tree::locationTrail(main, *i, s_.treeSettings().showPath,
                                               s_.book().path().parent_path());
        for (std::size_t k : trail.items) {
            ids_.push_back(main[k].id);
            full_ << fromGbk(main[k].name);
        }
        program_ = trail.runProgram.value_or(fs::path());
    } else {
        shown_ = 0;
    }
    // Labels are kept for the next trail; only the count changes.
    const std::size_t n = ids_.size();
    // Labels come in pairs and are never deleted, so `names_` and `arrows_` keep the same length.
    while (names_.size() < n) {
        auto* name = plainLabel(QString(), this);
        name->setCursor(Qt::PointingHandCursor);
        name->installEventFilter(this);
        names_.push_back(name);
        arrows_.push_back(plainLabel(QStringLiteral("->"), this));
    }
    for (std::size_t k = 0; k < names_.size(); ++k) {
        names_[k]->setVisible(k < n);
        // Arrow k sits between names k and k+1, so the last name shown has none after it.
        arrows_[k]->setVisible(k + 1 < n);
        if (k < n) {
            names_[k]->setToolTip(full_[static_cast<int>(k)]);
            // Ancestors read as links; the Directory shown as the text.
            QPalette p = palette();
            // Each label gets a copy of the bar's palette, so colours set for one trail do not
            // linger into the next.
            if (k + 1 < n) p.setColor(QPalette::WindowText, p.color(QPalette::Link));
            names_[k]->setPalette(p);
        }
    }
    head_->setToolTip(QStringLiteral("当前位置：") + full_.join(QStringLiteral("->")));
    run_->setVisible(!program_.empty());
    layOut();
    updateGeometry();
}

void LocationBar::layOut() {
    // Each widget is centred vertically, with its height capped at the bar's (at least 1); `x`
    // advances by its width plus the gap.
    const int h = height();
    int x = 0;
    auto place = [&](QWidget* w, int width) {
        const int wh = w->sizeHint().height();
        w->setGeometry(x, std::max(0, (h - wh) / 2), width, std::min(wh, std::max(h, 1)));
        x += width + kGap;
    };
    if (!run_->isHidden()) place(run_, run_->sizeHint().width());
    place(head_, head_->sizeHint().width());
    const int n = static_cast<int>(ids_.size());
    if (n == 0) return;
    // What the names may take: the rest after the fixed labels. When they
    // do not fit, the short ones stay whole and the long ones share the
    // rest equally.
    const QFontMetrics fm = names_.front()->fontMetrics();
    // The budget is what is left after the button and head, minus each arrow with a gap before and
    // after it.
    int budget = width() - x - (n - 1) * (arrows_.front()->sizeHint().width() + 2 * kGap);
    std::vector<int> wants(static_cast<std::size_t>(n));
    for (int k = 0; k < n; ++k) wants[static_cast<std::size_t>(k)] = fm.horizontalAdvance(full_[k]);
    std::vector<int> order(static_cast<std::size_t>(n));
    std::iota(order.begin(), order.end(), 0);
    // Sorted shortest first, so short names take their full width and what they leave passes on to
    // longer ones.
    std::sort(order.begin(), order.end(), [&](int a, int b) {
        return wants[static_cast<std::size_t>(a)] < wants[static_cast<std::size_t>(b)];
    });
    // No name is given less than two ellipsis widths.
    const int least = fm.horizontalAdvance(QStringLiteral("…")) * 2;
    std::vector<int> given(static_cast<std::size_t>(n));
    int left = n;
    for (int k : order) {
        // Example: budget 300 and names wanting 50, 200 and 400 get 50 (share 100), 125 (share
        // 125) and 125. Because of the floor, the total can exceed the budget.
        const int share = std::max(budget / left, least);
        given[static_cast<std::size_t>(k)] = std::min(wants[static_cast<std::size_t>(k)], share);
        budget -= given[static_cast<std::size_t>(k)];
        --left;
    }
    for (int k = 0; k < n; ++k) {
        QLabel* name = names_[static_cast<std::size_t>(k)];
        const int w = given[static_cast<std::size_t>(k)];
        // A name given less than it wants is elided in the middle.
        name->setText(w >= wants[static_cast<std::size_t>(k)]
                          ? full_[k]
                          : fm.elidedText(full_[k], Qt::ElideMiddle, w));
        // Placed at the label's hint width, which follows the text just set.
        place(name, name->sizeHint().width());
        if (k + 1 < n)
            place(arrows_[static_cast<std::size_t>(k)],
                  arrows_[static_cast<std::size_t>(k)]->sizeHint().width());
    }
}

QStringList LocationBar::names() const {
    return full_;
}

QLabel* LocationBar::nameLabel(int k) const {
    // Returns null outside the current trail, even when hidden labels exist at that position.
    return k >= 0 && k < static_cast<int>(ids_.size()) ? names_[static_cast<std::size_t>(k)]
                                                       : nullptr;
}

QSize LocationBar::sizeHint() const {
    int w = head_->sizeHint().width();
    int h = head_->sizeHint().height();
    if (!run_->isHidden()) {
        w += run_->sizeHint().width() + kGap;
        h = std::max(h, run_->sizeHint().height());
    }
    const QFontMetrics fm = fontMetrics();
    // Each name is counted at full width plus four gaps.
    for (const QString& name : full_) w += fm.horizontalAdvance(name) + 4 * kGap;
    return {w, h};
}

QSize LocationBar::minimumSizeHint() const {
    // A minimum width of 0 lets layouts shrink the bar as far as they like.
    return {0, sizeHint().height()};
}

void LocationBar::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // Positions depend on the width, so every resize lays the labels out again.
    layOut();
}

bool LocationBar::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::MouseButtonRelease &&
        static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
        // The id is looked up again, so a Directory moved since opens at its current index. A
        // deleted one emits nothing, but the click is still consumed.
        for (std::size_t k = 0; k < ids_.size(); ++k) {
            if (names_[k] != watched) continue;
            if (auto i = s_.book().tree().main().indexOf(ids_[k]))
                emit directoryClicked(static_cast<long>(*i));
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

}  // namespace qz::app
