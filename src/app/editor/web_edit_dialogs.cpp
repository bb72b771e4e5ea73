/*
 * Builds the widgets and layouts of the two web editor dialogs: one for inserting a media file
 * into a page, and one for batch find-and-replace or delete over page sources. The only behaviour
 * wired here is the close button rejecting each dialog. The other buttons are left unconnected for
 * whoever owns the public fields to connect. range() turns the checked radio button into the Range
 * enum.
 */
#include "app/editor/web_edit_dialogs.h"

#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace qz::app {

// The size and offset fields start with preset texts (250, 310, 0, 0), but they stay plain
// strings, so whoever reads them does the parsing.
MediaInsertDialog::MediaInsertDialog(QWidget* parent)
    : QDialog(parent),
      file(new QLineEdit),
      height(new QLineEdit(QStringLiteral("250"))),
      width(new QLineEdit(QStringLiteral("310"))),
      left(new QLineEdit(QStringLiteral("0"))),
      top(new QLineEdit(QStringLiteral("0"))),
      linked(new QCheckBox(
          QStringLiteral("插入的文件为外部链接(建议大的视频等文件使用外部链接方式)"))),
      browse(new QPushButton(QStringLiteral("浏览"))),
      insert(new QPushButton(QStringLiteral("确定插入"))),
      close(new QPushButton(QStringLiteral("关闭"))) {
    setWindowTitle(QStringLiteral("动画或音、视频文件"));
    // Giving the layout `this` installs it on the dialog. Each widget added below is then
    // reparented to the dialog and freed with it, even though the initializer list created them
    // without a parent.
    auto* layout = new QVBoxLayout(this);
    // Sub-layouts are made without a parent and are adopted by the layout that addLayout puts them
    // into.
    auto* fileRow = new QHBoxLayout;
    fileRow->addWidget(file);
    fileRow->addWidget(browse);
    layout->addLayout(fileRow);
    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("高度"), height);
    form->addRow(QStringLiteral("宽度"), width);
    form->addRow(QStringLiteral("左边距"), left);
    form->addRow(QStringLiteral("上边距"), top);
    layout->addLayout(form);
    layout->addWidget(linked);
    layout->addWidget(
        new QLabel(QStringLiteral("外部链接的文件复制到本次会话的文件夹，保存时随网页一同保存")));
    layout->addWidget(
        new QLabel(QStringLiteral("文件名可以直接使用网址格式，宽度、高度可以使用百分比如：100%")));
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(insert);
    buttons->addWidget(close);
    layout->addLayout(buttons);
    // Only close is connected, and it rejects. Browse and insert get no connection here, and the
    // dialog never calls accept itself.
    connect(close, &QPushButton::clicked, this, &QDialog::reject);
}

// One range choice serves both group boxes. The two start buttons carry the same text and are told
// apart only by their fields, replace and remove.
BatchWebEditDialog::BatchWebEditDialog(QWidget* parent)
    : QDialog(parent),
      current(new QRadioButton(QStringLiteral("当前目录"))),
      below(new QRadioButton(QStringLiteral("当前目录及子目录"))),
      all(new QRadioButton(QStringLiteral("所有目录"))),
      find(new QLineEdit),
      replacement(new QLineEdit),
      replace(new QPushButton(QStringLiteral("开始处理"))),
      start(new QLineEdit),
      end(new QLineEdit),
      contains(new QLineEdit),
      notContains(new QLineEdit),
      remove(new QPushButton(QStringLiteral("开始处理"))),
      close(new QPushButton(QStringLiteral("关闭"))) {
    setWindowTitle(QStringLiteral("批量编辑网页"));
    auto* layout = new QVBoxLayout(this);
    auto* note = new QLabel(QStringLiteral(
        "注意：处理结果在保存文件之前都可以撤销：处理有误时，请不要保存，关闭软件重新打开"));
    note->setWordWrap(true);
    layout->addWidget(note);
    layout->addWidget(new QLabel(QStringLiteral(
        "说明：是对网页源码进行替换或删除操作，因此请不要操作单个字母或网页关键字")));
    auto* range = new QHBoxLayout;
    range->addWidget(current);
    range->addWidget(below);
    range->addWidget(all);
    // The three radio buttons end up as siblings under the dialog, so Qt makes them mutually
    // exclusive. Checking current here means the dialog opens with one choice already made.
    current->setChecked(true);
    layout->addLayout(range);
    auto* replaceBox = new QGroupBox(QStringLiteral("替换处理"));
    // Passing the group box installs the form on it. An addRow with only a widget makes that
    // button span the whole row.
    auto* replaceForm = new QFormLayout(replaceBox);
    replaceForm->addRow(QStringLiteral("查找："), find);
    replaceForm->addRow(QStringLiteral("替换为："), replacement);
    replaceForm->addRow(replace);
    layout->addWidget(replaceBox);
    auto* deleteBox = new QGroupBox(QStringLiteral("删除处理"));
    auto* deleteForm = new QFormLayout(deleteBox);
    deleteForm->addRow(QStringLiteral("起始标志："), start);
    deleteForm->addRow(QStringLiteral("结束标志"), end);
    deleteForm->addRow(QStringLiteral("内容包含"), contains);
    deleteForm->addRow(QStringLiteral("内容不包含"), notContains);
    deleteForm->addRow(remove);
    layout->addWidget(deleteBox);
    layout->addWidget(close);
    connect(close, &QPushButton::clicked, this, &QDialog::reject);
}

// Checks all first, then below, and falls back to Current when neither is checked. That fallback
// also covers the case where no button is checked at all.
BatchWebEditDialog::Range BatchWebEditDialog::range() const {
    if (all->isChecked()) return Range::All;
    if (below->isChecked()) return Range::CurrentAndBelow;
    return Range::Current;
}

}  // namespace qz::app
