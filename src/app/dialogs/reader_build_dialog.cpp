/*
 * Lays out the generate panel: the open-mode pair, the icon preview with a hidden image number and
 * its 设置 button, the kind pair in its own button group, and the 确定生成 and 关闭 buttons. The dialog
 * only relays clicks and the image choice through its signals. The controller answers through
 * showIcon and offerImages, and reads the choices through the getters.
 */
#include "app/dialogs/reader_build_dialog.h"

#include <QButtonGroup>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QImage>
#include <QPixmap>
#include <QVBoxLayout>

namespace qz::app {

ReaderBuildDialog::ReaderBuildDialog(QWidget* parent) : QDialog(parent) {
    setWindowTitle(QStringLiteral("生成可执行文件"));
    auto* layout = new QVBoxLayout(this);

    auto* openGroup = new QGroupBox(QStringLiteral("打开方式"));
    auto* openLayout = new QVBoxLayout(openGroup);
    // Created without a parent; once added to openLayout they become children of the group box,
    // and Qt's auto-exclusivity keeps only one of the two checked.
    browse_ = new QRadioButton(QStringLiteral("浏览模式打开(文书不可编辑，发布文书时用)"));
    normal_ = new QRadioButton(QStringLiteral("普通模式打开(文书打开可编辑)"));
    browse_->setChecked(true);
    openLayout->addWidget(browse_);
    openLayout->addWidget(normal_);
    layout->addWidget(openGroup);

    auto* iconGroup = new QGroupBox(QStringLiteral("设置生成的EXE图标"));
    auto* iconLayout = new QHBoxLayout(iconGroup);
    icon_ = new QLabel;
    icon_->setFixedSize(48, 48);
    icon_->setFrameShape(QFrame::StyledPanel);
    icon_->setAlignment(Qt::AlignCenter);
    auto* chooseIcon = new QPushButton(QStringLiteral("设置"));
    // Stays hidden until offerImages reports two or more images.
    image_ = new QSpinBox;
    image_->setVisible(false);
    iconLayout->addWidget(icon_);
    iconLayout->addWidget(image_);
    iconLayout->addWidget(chooseIcon);
    iconLayout->addStretch();
    layout->addWidget(iconGroup);

    auto* kindLayout = new QHBoxLayout;
    plain_ = new QRadioButton(QStringLiteral("正常模式"));
    pageTurning_ = new QRadioButton(QStringLiteral("翻页模式(浏览模式)"));
    auto* kinds = new QButtonGroup(this);  // apart from the open mode's pair
    kinds->addButton(plain_);
    kinds->addButton(pageTurning_);
    plain_->setChecked(true);
    kindLayout->addWidget(plain_);
    kindLayout->addWidget(pageTurning_);
    layout->addLayout(kindLayout);

    auto* buttons = new QHBoxLayout;
    auto* generate = new QPushButton(QStringLiteral("确定生成"));
    auto* close = new QPushButton(QStringLiteral("关闭"));
    generate->setDefault(true);
    buttons->addWidget(generate);
    buttons->addWidget(close);
    layout->addLayout(buttons);
    layout->addWidget(new QLabel(QStringLiteral("更多设置请到\n设置菜单中进行设置")));

    // Page turning is for reading only.
    connect(pageTurning_, &QRadioButton::toggled, this, [this](bool on) {
        // Turning pages on forces browse mode, while turning it off leaves the open mode as it is.
        if (on) browse_->setChecked(true);
    });
    connect(generate, &QPushButton::clicked, this, &ReaderBuildDialog::generateClicked);
    connect(close, &QPushButton::clicked, this, &QDialog::reject);
    connect(chooseIcon, &QPushButton::clicked, this, &ReaderBuildDialog::iconClicked);
    // Each change of the number is passed on as imageChosen, except while offerImages blocks the
    // spin box's signals.
    connect(image_, &QSpinBox::valueChanged, this, &ReaderBuildDialog::imageChosen);
}

// Only the kind goes back to 正常模式; the open mode keeps its last choice.
void ReaderBuildDialog::reset() {
    plain_->setChecked(true);
}

void ReaderBuildDialog::showIcon(const QImage& icon) {
    if (icon.isNull()) {
        icon_->clear();
        return;
    }
    // Fitted inside the 48x48 preview with its proportions kept: a 256x128 icon shows as 48x24.
    icon_->setPixmap(QPixmap::fromImage(
        icon.scaled(icon_->size(), Qt::KeepAspectRatio, Qt::SmoothTransformation)));
}

void ReaderBuildDialog::offerImages(int count) {
    // Signals are blocked while the range and value are reset, so setting the value to 1 emits no
    // imageChosen.
    const QSignalBlocker quiet(image_);
    // The range is at least 1..1, so a count of 0 or 1 still gives a valid value of 1.
    image_->setRange(1, std::max(count, 1));
    image_->setValue(1);
    image_->setVisible(count >= 2);
}

}  // namespace qz::app
