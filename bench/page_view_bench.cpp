// From a Directory's Page to the Page drawn, offscreen: a rich-text Page of
// about 1.6 MiB (30,000 paragraphs) through the RTF bridge, first screens
// drawn (target <= 100 ms), and until the whole Page is in; a web Page of
// 20 pictures; the first page of a 100 MB PDF; an Office Page shown again;
// an Office Page shown first in a session, with LibreOffice already running
// (target <= 1.5 s) and from the conversions kept across sessions (<= 0.3 s).
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QPainter>
#include <QPdfWriter>
#include <QTemporaryDir>
#include <QWebEngineView>
#include <random>
#include <string>

#include "app/viewer/page_display.h"
#include "app/viewer/pdf_page_view.h"
#include "app/viewer/text_page_view.h"
#include "app/viewer/web_page_view.h"
#include "bench_support.h"
#include "common/prompter.h"
#include "platform/document_converter.h"
#include "platform/office_service.h"
#include "tree/tree_editor.h"
#include "widget_bench_main.h"

namespace {

using namespace qz;
using qz::Answer;
using qz::FixedPrompter;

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

// A view on screen at a usual size, in `window`, its owner.
void showWindow(QWidget& window, app::PageView& view) {
    window.resize(1000, 700);
    view.widget()->resize(1000, 700);
    window.show();
}

app::ShownPage fromFile(pages::Surface surface, const QString& file) {
    app::ShownPage shown;
    shown.plan.surface = surface;
    shown.file = file.toStdString();
    return shown;
}

// A web page with 20 pictures of its own, from show to load finished.
// Target: <= 300 ms.
void BM_WebPage20Pictures(benchmark::State& state) {
    QTemporaryDir dir;
    QString html = QStringLiteral("<html><body><h1>图片</h1>");
    for (int i = 0; i < 20; ++i) {
        QImage picture(320, 240, QImage::Format_RGB32);
        picture.fill(QColor::fromHsv(i * 17, 200, 220));
        picture.save(dir.filePath(QStringLiteral("p%1.png").arg(i)));
        html += QStringLiteral("<img src='p%1.png'>").arg(i);
    }
    html += QStringLiteral("</body></html>");
    QFile page(dir.filePath(QStringLiteral("page.htm")));
    page.open(QIODevice::WriteOnly);
    page.write(html.toUtf8());
    page.close();
    QWidget window;  // owns the view's widget
    app::WebPageView view(&window);
    showWindow(window, view);
    app::ShownPage shown = fromFile(pages::Surface::Web, page.fileName());
    shown.plan.kind = 10;  // a web Page: loaded straight away, no neutral page first
    for (auto _ : state) {
        QEventLoop loop;
        QObject::connect(view.view(), &QWebEngineView::loadFinished, &loop, &QEventLoop::quit);
        QString why;
        view.show(shown, why);
        loop.exec();
        view.view()->setUrl(QUrl(QStringLiteral("about:blank")));  // the next round loads anew
        state.PauseTiming();
        QEventLoop blank;
        QObject::connect(view.view(), &QWebEngineView::loadFinished, &blank, &QEventLoop::quit);
        blank.exec();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_WebPage20Pictures)->Unit(benchmark::kMillisecond)->Iterations(5);

// The first page of a PDF of about 100 MB (100 pages of pictures that do
// not compress): from show to that page drawn. Targets: <= 500 ms, RSS
// growth <= 64 MB beyond Qt PDF's own.
void BM_PdfFirstPage100MB(benchmark::State& state) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("big.pdf"));
    {
        QPdfWriter writer(path);
        writer.setResolution(150);
        QPainter painter(&writer);
        QImage noise(1000, 1000, QImage::Format_RGB32);
        std::mt19937 rng(3);
        for (int page = 0; page < 100; ++page) {
            for (int y = 0; y < noise.height(); ++y) {
                auto* line = reinterpret_cast<quint32*>(noise.scanLine(y));
                for (int x = 0; x < noise.width(); ++x) line[x] = rng();
            }
            if (page > 0) writer.newPage();
            painter.drawImage(QRect(0, 0, 1000, 1000), noise);
        }
    }
    const double megabytes = static_cast<double>(QFileInfo(path).size()) / (1 << 20);
    QWidget window;  // owns the view's widget
    app::PdfPageView view(&window);
    showWindow(window, view);
    const app::ShownPage shown = fromFile(pages::Surface::Pdf, path);
    const long before = qz::bench::rssKb();
    long growth = 0;
    for (auto _ : state) {
        QString why;
        view.show(shown, why);
        view.widget()->repaint();
        QCoreApplication::processEvents();
        // The view draws in Qt PDF's own thread: the first page drawn here
        // as well bounds what it takes.
        (void)view.document().render(0, QSize(1000, 1000));
        growth = std::max(growth, qz::bench::rssKb() - before);
        state.PauseTiming();
        view.clear();
        state.ResumeTiming();
    }
    state.counters["pdf_MB"] = megabytes;
    state.counters["rss_growth_MB"] = static_cast<double>(growth) / 1024;
}
BENCHMARK(BM_PdfFirstPage100MB)->Unit(benchmark::kMillisecond)->Iterations(3);

