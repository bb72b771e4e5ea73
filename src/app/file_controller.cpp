#include "app/file_controller.h"

#include <unistd.h>
#include <QApplication>
#include <QFileDialog>

#include <system_error>

#include "app/background_work.h"
#include "app/directory_tree_view.h"
#include "app/gbk_text.h"
#include "app/main_window.h"
#include "app/page_edit_controller.h"
#include "app/single_instance.h"
#include "app/tree_controller.h"
#include "app/viewer/page_display.h"
#include "settings/launch_request.h"
#include "text/ini_file.h"

namespace qz::app {

namespace fs = std::filesystem;

namespace {
constexpr const char* kFilter = "Qz格式文件(*.qzd)";
}  // namespace

FileController::FileController(MainWindow& window)
    : w_(window), registry_(window.paths().settingsFolder / "opfileOneAfile") {}

void FileController::fillMenu(QMenu& menu) {
    menu.addAction(QStringLiteral("新建(&N)"), this, &FileController::newBook);
    menu.addAction(QStringLiteral("打开(&O)"), QKeySequence::Open, this,
                   &FileController::openDialog);
    menu.addAction(QStringLiteral("保存(&S)"), QKeySequence::Save, this, &FileController::save);
    menu.addAction(QStringLiteral("另存为(&A)"), this, &FileController::saveAs);
    recentMenu_ = menu.addMenu(QStringLiteral("重新打开(&R)"));
    menu.addAction(QStringLiteral("清空打开文书记录(&C)"), this, [this] {
        if (w_.prompter().ask("是否清空打开文书的记录?", Buttons::YesNo) != Answer::Yes) return;
        w_.recent().clear();
        refreshRecent();
    });
    menu.addSeparator();
    menu.addAction(QStringLiteral("退出(&X)"), &w_, &QWidget::close);
    refreshRecent();
}

void FileController::refreshRecent() {
    if (!recentMenu_) return;
    recentMenu_->clear();
    const auto& entries = w_.recent().entries();
    for (std::size_t n = 1; n <= entries.size(); ++n) {
        const std::string path = entries[n - 1];
        recentMenu_->addAction(fromGbk(w_.recent().caption(n)), this, [this, path] {
            fs::path p = pathOfGbk(path);
            std::error_code ec;
            if (!fs::exists(p, ec)) {
                w_.prompter().message("不存在文件 " + p.string());
                w_.recent().record(path, 0, w_.book().readingMode());
                refreshRecent();
                return;
            }
            open(p);  // the current Book stays if it will not open
        });
    }
    recentMenu_->menuAction()->setVisible(!entries.empty());
}

bool FileController::releaseBook() {
    auto& book = w_.book();
    if (!book.isOpen() && book.tree().main().empty()) return true;
    // The Page being edited first, then the Book.
    if (w_.pageEdits().settle() == Answer::Cancel) return false;
    const auto s = book.state();
    if ((s == store::ChangeState::NewUnsaved || s == store::ChangeState::Changed) &&
        !book.tree().main().empty() && !book.readingMode()) {
        const std::string name = book.path().empty() ? std::string("无标题") : book.path().string();
        switch (w_.prompter().ask("文件\"" + name + "\"已修改，是否保存?", Buttons::YesNoCancel)) {
            case Answer::Yes:
                if (!save()) return false;
                break;
            case Answer::No:
                break;
            default:
                return false;
        }
    } else if (book.needsRecordUpdate()) {
        // Only bookmark flags changed: the records go back into the file.
        if (auto r = book.updateRecordsInPlace(); !r)
            w_.errors().report(0, QString::fromStdString(r.error().message));
    }
    registry_.removeOwner(::getpid());
    return true;
}

void FileController::newBook() {
    if (!releaseBook()) return;
    w_.pageDisplay().settle();  // nothing reads the old Book any more
    (void)w_.book().createNew();
    w_.treeControl().showBook();
    emit w_.bookChanged();
}

void FileController::openDialog() {
    const fs::path ini = w_.paths().settingsFolder / "qzdinipz.ini";
    QString last = fromGbk(text::iniReadString(ini, "file", "openqzdfile", ""));
    if (last.isEmpty()) last = QString::fromStdString(defaultFolder_.string());
    QString chosen =
        QFileDialog::getOpenFileName(&w_, QStringLiteral("打开文件"), last,
                                     QStringLiteral("Qz格式文件(*.qzd);;备份文件(*.bak1)"));
    if (chosen.isEmpty()) return;
    fs::path path = chosen.toStdString();
    if (auto gbk = gbkOfPath(path)) text::iniWriteString(ini, "file", "openqzdfile", *gbk);
    openChosen(path);
}

bool FileController::openChosen(const fs::path& path) {
    if (path.extension() != ".bak1") return open(path);
    // A backup is opened under the Book's own extension: renamed only once
    // the current Book is given up, so that Cancel leaves the disk alone.
    fs::path renamed = path;
    renamed.replace_extension(".qzd");
    std::error_code ec;
    if (fs::exists(renamed, ec)) {
        w_.prompter().message("同一目录下已经存在文件" + renamed.string() +
                              "\r\n请重命名名该文件后，再打开备份文件");
        return false;
    }
    if (auto probe = store::probeBook(path); !probe) {
        w_.prompter().message(probe.error().message);
        return false;
    }
    if (!releaseBook()) return false;
    fs::rename(path, renamed, ec);
    if (ec) {
        w_.prompter().message("不能重命名文件" + path.string());
        return false;
    }
    return openReleased(renamed, std::nullopt);
}

bool FileController::handedToOwner(const fs::path& path) {
    // Another instance has it open: that one comes forward with it.
    auto owner = registry_.findOwner(path);
    if (!owner || *owner == ::getpid()) return false;
    if (!SingleInstance::handOff(QString::fromStdString(settings::bookInstanceKey(path)),
                                 QString()))
        w_.prompter().message(store::msg::kAlreadyOpen);
    return true;
}

bool FileController::open(const fs::path& path, std::optional<std::uint64_t> start) {
    if (handedToOwner(path)) return false;
    // The open Book is given up only for one that will open.
    if (!start && w_.book().isOpen()) {
        if (auto probe = store::probeBook(path); !probe) {
            w_.prompter().message(probe.error().message);
            return false;
        }
    }
    if (!releaseBook()) return false;
    return openReleased(path, start);
}

bool FileController::openReleased(const fs::path& path, std::optional<std::uint64_t> start) {
    Progress progress;
    w_.beginBusy(QStringLiteral("正在打开文件"), &progress);
    // The tree is replaced off this thread: the views let go of it meanwhile.
    w_.treeControl().detachModels();
    auto r = runInBackground([&] { return w_.book().open(path, start, &progress); });
    w_.endBusy();
    if (!r) {
        // Refusals of the checks told the user already; failures while
        // reading and of the re-save go to the reporter.
        if (!r.error().shown && r.error().code != ErrorCode::Cancelled)
            w_.errors().report(0, QString::fromStdString(r.error().message));
        (void)w_.book().createNew();
        w_.treeControl().showBook();
        emit w_.bookChanged();
        return false;
    }
    registry_.add(path, ::getpid());
    // A path GBK cannot hold has no place in the list.
    if (auto gbk = gbkOfPath(path)) w_.recent().record(*gbk, 1, w_.book().readingMode());
    refreshRecent();
    w_.treeControl().showBook();
    emit w_.bookChanged();
    return true;
}

Status FileController::saveTo(const fs::path& path, int mode) {
    // A save keeps what is typed in the editor.
    (void)w_.pageEdits().storeEdits();
    Progress progress;
    w_.beginBusy(QStringLiteral("正在初始化数据"), &progress);
    auto r = runInBackground(
        [&] { return w_.book().save(path, static_cast<store::SaveMode>(mode), &progress); });
    w_.endBusy();
    if (!r) {
        // Refusals told the user already; failures go to the reporter.
        if (!r.error().shown && !r.error().message.empty())
            w_.errors().report(0, QString::fromStdString(r.error().message));
        return r.error();
    }
    if (auto gbk = gbkOfPath(path)) w_.recent().record(*gbk, 1, false);
    refreshRecent();
    w_.refreshCaption();
    emit w_.bookChanged();  // a save makes a new file: its identity changed
    return Ok{};
}

bool FileController::save() {
    auto& book = w_.book();
    if (book.path().empty()) return saveAs();
    auto s = saveTo(book.path(), 0);
    // A target that cannot be written: after the message, another place.
    if (!s && s.error().code == ErrorCode::ReadOnly) return saveAs();
    return s.ok();
}

bool FileController::saveAs() {
    const fs::path ini = w_.paths().settingsFolder / "qzdinipz.ini";
    QString last = fromGbk(text::iniReadString(ini, "file", "saveqzdfile", ""));
    if (last.isEmpty()) last = QString::fromStdString(defaultFolder_.string());
    QString chosen = QFileDialog::getSaveFileName(&w_, QStringLiteral("保存文件"), last,
                                                  QString::fromUtf8(kFilter));
    if (chosen.isEmpty()) return false;
    fs::path path = chosen.toStdString();
    if (path.extension() != ".qzd") path += ".qzd";
    if (auto gbk = gbkOfPath(path)) text::iniWriteString(ini, "file", "saveqzdfile", *gbk);
    return saveAsPath(path);
}

bool FileController::saveAsPath(const fs::path& path) {
    const bool first = w_.book().path().empty();
    if (!saveTo(path, first ? 0 : 1)) return false;
    if (first) registry_.add(path, ::getpid());
    return true;
}

}  // namespace qz::app
