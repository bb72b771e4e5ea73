// The window "生成chm格式文件": the target, the six choices of the CHM
// window, the navigation pane's width. It only collects the choices;
// PublishController does the work.
#pragma once

#include <QCheckBox>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>

#include "publish/chm_project.h"

namespace qz::app {

class ChmDialog : public QDialog {
    Q_OBJECT
  public:
    explicit ChmDialog(QWidget* parent = nullptr);

    QString target() const { return target_->text(); }
    void setTarget(const QString& t) { target_->setText(t); }
    // The check boxes and the pane width as the project takes them.
    publish::ChmOptions options() const;
    void setPaneWidth(int w) { paneWidth_->setValue(w); }
    // The information box: messages about the compiler, else the note.
    void inform(const QString& text);
    QString information() const { return info_->text(); }
    void setCompilerPresent(bool present);

    QPushButton& generateButton() { return *generate_; }
    QPushButton& browseButton() { return *browse_; }
    QCheckBox& frontPageBox() { return *frontPage_; }
    QCheckBox& indexBox() { return *index_; }

  signals:
    void browseClicked();
    void generateClicked();

  private:
    QLineEdit* target_;
    QPushButton* browse_;
    QCheckBox* search_;
    QCheckBox* advanced_;
    QCheckBox* index_;
    QCheckBox* favourites_;
    QCheckBox* noToolbar_;
    QCheckBox* frontPage_;
    QSpinBox* paneWidth_;
    QPushButton* generate_;
    QLabel* info_;
};

}  // namespace qz::app
