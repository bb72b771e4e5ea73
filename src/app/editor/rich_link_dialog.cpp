/*
 * Collects one link of three kinds: a web address, a Directory with a search word, or an outside
 * file, plus checkboxes for playing inside and for no underline. Three radio buttons pick the
 * kind, and follow() enables only that kind's fields. setDirectories must fill the Directory list
 * before setValues selects an entry by position. values() reads every field, trimmed, whatever the
 * kind.
 */
#include "app/editor/rich_link_dialog.h"

#include <QDialogButtonBox>
#include <QFileDialog>
#include <QGridLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "app/gbk_text.h"

namespace qz::app {

RichLinkDialog::RichLinkDialog(QWidget* parent)
    : QDialog(parent),
      web_(new QRadioButton(QStringLiteral("因特网超链接"))),
      directory_(new QRadioButton(QStringLiteral("文书内目录超链接"))),
      file_(new QRadioButton(QStringLiteral("外部文件超链接"))),
      address_(new QLineEdit),
      directories_(new QComboBox),
      searchWord_(new QLineEdit),
      path_(new QLineEdit),
      browse_(new QPushButton(QStringLiteral("浏览"))),
      playInside_(new QCheckBox(QStringLiteral("外部音乐或视频嵌入主窗体显示"))),
      noUnderline_(new QCheckBox(QStringLiteral("超链接不要下划线"))) {
    setWindowTitle(QStringLiteral("输入超链接："));
    auto* grid = new QGridLayout;
    grid->addWidget(web_, 0, 0);
    grid->addWidget(address_, 0, 1, 1, 2);
    grid->addWidget(directory_, 1, 0);
    grid->addWidget(directories_, 1, 1, 1, 2);
    grid->addWidget(new QLabel(QStringLiteral("搜索词：")), 2, 0, Qt::AlignRight);
    grid->addWidget(searchWord_, 2, 1, 1, 2);
    grid->addWidget(file_, 3, 0);
    grid->addWidget(path_, 3, 1);
    grid->addWidget(browse_, 3, 2);
    grid->addWidget(playInside_, 4, 1, 1, 2);
    auto* buttons = new QDialogButtonBox;
    buttons->addButton(QStringLiteral("确定"), QDialogButtonBox::AcceptRole);
    buttons->addButton(QStringLiteral("取消"), QDialogButtonBox::RejectRole);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(grid);
    layout->addWidget(noUnderline_);
    layout->addWidget(buttons);
    // This is checked before the toggled connections exist, so follow() is called by hand at the
    // end to set the first enabled state.
    web_->setChecked(true);
    address_->setText(QStringLiteral("http://"));
    address_->setMaxLength(999);
    path_->setMaxLength(999);
    // Sibling radio buttons are exclusive, so toggled fires both for the one turned off and for
    // the one turned on. follow runs each time and ends on the new state.
    for (QRadioButton* r : {web_, directory_, file_})
        connect(r, &QRadioButton::toggled, this, &RichLinkDialog::follow);
    connect(browse_, &QPushButton::clicked, this, [this] {
        const QString f = QFileDialog::getOpenFileName(this, QStringLiteral("外部文件超链接"));
        // A cancelled file dialog returns an empty name, which leaves the earlier path in place.
        if (!f.isEmpty()) path_->setText(f);
    });
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    follow();
}

void RichLinkDialog::follow() {
    // Only the chosen kind's fields take input.
    address_->setEnabled(web_->isChecked());
    directories_->setEnabled(directory_->isChecked());
    searchWord_->setEnabled(directory_->isChecked());
    path_->setEnabled(file_->isChecked());
    browse_->setEnabled(file_->isChecked());
    playInside_->setEnabled(file_->isChecked());
}

void RichLinkDialog::setDirectories(const tree::DirectoryTree& tree) {
    directories_->clear();
    for (const auto& node : tree.nodes())
        directories_->addItem(QString(2 * node.depth, QChar(' ')) + fromGbk(node.name));
}

void RichLinkDialog::setValues(const Values& v) {
    (v.kind == Kind::Web ? web_ : v.kind == Kind::Directory ? directory_ : file_)->setChecked(true);
    address_->setText(v.address);
    directories_->setCurrentIndex(v.directory);
    searchWord_->setText(v.searchWord);
    path_->setText(v.file);
    playInside_->setChecked(v.playInside);
    noUnderline_->setChecked(v.noUnderline);
}

RichLinkDialog::Values RichLinkDialog::values() const {
    Values v;
    v.kind = web_->isChecked() ? Kind::Web : directory_->isChecked() ? Kind::Directory : Kind::File;
    v.address = address_->text().trimmed();
    // This is the position in the list built by setDirectories, or -1 when the list is empty.
    v.directory = directories_->currentIndex();
    v.searchWord = searchWord_->text().trimmed();
    v.file = path_->text().trimmed();
    v.playInside = playInside_->isChecked();
    v.noUnderline = noUnderline_->isChecked();
    return v;
}

}  // namespace qz::app
