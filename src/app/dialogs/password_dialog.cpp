/*
 * Lays out the password dialog: three masked entries in a form, then either two Directory options
 * or three note labels, and OK/Cancel wired to accept and reject. Callers read the typed values
 * through the header's getters after the dialog closes.
 */
#include "app/dialogs/password_dialog.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace qz::app {

PasswordDialog::PasswordDialog(const QString& caption, bool directory, QWidget* parent)
    : QDialog(parent),
      old_(new QLineEdit(this)),
      new_(new QLineEdit(this)),
      confirm_(new QLineEdit(this)) {
    setWindowTitle(caption);
    auto* layout = new QVBoxLayout(this);
    auto* form = new QFormLayout;
    for (auto [label, edit] : {std::pair{"输入旧密码：", old_}, std::pair{"输入新密码：", new_},
                               std::pair{"确认新密码：", confirm_}}) {
        edit->setEchoMode(QLineEdit::Password);
        // One limit for all three entries: 20 characters for a Directory password, 10 for a
        // Book's.
        edit->setMaxLength(directory ? 20 : 10);
        form->addRow(QString::fromUtf8(label), edit);
    }
    layout->addLayout(form);
    // For a Book password subtree_ and note_ stay null, which is why subtree() and keepNote() test
    // the pointer before reading it.
    if (directory) {
        subtree_ = new QCheckBox(QStringLiteral("子目录设置使用相同的密码"), this);
        note_ = new QCheckBox(QStringLiteral("设置的密码保存到文件"), this);
        layout->addWidget(subtree_);
        layout->addWidget(note_);
    } else {
        for (const char* note :
             {"说明：初始密码默认为空", "请牢记设置的密码，否则不可恢复", "密码长度最多10位"})
            layout->addWidget(new QLabel(QString::fromUtf8(note), this));
    }
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
}

}  // namespace qz::app