// An Office Page shown a second time: the PDF LibreOffice made of it the
// first time is shown again at once. Target: <= 300 ms.
void BM_OfficeSecondShow(benchmark::State& state) {
    if (!platform::officeConverterAvailable()) {
        state.SkipWithError("LibreOffice is not installed");
        return;
    }
    QTemporaryDir dir;
    const std::filesystem::path work = dir.filePath(QStringLiteral("work")).toStdString();
    FixedPrompter prompter(Answer::Ok);
    store::OpenBook book({work, &prompter, "qzdoc"});
    (void)book.createNew();
    tree::TreeSettings settings;
    tree::TreeEditor editor(book.tree(), settings, prompter, book.state());
    (void)editor.addtreeml(tree::AddMode::After, {.name = "文档"});
    (void)editor.addtreeml(tree::AddMode::After, {.name = "空"});
    if (!book.storePageFile(0, std::filesystem::path(QZ_SAMPLES_DIR) / "文档.docx")) {
        state.SkipWithError("cannot store the sample");
        return;
    }
    QWidget window;
    app::PageDisplay display(&window);
    display.resize(1000, 700);
    window.resize(1000, 700);
    window.show();
    display.convertToPdf = [profile = work / "office-profile"](const std::filesystem::path& source,
                                                               const std::filesystem::path& pdf,
                                                               const std::atomic<bool>& stop,
                                                               bool) {
        return platform::convertToPdf(source, pdf, profile, 120000, &stop);
    };
    auto showAndWait = [&](long index) {
        QEventLoop loop;
        QObject::connect(&display, &app::PageDisplay::shown, &loop, &QEventLoop::quit);
        display.showDirectory(book, index, QStringLiteral("qzdoc"));
        if (display.current() == &display.message()) loop.exec();  // still converting
        display.repaint();
        QCoreApplication::processEvents();
    };
    showAndWait(0);  // converted once
    for (auto _ : state) {
        state.PauseTiming();
        showAndWait(1);
        state.ResumeTiming();
        showAndWait(0);
        (void)display.pdf().document().render(0, QSize(1000, 1000));
    }
    display.settle();
}
BENCHMARK(BM_OfficeSecondShow)->Unit(benchmark::kMillisecond)->Iterations(5);

// An Office Page's first show in a session (a new Book session, so none of
// its own PDFs exist): `cached` takes the conversion kept by an earlier
// session, else the LibreOffice kept running converts it.
void officeFirstShow(benchmark::State& state, bool cached) {
    if (!platform::officeConverterAvailable()) {
        state.SkipWithError("LibreOffice is not installed");
        return;
    }
    QTemporaryDir dir;
    const std::filesystem::path root = dir.path().toStdString();
    platform::OfficeService office(root / "work", root / "office-cache");
    office.warmUp();
    std::atomic<bool> stop{false};
    // Warm: LibreOffice has converted something already.
    if (!office.convert(std::filesystem::path(QZ_SAMPLES_DIR) / "表格.xlsx", root / "warm.pdf",
                        stop, false)) {
        state.SkipWithError("LibreOffice does not convert");
        return;
    }
    FixedPrompter prompter(Answer::Ok);
    tree::TreeSettings settings;
    int session = 0;
    for (auto _ : state) {
        state.PauseTiming();
        const auto work = root / ("session" + std::to_string(++session));
        auto book = std::make_unique<store::OpenBook>(store::BookContext{work, &prompter, "qzdoc"});
        (void)book->createNew();
        tree::TreeEditor editor(book->tree(), settings, prompter, book->state());
        (void)editor.addtreeml(tree::AddMode::After, {.name = "文档"});
        if (!book->storePageFile(0, std::filesystem::path(QZ_SAMPLES_DIR) / "文档.docx")) {
            state.SkipWithError("cannot store the sample");
            return;
        }
        QWidget window;
        window.resize(1000, 700);
        app::PageDisplay display(&window);
        display.resize(1000, 700);
        window.show();
        display.convertToPdf = [&office, cached](const std::filesystem::path& source,
                                                 const std::filesystem::path& pdf,
                                                 const std::atomic<bool>& halt, bool) {
            return office.convert(source, pdf, halt, cached);
        };
        QEventLoop loop;
        QObject::connect(&display, &app::PageDisplay::shown, &loop, &QEventLoop::quit);
        state.ResumeTiming();
        display.showDirectory(*book, 0, QStringLiteral("qzdoc"));
        if (display.current() == &display.message()) loop.exec();  // converting
        (void)display.pdf().document().render(0, QSize(1000, 1000));
        state.PauseTiming();
        if (display.current() != &display.pdf()) state.SkipWithError("the Page was not shown");
        display.settle();
        state.ResumeTiming();
    }
}
void BM_OfficeFirstShowWarm(benchmark::State& state) {
    officeFirstShow(state, false);
}
void BM_OfficeFirstShowCached(benchmark::State& state) {
    officeFirstShow(state, true);
}
BENCHMARK(BM_OfficeFirstShowWarm)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_OfficeFirstShowCached)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace

int main(int argc, char** argv) {
    return qz::bench::runWithWidgets(argc, argv);
}
