// The page-turning window at 1920x1080 (offscreen): one animation frame of
// a turn, composed from the still pictures of the spread left and the spread
// revealed, and the drawing of the revealed spread that a turn does once
// before its 14 frames. The Book is what a reader turns through: the
// sample photograph, the sample chapter (rich text) and prose texts.
// Target: a frame <= 16 ms.
#include <benchmark/benchmark.h>

#include <QPainter>
#include <QTemporaryDir>
#include <filesystem>
#include <random>

#include "app/turning/book_window.h"
#include "bench_support.h"
#include "book/open_book.h"
#include "common/prompter.h"
#include "tree/tree_editor.h"
#include "widget_bench_main.h"

namespace {

namespace fs = std::filesystem;
using namespace qz;

constexpr QSize kArea(1920, 1080);

struct TurningBook {
    QTemporaryDir dir;
    FixedPrompter prompter{Answer::Ok};
    std::unique_ptr<store::OpenBook> book;
    std::unique_ptr<app::BookWindow> window;

    TurningBook() {
        const fs::path root = dir.path().toStdString();
        book = std::make_unique<store::OpenBook>(
            store::BookContext{root / "work", &prompter, "qzdoc"});
        (void)book->createNew();
        tree::TreeSettings settings;
        tree::TreeEditor editor(book->tree(), settings, prompter, book->state());
        const fs::path samples = QZ_SAMPLES_DIR;
        std::mt19937 rng(3);
        const std::vector<std::string> words = {"\xd5\xe2\xca\xc7",
                                                "\xd2\xbb\xb6\xce",
                                                "\xce\xc4\xd7\xd6",
                                                "\xa1\xa3",
                                                "\xa3\xac",
                                                "page",
                                                "book",
                                                "\xd6\xd0\xce\xc4"};
        for (int i = 0; i < 12; ++i) {
            auto at = editor.addtreeml(tree::AddMode::After, {.name = "p" + std::to_string(i)});
            fs::path file;
            switch (i % 3) {
                case 0:
                    file = samples / "照片.jpg";
                    break;
                case 1:
                    file = samples / "第一章.rtf";
                    break;
                default:
                    file = root / ("t" + std::to_string(i) + ".txt");
                    qz::bench::writeFile(file, qz::bench::prose(rng, 6000, words, 30));
            }
            (void)book->storePageFile(*at, file);
        }
        app::TurningOptions options;
        options.area = kArea;
        // Texts paged, within margins, on fitted background pictures: the
        // most a revealed spread draws.
        options.turning.noJumpBox = true;
        options.turning.top = options.turning.bottom = 20;
        options.turning.left = options.turning.right = 24;
        options.turning.fitBackground = true;
        const fs::path pictures = root / "pictures";
        fs::create_directories(pictures);
        QImage paper(1200, 1600, QImage::Format_RGB32);
        paper.fill(QColor(0xF4, 0xEE, 0xDF));
        for (const char* role : {"leftbkimg", "rightbkimg", "allbkimg"})
            paper.save(QString::fromStdString((pictures / (std::string(role) + ".jpg")).string()));
        options.backgrounds = pictures;
        window = std::make_unique<app::BookWindow>(*book, options);
        window->setAttribute(Qt::WA_DeleteOnClose, false);
        (void)window->start();
        // Larger than the offscreen screen: the area is sized by hand.
        const QWidget* bar = window->findChild<QWidget*>(QStringLiteral("turningBar"));
        window->resize(kArea.width(), kArea.height() + bar->sizeHint().height());
        QCoreApplication::processEvents();
    }
};

// Kept to the end: its widgets may not outlive the application object.
TurningBook& fixture() {
    static auto* b = new TurningBook;
    return *b;
}

// One frame of the turn: every step of the 14 in turn.
void BM_TurnFrame1080p(benchmark::State& state) {
    auto& b = fixture();
    const QPixmap from = b.window->drawSpread(0);
    const QPixmap to = b.window->drawSpread(1);
    if (from.size() != kArea) state.SkipWithError("the book area is not 1920x1080");
    QImage screen(kArea, QImage::Format_ARGB32_Premultiplied);
    int tick = 0;
    bool forward = true;
    for (auto _ : state) {
        QPainter p(&screen);
        app::BookWindow::paintTurn(p, from, to, forward, tick);
        p.end();
        benchmark::DoNotOptimize(screen.constBits());
        if (++tick == app::BookWindow::kTicks) {
            tick = 0;
            forward = !forward;
        }
    }
}
BENCHMARK(BM_TurnFrame1080p)->Unit(benchmark::kMillisecond);

// The spread a turn reveals, drawn once before its frames: pictures scaled
// and texts laid out (their layout kept, as the window keeps it).
void BM_RevealSpread1080p(benchmark::State& state) {
    auto& b = fixture();
    std::size_t k = 0;
    for (auto _ : state) {
        QPixmap pm = b.window->drawSpread(k);
        benchmark::DoNotOptimize(pm.cacheKey());
        k = (k + 1) % 4;
    }
}
BENCHMARK(BM_RevealSpread1080p)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    return qz::bench::runWithWidgets(argc, argv);
}
