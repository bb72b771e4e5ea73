// The dialog that changes the open or edit password of a Book: the old
// password, the new one and its confirmation, each masked, at most ten
// characters.
#pragma once

#include <QCheckBox>
#include <QDialog>
#include <QLineEdit>

namespace qz::app {

class PasswordDialog : public QDialog {
    Q_OBJECT
  public:
    // `directory`: a Directory's password (up to 20 characters, and the
    // options for sub-Directories and a note file).
    PasswordDialog(const QString& caption, bool directory, QWidget* parent = nullptr);
    bool subtree() const { return subtree_ && subtree_->isChecked(); }
    bool keepNote() const { return note_ && note_->isChecked(); }
    QString oldPassword() const { return old_->text(); }
    QString newPassword() const { return new_->text(); }
    QString confirmed() const { return confirm_->text(); }
    // For tests: the three entries.
    QLineEdit* oldEdit() { return old_; }
    QLineEdit* newEdit() { return new_; }
    QLineEdit* confirmEdit() { return confirm_; }

  private:
    QLineEdit* old_;
    QLineEdit* new_;
    QLineEdit* confirm_;
    QCheckBox* subtree_ = nullptr;
    QCheckBox* note_ = nullptr;
};

}  // namespace qz::app
