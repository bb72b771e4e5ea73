/*
 * Builds the CHM generation window and turns its check boxes and pane width into a
 * publish::ChmOptions value. Clicks on its two buttons are only re-emitted as browseClicked and
 * generateClicked for another object to handle. The information label shows the publish note
 * unless a message replaces it. setCompilerPresent disables both buttons and shows an install
 * message when the compiler is missing.
 */
#include "app/dialogs/chm_dialog.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QVBoxLayout>

#include "publish/publish_book.h"

namespace qz::app {

ChmDialog::ChmDialog(QWidget* parent) : QDialog(parent) {
    setWindowTitle(QStringLiteral("生成chm格式文件"));
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(QStringLiteral("要生成CHM的文件名"), this));
    auto* row = new QHBoxLayout;
    target_ = new QLineEdit(this);
    target_->setReadOnly(true);
    target_->setMinimumWidth(360);
    browse_ = new QPushButton(QStringLiteral("浏览"), this);
    row->addWidget(target_, 1);
    row->addWidget(browse_);
    layout->addLayout(row);
    auto* boxes = new QGridLayout;
    // Makes one check box with its starting state and places it at row r, column c of the
    // two-column grid; the lambda captures by reference and is used only inside this constructor.
    auto box = [&](const char* caption, bool on, int r, int c) {
        auto* b = new QCheckBox(QString::fromUtf8(caption), this);
        b->setChecked(on);
        boxes->addWidget(b, r, c);
        return b;
    };
    search_ = box("显示搜索(生成搜索可能需要较长时间)", true, 0, 0);
    // chmcmd indexes words of Latin letters only.
    search_->setToolTip(
        QStringLiteral("chmcmd 生成的全文搜索只收录英文等拼音文字的词，中文词搜不到"));
    advanced_ = box("显示高级搜索(可只搜索目录等)", true, 0, 1);
    index_ = box("显示索引", true, 1, 0);
    favourites_ = box("显示收藏夹", true, 1, 1);
    noToolbar_ = box("不显示工具栏", false, 2, 0);
    frontPage_ = box("生成首页目录链接", false, 2, 1);
    layout->addLayout(boxes);
    auto* paneRow = new QHBoxLayout;
    paneRow->addWidget(new QLabel(QStringLiteral("目录框大小"), this));
    paneWidth_ = new QSpinBox(this);
    // The width can range from 50 to 2000 and starts at 200; setPaneWidth may replace the value
    // later.
    paneWidth_->setRange(50, 2000);
    paneWidth_->setValue(200);
    paneRow->addWidget(paneWidth_);
    paneRow->addStretch(1);
    generate_ = new QPushButton(QStringLiteral("生成chm文件"), this);
    paneRow->addWidget(generate_);
    layout->addLayout(paneRow);
    info_ = new QLabel(QString::fromUtf8(publish::msg::kChmNote), this);
    info_->setWordWrap(true);
    info_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    // Plain text shows compiler messages exactly as written, even when they contain markup
    // characters, and mouse selection lets the user copy them.
    info_->setTextFormat(Qt::PlainText);
    layout->addWidget(info_);
    layout->addWidget(new QLabel(QStringLiteral("标题、网页模板等更多设置看使用帮助"), this));
    connect(browse_, &QPushButton::clicked, this, &ChmDialog::browseClicked);
    connect(generate_, &QPushButton::clicked, this, &ChmDialog::generateClicked);
}

// Reads each widget at the time of the call, so it reflects anything the user changed after the
// dialog was built.
publish::ChmOptions ChmDialog::options() const {
    publish::ChmOptions o;
    o.search = search_->isChecked();
    o.advancedSearch = advanced_->isChecked();
    o.index = index_->isChecked();
    o.favourites = favourites_->isChecked();
    o.noToolbar = noToolbar_->isChecked();
    o.frontPage = frontPage_->isChecked();
    o.paneWidth = paneWidth_->value();
    return o;
}

void ChmDialog::inform(const QString& text) {
    // An empty text restores the default note instead of blanking the box: inform("") after a
    // message brings the note back.
    info_->setText(text.isEmpty() ? QString::fromUtf8(publish::msg::kChmNote) : text);
}

void ChmDialog::setCompilerPresent(bool present) {
    browse_->setEnabled(present);
    generate_->setEnabled(present);
    // Only the missing case writes a message; calling again with true re-enables the buttons but
    // leaves whatever text the box already holds.
    if (!present)
        inform(
            QStringLiteral("没有找到生成chm必要的程序 chmcmd，请安装 fp-utils 软件包"
                           "（sudo apt-get install fp-utils），再使用该功能!"));
}

}  // namespace qz::app
