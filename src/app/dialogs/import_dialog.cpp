/*
 * Builds the batch-import panel: three radio buttons for where new Directories go, four option
 * check boxes kept consistent by toggled handlers, and one check box per entry of
 * import::kTypeFamilies. Its buttons only emit importFilesClicked or importFolderClicked; the
 * caller then reads placement(), the option getters and typeFilter(). The optional callbacks tell
 * and bookSaved let the handlers show a message and refuse relative paths; when either is unset,
 * that step is skipped. Closing hides the dialog instead of finishing it, so the choices remain
 * for the next showing.
 */
#include "app/dialogs/import_dialog.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

#include "import/import_sources.h"

namespace qz::app {

ImportDialog::ImportDialog(QWidget* parent) : QDialog(parent) {
    setWindowTitle(QStringLiteral("批量导入文档"));
    auto* layout = new QVBoxLayout(this);

    auto* where = new QGroupBox(QStringLiteral("导入为当前目录的"), this);
    auto* whereRow = new QHBoxLayout(where);
    after_ = new QRadioButton(QStringLiteral("同级目录"), where);
    child_ = new QRadioButton(QStringLiteral("子目录"), where);
    before_ = new QRadioButton(QStringLiteral("前插目录"), where);
    after_->setChecked(true);
    for (auto* b : {after_, child_, before_}) whereRow->addWidget(b);
    layout->addWidget(where);

    linked_ = new QCheckBox(QStringLiteral("导入文件为外部链接"), this);
    relative_ = new QCheckBox(QStringLiteral("使用相对qzd文件路径"), this);
    // Relative paths only matter for linked files, so this box stays disabled until the link box
    // is checked.
    relative_->setEnabled(false);
    readerPerFile_ = new QCheckBox(QStringLiteral("每个文件单独批量生成EXE文件"), this);
    noWebProcessing_ = new QCheckBox(
        QStringLiteral("不对网页文件进行图片等链接处理，勾上该项将加快处理速度"), this);
    for (auto* b : {linked_, relative_, readerPerFile_, noWebProcessing_}) layout->addWidget(b);

    // Linking and one Reader per file exclude each other: checking linked clears readerPerFile,
    // and unchecking linked also clears and disables relative.
    connect(linked_, &QCheckBox::toggled, this, [this](bool on) {
        relative_->setEnabled(on);
        if (!on) relative_->setChecked(false);
        if (on && tell) tell("勾上该选项后，导入的文件没有打包，发布时外部文件要一起发布!");
        if (on) readerPerFile_->setChecked(false);
    });
    connect(relative_, &QCheckBox::toggled, this, [this](bool on) {
        // The choice is refused by unchecking the box again, which re-enters this handler with
        // false and does nothing more; when bookSaved is unset the check is allowed.
        if (on && bookSaved && !bookSaved()) {
            if (tell) tell("请先保存文件后，才能使用相对qzd路径!");
            relative_->setChecked(false);
        }
    });
    // Clearing linked_ here also runs its handler, which clears relative_ as well; unchecking
    // readerPerFile changes nothing else.
    connect(readerPerFile_, &QCheckBox::toggled, this, [this](bool on) {
        if (!on) return;
        linked_->setChecked(false);
        relative_->setChecked(false);
    });

    auto* types = new QGroupBox(QStringLiteral("导入文件夹－设置导入的文件类型"), this);
    auto* grid = new QGridLayout(types);
    int n = 0;
    for (const auto& family : import::kTypeFamilies) {
        auto* box = new QCheckBox(
            QString::fromUtf8(family.caption.data(), static_cast<int>(family.caption.size())),
            types);
        box->setChecked(true);
        // Three boxes per row: the fifth family (n = 4) goes to row 1, column 1.
        grid->addWidget(box, n / 3, n % 3);
        // types_ keeps the order of kTypeFamilies, which typeFilter relies on to pair each box
        // with its filter text.
        types_.push_back(box);
        ++n;
    }
    layout->addWidget(types);

    auto* buttons = new QHBoxLayout;
    auto* files = new QPushButton(QStringLiteral("批量导入文档"), this);
    auto* folder = new QPushButton(QStringLiteral("导入文件夹"), this);
    auto* close = new QPushButton(QStringLiteral("关闭"), this);
    buttons->addWidget(files);
    buttons->addWidget(folder);
    buttons->addStretch();
    buttons->addWidget(close);
    layout->addLayout(buttons);
    connect(files, &QPushButton::clicked, this, &ImportDialog::importFilesClicked);
    connect(folder, &QPushButton::clicked, this, &ImportDialog::importFolderClicked);
    connect(close, &QPushButton::clicked, this, &QDialog::hide);
}

import::Placement ImportDialog::placement() const {
    // Child is tested before Before, and After is the result when neither is checked.
    if (child_->isChecked()) return import::Placement::Child;
if (before_->isChecked()) return import::Placement::Before;
return import::Placement::After;
}  // namespace qz::app

QRadioButton& ImportDialog::placementButton(import::Placement p) {
    return p == import::Placement::Child    ? *child_
           : p == import::Placement::Before ? *before_
                                            : *after_;
}

std::string ImportDialog::typeFilter() const {
    std::string filter;
    for (std::size_t i = 0; i < types_.size(); ++i)
        if (types_[i]->isChecked()) filter += import::kTypeFamilies[i].filter;
    return filter;
}

}  // namespace qz::app
