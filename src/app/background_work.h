// Runs long core work (a save, say) on a worker thread while the GUI keeps
// its event loop: the window repaints, the progress panel moves and its
// cancel button is heard. The core's questions from the worker reach the
// user through the prompter, which hands them to the GUI thread.
#pragma once

#include <QEventLoop>
#include <QMetaObject>

#include <optional>
#include <thread>
#include <utility>

namespace qz::app {

template <typename Work>
auto runInBackground(Work&& work) -> decltype(work()) {
    QEventLoop loop;
    std::optional<decltype(work())> result;
    std::thread worker([&] {
        result.emplace(work());
        QMetaObject::invokeMethod(&loop, &QEventLoop::quit, Qt::QueuedConnection);
    });
    loop.exec(QEventLoop::ExcludeUserInputEvents);
    worker.join();
    return std::move(*result);
}

}  // namespace qz::app
