// The index tab with a Book of 30,000 Directories (offscreen): the list
// made again after the tree changed, shown; and one key typed into the
// type-ahead box, the line found, selected, scrolled to and drawn.
// Target: <= 50 ms per keystroke.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QTemporaryDir>
#include <random>

#include "app/controllers/tree_controller.h"
#include "app/index_tab.h"
#include "app/main_window.h"
#include "app/models/directory_index_model.h"
#include "bench_support.h"
#include "text/gbk_codec.h"
#include "widget_bench_main.h"
#include "window_bench.h"

namespace {

using namespace qz;

// The number of lines in the generated tree.
constexpr int kDirectories = 30000;

// The window's home, a temporary directory that lasts as long as the program.
QTemporaryDir& home() {
    static QTemporaryDir dir;
    return dir;
}

// Names as a library of collected articles has them: chapter numbers,
// titles of Chinese words, some in 《》 or quotes, some in English.
std::vector<store::TreeLine> names() {
    // rng() % 30 indexes these thirty words and rng() % 6 the six English ones, so each list and
    // its modulus must change together.
    static const char* words[] = {
        "中国",   "历史", "经济",   "文学", "研究", "方法", "教育", "社会", "发展", "科学",
        "技术",   "管理", "文化",   "艺术", "哲学", "地理", "医学", "法律", "政治", "语言",
        "红楼梦", "三国", "西游记", "水浒", "诗词", "散文", "小说", "笔记", "概论", "导读",
    };
    static const char* english[] = {"Linux", "Qt", "Python", "Network", "Design", "Data"};
    // The fixed seed gives the same names on every run. Draws 0–3 choose a prefix and 4–5 none,
    // then two to four words follow.
    std::mt19937 rng(7);
    std::vector<store::TreeLine> lines;
    for (int i = 0; i < kDirectories; ++i) {
        std::string name;
        switch (rng() % 6) {
            case 0:
                name = "第" + std::to_string(i % 300 + 1) + "章 ";
                break;
            case 1:
                name = "《";
                break;
            case 2:
                name = "“";
                break;
            case 3:
                name = english[rng() % 6];
                name += " ";
                break;
            default:
                break;
        }
        for (unsigned w = 0, n = 2 + rng() % 3; w < n; ++w) name += words[rng() % 30];
        // An opening bracket or quote gets its closing one after the words.
        if (name.starts_with("《")) name += "》";
        if (name.starts_with("“")) name += "”";
        // The first line is at depth 0 and every later one is at most one deeper than the line
        // before, so the tree stays valid. Names are stored in GBK.
        const int depth = i == 0 ? 0 : static_cast<int>(rng() % 3);
        lines.push_back({std::min(depth, lines.empty() ? 0 : lines.back().depth + 1),
                         text::utf8ToGbk(name).text});
    }
    return lines;
}

app::MainWindow& window() {
    static app::MainWindow* w = [] {
        auto* win = qz::bench::openWindow(home().path());
        auto lines = names();
        std::vector<store::DirectoryRecord> records(lines.size());
        for (auto& r : records) r.setFlen(4096);
        auto& t = win->book().tree();
        // The tree is replaced directly, with no file, and each record is given flen 4096. Then
        // relaid and showBook bring the view up to date.
        t.main() = *tree::DirectoryTree::fromLines(std::move(lines), std::move(records));
        t.setCurrent(0);
        t.relaid(tree::TreePart::Main);
        win->treeControl().showBook();
        QCoreApplication::processEvents();
        return win;
    }();
    return *w;
}

// Events are handled and the list is redrawn at once, so each timing includes drawing.
void settle(app::IndexTab& tab) {
    QCoreApplication::processEvents();
    tab.list().viewport()->repaint();
}

void BM_IndexTabFill30k(benchmark::State& state) {
    app::MainWindow& w = window();
    auto& tab = w.indexTab();
    // Outside the timing, another tab is shown and Directory 1 is marked changed. The timed part
    // is switching back, where the list is made again and drawn.
    for (auto _ : state) {
        state.PauseTiming();
        w.leftTabs().setCurrentIndex(0);
        w.book().tree().dataChanged(1);  // a rename, say
        QCoreApplication::processEvents();
        state.ResumeTiming();
        w.leftTabs().setCurrentWidget(&tab);
        settle(tab);
    }
    state.counters["lines"] = tab.model().rowCount();
}

void BM_TypeAheadKeystroke30k(benchmark::State& state) {
    app::MainWindow& w = window();
    auto& tab = w.indexTab();
    w.leftTabs().setCurrentWidget(&tab);
    // Initials are checked so the pinyin-initial entries such as "hlmsgx" are looked up.
    tab.initials().setChecked(true);
    settle(tab);
    // Initials and words, some leading nowhere: every key scans the list.
    const QStringList typed = {QStringLiteral("hlmsgx"), QStringLiteral("红楼梦三国"),
                               QStringLiteral("linux"), QStringLiteral("zgjjzz")};
    std::size_t word = 0;
    int at = 0;
    // One character is typed per iteration. The box is cleared at the start of each word, and the
    // four words cycle. Their 22 characters over 100 iterations give four full cycles plus 12
    // keys.
    for (auto _ : state) {
        const QString& t = typed[static_cast<qsizetype>(word)];
        if (at == 0) tab.box().clear();
        tab.box().insert(t.mid(at, 1));
        settle(tab);
        if (++at == t.size()) {
            at = 0;
            word = (word + 1) % static_cast<std::size_t>(typed.size());
        }
    }
    // The line count read after the last keystroke.
    state.counters["lines"] = tab.model().rowCount();
}

BENCHMARK(BM_IndexTabFill30k)->Unit(benchmark::kMillisecond)->Iterations(5);
// With 100 iterations, each word is typed several times over.
BENCHMARK(BM_TypeAheadKeystroke30k)->Unit(benchmark::kMillisecond)->Iterations(100);

}  // namespace

int main(int argc, char** argv) {
    return qz::bench::runWithWidgets(argc, argv);
}
