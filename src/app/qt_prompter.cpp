#include "app/qt_prompter.h"

#include <QApplication>
#include <QCheckBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QTextEdit>
#include <QThread>
#include <QVBoxLayout>

namespace qz::app {
namespace {
QString qs(std::string_view s) {
    return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size()));
}

// Dialogs belong to the GUI thread: a question asked from a worker waits
// there for the answer.
template <typename F>
auto onGuiThread(F f) -> decltype(f()) {
    if (QThread::currentThread() == qApp->thread()) return f();
    if constexpr (std::is_void_v<decltype(f())>) {
        QMetaObject::invokeMethod(qApp, f, Qt::BlockingQueuedConnection);
    } else {
        decltype(f()) r{};
        QMetaObject::invokeMethod(
            qApp, [&] { r = f(); }, Qt::BlockingQueuedConnection);
        return r;
    }
}
}  // namespace

void QtPrompter::message(std::string_view text) {
    onGuiThread([&] {
        if (script) {
            shown << qs(text);
            return;
        }
        QMessageBox::information(parent_, caption_, qs(text));
    });
}

Answer QtPrompter::ask(std::string_view text, Buttons buttons) {
    return onGuiThread([&] { return askHere(text, buttons); });
}

Answer QtPrompter::askHere(std::string_view text, Buttons buttons) {
    if (script) {
        shown << qs(text);
        return script(qs(text), buttons);
    }
    QMessageBox::StandardButtons b;
    switch (buttons) {
        case Buttons::Ok:
            b = QMessageBox::Ok;
            break;
        case Buttons::OkCancel:
            b = QMessageBox::Ok | QMessageBox::Cancel;
            break;
        case Buttons::YesNo:
            b = QMessageBox::Yes | QMessageBox::No;
            break;
        case Buttons::YesNoCancel:
            b = QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel;
            break;
    }
    switch (QMessageBox::question(parent_, caption_, qs(text), b)) {
        case QMessageBox::Ok:
            return Answer::Ok;
        case QMessageBox::Yes:
            return Answer::Yes;
        case QMessageBox::No:
            return Answer::No;
        default:
            return Answer::Cancel;
    }
}

std::optional<std::string> QtPrompter::input(std::string_view prompt, std::string_view initial) {
    return onGuiThread([&]() -> std::optional<std::string> {
        bool ok = false;
        QString v = QInputDialog::getText(parent_, caption_, qs(prompt), QLineEdit::Normal,
                                          qs(initial), &ok);
        if (!ok) return std::nullopt;
        return v.toStdString();
    });
}

std::optional<std::string> QtPrompter::password(std::string_view caption, bool* remember) {
    if (passwords) {
        if (remember) *remember = rememberPasswords;
        if (passwords->isEmpty()) return std::nullopt;
        return passwords->takeFirst().toStdString();
    }
    return onGuiThread([&]() -> std::optional<std::string> {
        QDialog dialog(parent_);
        dialog.setWindowTitle(caption_);
        auto* layout = new QVBoxLayout(&dialog);
        layout->addWidget(new QLabel(qs(caption), &dialog));
        auto* entry = new QLineEdit(&dialog);
        entry->setEchoMode(QLineEdit::Password);
        auto* form = new QFormLayout;
        // The panel has a user name too; only the password is checked.
        form->addRow(QStringLiteral("用户名："), new QLineEdit(&dialog));
        form->addRow(QStringLiteral("密码："), entry);
        layout->addLayout(form);
        entry->setFocus();
        QCheckBox* keep = nullptr;
        if (remember) {
            keep = new QCheckBox(QStringLiteral("保存密码"), &dialog);
            layout->addWidget(keep);
        }
        if (const QString notice = passwordNotice ? passwordNotice() : QString();
            !notice.isEmpty()) {
            auto* text = new QTextEdit(&dialog);
            text->setReadOnly(true);
            text->setPlainText(notice);
            text->setMaximumHeight(120);
            layout->addWidget(text);
        }
        auto* buttons = new QDialogButtonBox(&dialog);
        buttons->addButton(QStringLiteral("确定"), QDialogButtonBox::AcceptRole);
        buttons->addButton(QStringLiteral("取消"), QDialogButtonBox::RejectRole);
        QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
        QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
        layout->addWidget(buttons);
        if (dialog.exec() != QDialog::Accepted) return std::nullopt;
        if (remember) *remember = keep->isChecked();
        return entry->text().toStdString();
    });
}

void QtPrompter::progress(std::string_view text) {
    if (!onProgress) return;
    if (QThread::currentThread() == qApp->thread()) {
        onProgress(qs(text));
        return;
    }
    // From a worker: the GUI thread shows it when it gets there.
    QMetaObject::invokeMethod(
        qApp, [this, t = qs(text)] { onProgress(t); }, Qt::QueuedConnection);
}

}  // namespace qz::app
