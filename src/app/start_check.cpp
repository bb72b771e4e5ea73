/*
 * Records the first index the page display reports as shown. Once the session is idle after
 * start-up, it prints the Book's path, start, mode, Directory count and shown Directory to
 * standard output. It then exits with 0 when a Page was shown and 1 otherwise. A 30-second timer
 * forces the report, and done_ makes it happen only once.
 */
#include "app/start_check.h"

#include <QApplication>
#include <QTimer>

#include <cstdio>

#include "app/gbk_text.h"
#include "app/main_window.h"
#include "app/session/book_session.h"
#include "app/viewer/page_display.h"

namespace qz::app {

namespace {

const char* viewName(PageDisplay& d) {
    const PageView* v = d.current();
    if (!v) return "none";
    if (v == &d.text()) return "text";
    if (v == &d.picture()) return "picture";
    if (v == &d.pdf()) return "pdf";
    if (v == &d.web()) return "web";
    return "message";
}

void report(MainWindow& w, long shown) {
    auto& book = w.book();
    std::printf("book: %s\n", book.path().c_str());
    std::printf("start: %llu\n", static_cast<unsigned long long>(book.start()));
    std::printf("mode: %s\n", book.readingMode() ? "reading" : "editing");
    std::printf("directories: %zu\n", book.tree().main().size());
    if (const auto* n = shown >= 0 ? book.tree().node(static_cast<std::size_t>(shown)) : nullptr)
        std::printf("shown: %ld %s (%s)\n", shown, fromGbk(n->name).toStdString().c_str(),
                    viewName(w.pageDisplay()));
    else
        std::printf("shown: none\n");
    std::fflush(stdout);
}

}  // namespace

StartCheck::StartCheck(MainWindow& window) : w_(window) {
    connect(&w_.pageDisplay(), &PageDisplay::shown, this, [this](long index) {
        // Only the first shown index is kept; later Pages leave it as it was.
        if (shown_ < 0) shown_ = index;
        // A Page shown before the idle check sets waiting_ only records its index; the report
        // waits for that check.
        if (waiting_) finish();
    });
}

void StartCheck::finishWhenShown() {
    // From the main event loop, once the start's opening job and what
    // follows it are over.
    QTimer::singleShot(0, this, [this] {
        w_.session().whenIdle([this] {
            waiting_ = true;
            // An empty tree never shows a Page, so the report comes at once and the exit code is
            // 1.
            if (shown_ >= 0 || w_.book().tree().main().empty()) finish();
        });
    });
    QTimer::singleShot(30000, this, [this] { finish(); });
}

void StartCheck::finish() {
    if (done_) return;
    done_ = true;
    report(w_, shown_);
    QApplication::exit(shown_ >= 0 ? 0 : 1);
}

}  // namespace qz::app
