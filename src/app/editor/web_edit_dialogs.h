// The web editor's panels: "插入" (a media file into the page) and
// "批量编辑网页" (replace or delete text in the sources of many web
// Pages). Their fields are public for the controller and for tests.
#pragma once

#include <QCheckBox>
#include <QDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>

namespace qz::app {

class MediaInsertDialog : public QDialog {
    Q_OBJECT
  public:
    explicit MediaInsertDialog(QWidget* parent = nullptr);
    QLineEdit* file;
    QLineEdit *height, *width, *left, *top;
    QCheckBox* linked;  // "插入的文件为外部链接…"
    QPushButton *browse, *insert, *close;
};

class BatchWebEditDialog : public QDialog {
    Q_OBJECT
  public:
    explicit BatchWebEditDialog(QWidget* parent = nullptr);
    enum class Range { Current, CurrentAndBelow, All };
    Range range() const;
    QRadioButton *current, *below, *all;
    QLineEdit *find, *replacement;
    QPushButton* replace;  // "替换处理"'s "开始处理"
    QLineEdit *start, *end, *contains, *notContains;
    QPushButton* remove;  // "删除处理"'s "开始处理"
    QPushButton* close;
};

}  // namespace qz::app
