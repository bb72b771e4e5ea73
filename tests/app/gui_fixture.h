// The window the GUI tests drive, with its questions answered by the test
// and its files kept in a temporary home.
#pragma once

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSignalSpy>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QTest>

#include <filesystem>
#include <initializer_list>
#include <memory>
#include <string>

#include "app/app_paths.h"
#include "app/controllers/file_controller.h"
#include "app/controllers/tree_controller.h"
#include "app/directory_tree_view.h"
#include "app/main_window.h"
#include "app/models/directory_tree_model.h"
#include "app/session/book_session.h"
#include "app/viewer/page_display.h"
#include "text/gbk_codec.h"
#include "tree/tree_editor.h"

namespace qz::test {

inline std::string gbk(const char* utf8) {
    return text::utf8ToGbk(utf8).text;
}

// A window whose questions are answered by `answer` and whose files live
// in a temporary home.
struct Fixture {
    QTemporaryDir home;
    std::unique_ptr<app::MainWindow> window;
    Answer answer = Answer::Cancel;

    Fixture() {
        qputenv("QZDOC_HOME", home.path().toUtf8());
        window = std::make_unique<app::MainWindow>(app::AppPaths::standard());
        window->prompter().script = [this](const QString&, Buttons) { return answer; };
    }
    // What an action that may run as a job came to, once it ended (the
    // window keeps its own event loop meanwhile; the test waits here).
    static bool done(app::Outcome outcome, int ms = 120000) {
        return QTest::qWaitFor([&] { return outcome.isFinished(); }, ms) && outcome.result();
    }
    // Waits until no job runs.
    bool idle(int ms = 120000) {
        return QTest::qWaitFor([&] { return !window->session().isBusy(); }, ms);
    }
    std::filesystem::path file(const char* name) const {
        return (home.path() + "/" + name).toStdString();
    }

    void addDirectories(std::initializer_list<const char*> names) {
        auto& book = window->book();
        tree::TreeEditor editor(book.tree(), window->treeSettings(), window->prompter(),
                                book.state());
        for (const char* n : names) (void)editor.addtreeml(tree::AddMode::After, {.name = gbk(n)});
        window->treeControl().showBook();
    }
    // Saves the Book to `path` and closes it, as the user would.
    bool saveAndClose(const std::filesystem::path& path) {
        if (!window->book().save(path, store::SaveMode::Save).ok() || !window->canClose())
            return false;
        window->book().close();
        return true;
    }
    // Starts the window and opens the Book at `path` in it.
    bool startWith(const std::filesystem::path& path) {
        return window->startUp({}) && done(window->files().open(path));
    }
    // Selects Directory `index` and waits until its Page is on screen.
    bool show(long index, int ms = 10000) {
        auto& display = window->pageDisplay();
        QSignalSpy shown(&display, &app::PageDisplay::shown);
        window->treeView().setCurrentIndex(window->treeControl().mainModel().indexForCore(index));
        return shown.count() > 0 || shown.wait(ms);
    }
    // Shows Directory `index` again, by way of Directory `other`.
    bool showAgain(long index, long other) {
        window->treeView().setCurrentIndex(window->treeControl().mainModel().indexForCore(other));
        return show(index);
    }
    // Writes a file below the temporary home; its path.
    QString put(const QString& relative, const QByteArray& bytes) const {
        const QString path = home.path() + "/" + relative;
        QDir().mkpath(QFileInfo(path).path());
        QFile file(path);
        if (file.open(QIODevice::WriteOnly)) file.write(bytes);
        return path;
    }
    QStringList names() const {
        QStringList out;
        for (const auto& n : window->book().tree().main().nodes())
            out << QString::fromStdString(text::gbkToUtf8Lossy(n.name));
        return out;
    }
};

}  // namespace qz::test
