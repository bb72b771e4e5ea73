/*
 * Moves a Values record in and out of a form of five whole-number fields and a line-spacing field
 * with a chooser. setValues writes each number as text and picks the chooser entry from the
 * spacing. values() reads the text back, with empty fields giving 0. The chooser writes into the
 * spacing field only when the user picks an entry, so setValues can set both without one
 * overwriting the other.
 */
#include "app/editor/paragraph_dialog.h"

#include <QDoubleValidator>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QIntValidator>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace qz::app {

namespace {

// Each validator is parented to its field, so it goes with it. Plain fields take whole numbers 0
// to 99. With `fraction` the field takes 0 to 999 with one decimal place. `maxLength` caps the
// characters, so a length of 3 fits "1.5".
QLineEdit* numberField(int maxLength, bool fraction) {
    auto* f = new QLineEdit;
    f->setMaxLength(maxLength);
    // Digits only (and the point for the line spacing).
    if (fraction)
        f->setValidator(new QDoubleValidator(0, 999, 1, f));
    else
        f->setValidator(new QIntValidator(0, 99, f));
    f->setFixedWidth(60);
    return f;
}

int number(const QLineEdit* f) {
    // Empty text gives 0 directly, and toInt also yields 0 for text it cannot parse.
    return f->text().isEmpty() ? 0 : f->text().toInt();
}

}  // namespace

ParagraphDialog::ParagraphDialog(QWidget* parent) : QDialog(parent) {
    setWindowTitle(QStringLiteral("间距设置"));
    // Without autoFillBackground, the Window colour set on the palette would not be painted behind
    // the dialog.
    setAutoFillBackground(true);
    QPalette p = palette();
    p.setColor(QPalette::Window, QColor(180, 220, 160));
    setPalette(p);
    auto* layout = new QVBoxLayout(this);

    auto* indents = new QGroupBox(QStringLiteral("缩进"));
    auto* indentForm = new QFormLayout(indents);
    firstLine_ = numberField(2, false);
    left_ = numberField(2, false);
    right_ = numberField(2, false);
    indentForm->addRow(QStringLiteral("首行缩进："), firstLine_);
    indentForm->addRow(QStringLiteral("左缩进："), left_);
    indentForm->addRow(QStringLiteral("右缩进："), right_);
    indentForm->addRow(new QLabel(QStringLiteral("说明：缩进量为10大约缩进一个汉字")));
    layout->addWidget(indents);

    auto* spacing = new QGroupBox(QStringLiteral("段间距"));
    auto* spacingForm = new QFormLayout(spacing);
    before_ = numberField(2, false);
    after_ = numberField(2, false);
    spacingForm->addRow(QStringLiteral("段前："), before_);
    spacingForm->addRow(QStringLiteral("段后："), after_);
    layout->addWidget(spacing);

    auto* lines = new QGroupBox(QStringLiteral("行间距"));
    auto* lineForm = new QFormLayout(lines);
    spacingKind_ = new QComboBox;
    spacingKind_->addItems({QStringLiteral("最小值"), QStringLiteral("单倍行距"),
                            QStringLiteral("2倍行距"), QStringLiteral("自定义行距")});
    spacing_ = numberField(3, true);
    lineForm->addRow(QStringLiteral("行距："), spacingKind_);
    lineForm->addRow(QStringLiteral("设置值："), spacing_);
    layout->addWidget(lines);
    // activated fires only on the user's choice, not on setCurrentIndex, so setValues never runs
    // this. The first three entries write their own index (0, 1 or 2) as the spacing. The last
    // keeps the value and moves focus to the field so a custom one can be typed.
    connect(spacingKind_, &QComboBox::activated, this, [this](int i) {
        if (i < 3)
            spacing_->setText(QString::number(i));
        else
            spacing_->setFocus();
    });

    auto* buttons = new QHBoxLayout;
    auto* ok = new QPushButton(QStringLiteral("确定"));
    auto* cancel = new QPushButton(QStringLiteral("取消"));
    auto* asDefault = new QPushButton(QStringLiteral("设成默认值"));
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    buttons->addWidget(asDefault);
    layout->addLayout(buttons);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    // Sends the fields as they stand, without closing the dialog.
    connect(asDefault, &QPushButton::clicked, this, [this] { emit defaultsChosen(values()); });
}

void ParagraphDialog::setValues(const Values& v) {
    firstLine_->setText(QString::number(v.firstLine));
    left_->setText(QString::number(v.left));
    right_->setText(QString::number(v.right));
    before_->setText(QString::number(v.before));
    after_->setText(QString::number(v.after));
    spacing_->setText(QString::number(v.lineSpacing));
    // Exactly 0, 1 or 2 select those entries. Any other spacing, e.g. 1.5, selects the last,
    // custom entry.
    const int kind = v.lineSpacing == 0 ? 0 : v.lineSpacing == 1 ? 1 : v.lineSpacing == 2 ? 2 : 3;
    spacingKind_->setCurrentIndex(kind);
}

ParagraphDialog::Values ParagraphDialog::values() const {
    Values v;
    v.firstLine = number(firstLine_);
    v.left = number(left_);
    v.right = number(right_);
    v.before = number(before_);
    v.after = number(after_);
    // Unlike the other fields, the spacing is read as a fraction, e.g. "1.5" gives 1.5.
    v.lineSpacing = spacing_->text().isEmpty() ? 0 : spacing_->text().toDouble();
    return v;
}

}  // namespace qz::app
