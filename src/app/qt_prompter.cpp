#include "app/qt_prompter.h"

#include <QApplication>
#include <QCheckBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFontMetrics>
#include <QFormLayout>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QTextEdit>
#include <QThread>
#include <QVBoxLayout>

#include <chrono>
#include <condition_variable>
#include <mutex>

namespace qz::app {
namespace {
QString qs(std::string_view s) {
    return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size()));
}

// Dialogs belong to the GUI thread: a question asked from a worker is
// handed to the GUI thread's own event loop and the worker waits for the
// answer. The wait ends without one (a default answer) once the window
// gave up waiting questions, so a worker never outlives its window.
template <typename F, typename R = decltype(std::declval<F>()())>
R onGuiThread(const std::shared_ptr<std::atomic<bool>>& abandoned, F f, R given = R()) {
    if (QThread::currentThread() == qApp->thread()) return f();
    if (abandoned->load()) return given;
    struct Wait {
        std::mutex m;
        std::condition_variable cv;
        bool done = false;
        bool gone = false;  // the worker stopped waiting: f's references are dead
    };
    auto wait = std::make_shared<Wait>();
    R result{};
    QMetaObject::invokeMethod(
        qApp,
        [wait, &f, &result] {
            {
                std::lock_guard lock(wait->m);
                if (wait->gone) return;
            }
            // The worker waits meanwhile (it is "gone" only once told so
            // by the GUI thread, which is here).
            result = f();
            std::lock_guard lock(wait->m);
            wait->done = true;
            wait->cv.notify_all();
        },
        Qt::QueuedConnection);
    std::unique_lock lock(wait->m);
    while (!wait->done) {
        if (abandoned->load()) {
            wait->gone = true;
            return given;
        }
        wait->cv.wait_for(lock, std::chrono::milliseconds(50));
    }
    return result;
}
}  // namespace

void QtPrompter::message(std::string_view text) {
    (void)onGuiThread(abandoned_, [&] {
        if (script) {
            shown << qs(text);
            return 0;
        }
        QMessageBox::information(parent_, caption_, qs(text));
        return 0;
    });
}

Answer QtPrompter::ask(std::string_view text, Buttons buttons) {
    return onGuiThread(
        abandoned_, [&] { return askHere(text, buttons); }, Answer::Cancel);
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
    return onGuiThread(abandoned_, [&]() -> std::optional<std::string> {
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
    return onGuiThread(abandoned_, [&]() -> std::optional<std::string> {
        QDialog dialog(parent_);
        // The caption names what is asked ("打开" and the Book, a Directory)
        // and is the panel's title, whole: the panel is at least as wide as
        // the title with the title bar's buttons beside it.
        const QString title = caption.empty() ? caption_ : qs(caption);
        dialog.setWindowTitle(title);
        QFont titleFont = dialog.font();
        titleFont.setBold(true);
        dialog.setMinimumWidth(QFontMetrics(titleFont).horizontalAdvance(title) + 160);
        auto* layout = new QVBoxLayout(&dialog);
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
    // From a worker: the GUI thread shows it when it gets there, unless
    // the window went meanwhile.
    QMetaObject::invokeMethod(
        qApp,
        [this, gone = abandoned_, t = qs(text)] {
            if (!gone->load()) onProgress(t);
        },
        Qt::QueuedConnection);
}

}  // namespace qz::app
