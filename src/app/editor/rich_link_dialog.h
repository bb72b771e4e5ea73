// "输入超链接：": what the selected words of a rich-text Page link to: a web
// address, a Directory of the Book (with a search word), or an outside file.
#pragma once

#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QStringList>

#include "tree/directory_tree.h"

namespace qz::app {

class RichLinkDialog : public QDialog {
    Q_OBJECT
  public:
    enum class Kind { Web, Directory, File };
    struct Values {
        Kind kind = Kind::Web;
        QString address{};
        int directory = -1;  // the row of the Directory list (tree order)
        QString searchWord{};
        QString file{};
        bool playInside = false;  // "外部音乐或视频嵌入主窗体显示"
        bool noUnderline = false;
    };

    explicit RichLinkDialog(QWidget* parent = nullptr);
    // The Directories to choose from: those of `tree`, in tree order, indented
    // by level.
    void setDirectories(const tree::DirectoryTree& tree);
    void setValues(const Values& v);
    Values values() const;

  private:
    void follow();

    QRadioButton* web_;
    QRadioButton* directory_;
    QRadioButton* file_;
    QLineEdit* address_;
    QComboBox* directories_;
    QLineEdit* searchWord_;
    QLineEdit* path_;
    QPushButton* browse_;
    QCheckBox* playInside_;
    QCheckBox* noUnderline_;
};

}  // namespace qz::app
