// From a Directory's Page to the Page drawn, offscreen: a rich-text Page of
// about 1.6 MiB (30,000 paragraphs) through the RTF bridge, first screens
// drawn (target <= 100 ms), and until the whole Page is in.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <string>

#include "app/viewer/text_page_view.h"
#include "bench_support.h"
#include "widget_bench_main.h"

namespace {

using namespace qz;

std::string bigRtf(int paragraphs) {
    std::string rtf =
        "{\\rtf1\\ansi\\ansicpg936\\deff0{\\fonttbl{\\f0\\fnil\\fcharset134 "
        "\\'cb\\'ce\\'cc\\'e5;}}{\\colortbl ;\\red255\\green0\\blue0;}\\f0\\fs21 ";
    for (int i = 0; i < paragraphs; ++i) {
        rtf += "Paragraph " + std::to_string(i) + " \\'d6\\'d0\\'ce\\'c4 with ";
        if (i % 10 == 0) rtf += "{\\b bold} and {\\cf1 red} ";
        rtf += "plain words\\par\n";
    }
    return rtf + "}";
}

app::ShownPage bigPage() {
    app::ShownPage page;
    page.plan.surface = pages::Surface::RichText;
    page.bytes = bigRtf(30000);
    return page;
}

// Shows the Page once per iteration; `whole`: until all of it is in (the
// window answers meanwhile), else until its first screens are drawn.
void showBigPage(benchmark::State& state, bool whole) {
    app::TextPageView view;
    view.widget()->resize(800, 600);
    view.widget()->show();
    const app::ShownPage page = bigPage();
    for (auto _ : state) {
        QString why;
        view.show(page, why);
        while (whole && view.filling()) QCoreApplication::processEvents();
        view.widget()->repaint();
    }
    state.counters["rtf_KiB"] = static_cast<double>(page.bytes.size()) / 1024;
}

void BM_RichText1MiB(benchmark::State& state) {
    showBigPage(state, false);
}
BENCHMARK(BM_RichText1MiB)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_RichText1MiBWhole(benchmark::State& state) {
    showBigPage(state, true);
}
BENCHMARK(BM_RichText1MiBWhole)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

int main(int argc, char** argv) {
    return qz::bench::runWithWidgets(argc, argv);
}
