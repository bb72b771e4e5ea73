// The program's window for benchmarks that work through it (offscreen).
#pragma once

#include <QCoreApplication>
#include <QString>

#include "app/main_window.h"
#include "app/session/job.h"

namespace qz::bench {

// A window started as a user starts it, with its settings below `home`,
// answering every question with OK, and no limit on Directories.
inline app::MainWindow* openWindow(const QString& home) {
    qputenv("QZDOC_HOME", (home + "/home").toUtf8());
    auto* win = new app::MainWindow(app::AppPaths::standard());
    win->prompter().script = [](const QString&, Buttons) { return Answer::Ok; };
    (void)win->startUp({});
    win->treeSettings().directoryLimit = 1000000;
    win->show();
    return win;
}

// Work that runs as a job (an opening, a save): its outcome once it ended.
inline bool finished(app::Outcome outcome) {
    while (!outcome.isFinished()) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    return outcome.result();
}

}  // namespace qz::bench
