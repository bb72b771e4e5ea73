// "目录属性设置": the tabs of a Directory's properties, loaded from its
// record (and its link), each with its own "确定" that hands the tab to the
// core's properties editor.
#pragma once

#include <QDialog>

#include <functional>

#include "book/open_book.h"
#include "common/prompter.h"
#include "tree/properties.h"

namespace qz::app {

class TreeIcons;

class PropertiesDialog : public QDialog {
    Q_OBJECT
  public:
    PropertiesDialog(store::OpenBook& book, tree::PropertiesEditor& editor, TreeIcons& icons,
                     std::size_t index, Prompter& prompter, QWidget* parent = nullptr);

    // The "自动换行" menu item, and playing a Directory's media at once.
    bool wordWrap = true;
    std::function<void(std::size_t index)> playMedia;

  private:
    QWidget* iconsTab(const store::DirectoryRecord& r, TreeIcons& icons);
    QWidget* pageTurnTab(const store::DirectoryRecord& r);
    QWidget* pdfTab(const store::DirectoryRecord& r);
    QWidget* otherTab(const store::DirectoryRecord& r, const std::string& link);
    // "61.目录文件路径": the Directory's run program, stored when changed.
    void storeRunProgram(const QString& typed);
    QWidget* infoTab(std::size_t index);

    store::OpenBook& book_;
    tree::PropertiesEditor& editor_;
    Prompter& prompter_;
    std::size_t index_;
    QString runProgram_;  // as the panel showed it
};

}  // namespace qz::app
