// Time to the first frame of a Directory's 100 MB video, stored in a saved
// Book: from the media switch to the first frame drawn (the clip is copied
// out of the Book in pieces, then opened and decoded), against `cat` of
// the same video. The video is made with ffmpeg (skipped without it):
// noisy 1280x720 MPEG-4 frames, index at the end as cameras write it.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include "app/app_paths.h"
#include "app/controllers/file_controller.h"
#include "app/controllers/tree_controller.h"
#include "app/main_window.h"
#include "app/media/media_controller.h"
#include "app/media/video_surface.h"
#include "app/session/book_session.h"
#include "bench_support.h"
#include "book/media_items.h"
#include "tree/tree_editor.h"
#include "widget_bench_main.h"

namespace {

using namespace qz;
namespace fs = std::filesystem;

fs::path makeVideo() {
    const fs::path video = bench::scratch() / "film.mp4";
    if (!fs::exists(video))
        bench::runTool({"ffmpeg", "-loglevel", "error", "-y", "-f", "lavfi", "-i",
                        "testsrc2=size=1280x720:rate=25,noise=alls=40:allf=t", "-t", "120", "-fs",
                        "100000000", "-c:v", "mpeg4", "-q:v", "3", video.string()});
    return video;
}

void BM_FirstFrameOf100MBVideoAgainstCat(benchmark::State& state) {
    const fs::path video = makeVideo();
    std::error_code ec;
    if (!fs::exists(video) || fs::file_size(video, ec) < 50'000'000) {
        state.SkipWithError("ffmpeg made no video");
        return;
    }
    QTemporaryDir home;
    qputenv("QZDOC_HOME", home.path().toUtf8());
    app::MainWindow window(app::AppPaths::standard());
    window.prompter().script = [](const QString&, Buttons) { return Answer::Ok; };
    if (!window.startUp({})) {
        state.SkipWithError("no window");
        return;
    }
    // A saved Book whose only Directory carries the video.
    auto& book = window.book();
    tree::TreeEditor editor(book.tree(), window.treeSettings(), window.prompter(), book.state());
    (void)editor.addtreeml(tree::AddMode::After, {.name = "film"});
    window.treeControl().showBook();
    auto taken = store::applyMediaTab(book, 0, {.hasMedia = true, .path = video.string()}, true);
    const fs::path path = (home.path() + "/film.qzd").toStdString();
    if (!taken || !book.save(path, store::SaveMode::Save).ok()) {
        state.SkipWithError("no Book");
        return;
    }
    auto& media = window.media();
    double first = 0, cat = 0, cpu = 0;
    int n = 0;
    for (auto _ : state) {
        // Alternating: cat, then the switch.
        cat += bench::secondsOf([&] {
            bench::runTool({"sh", "-c", "cat \"$0\" >/dev/null", video.string()});
        });
        media.stop();
        QSignalSpy frame(&media.video(), &app::VideoSurface::frameShown);
        const double cpu0 = bench::cpuSeconds();
        first += bench::secondsOf([&] {
            media.setOn(true);
            if (frame.isEmpty()) frame.wait(30000);
        });
        cpu += bench::cpuSeconds() - cpu0;
        if (frame.isEmpty()) {
            state.SkipWithError("no frame");
            return;
        }
        ++n;
    }
    media.stop();
    state.counters["first_frame_ms"] = first / n * 1000;
    state.counters["first_frame_cpu_ms"] = cpu / n * 1000;
    state.counters["cat_ms"] = cat / n * 1000;
    state.counters["first_frame_per_cat"] = cat > 0 ? first / cat : 0;
    state.counters["video_MB"] = static_cast<double>(fs::file_size(video, ec)) / 1e6;
}
BENCHMARK(BM_FirstFrameOf100MBVideoAgainstCat)->Iterations(5)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    const int rc = qz::bench::runWithWidgets(argc, argv);
    std::error_code ec;
    std::filesystem::remove_all(qz::bench::scratch(), ec);
    return rc;
}
