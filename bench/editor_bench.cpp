// Editing a rich-text Page of about 1 MiB, offscreen: a keystroke typed in
// the middle of it and at its end (target: under 1 ms each, 1,000 in a
// row; the time shown is for the 1,000), and storing
// the edited Page into the Book: the RTF written from the editor and the
// Page appended (target <= 100 ms).
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QKeyEvent>
#include <QTemporaryDir>
#include <string>

#include "app/rtf_bridge.h"
#include "app/viewer/text_page_view.h"
#include "book/open_book.h"
#include "common/prompter.h"
#include "pages/rtf/rtf_writer.h"
#include "text/gbk_codec.h"
#include "tree/tree_editor.h"
#include "widget_bench_main.h"

namespace {

using namespace qz;

std::string rtfOfAbout(std::size_t bytes) {
    std::string rtf =
        "{\\rtf1\\ansi\\ansicpg936\\deff0{\\fonttbl{\\f0\\fnil\\fcharset134 "
        "\\'cb\\'ce\\'cc\\'e5;}}{\\colortbl ;\\red255\\green0\\blue0;}\\f0\\fs21 ";
    for (int i = 0; rtf.size() < bytes; ++i) {
        rtf += "Paragraph " + std::to_string(i) + " \\'d6\\'d0\\'ce\\'c4 with ";
        if (i % 10 == 0) rtf += "{\\b bold} and {\\cf1 red} ";
        rtf += "plain words\\par\n";
    }
    return rtf + "}";
}

// The editor holding the whole Page, writable.
struct LoadedEditor {
    app::TextPageView view;
    LoadedEditor() {
        app::ShownPage page;
        page.plan.surface = pages::Surface::RichText;
        page.bytes = rtfOfAbout(1 << 20);
        page.readOnly = false;
        view.widget()->resize(800, 600);
        view.widget()->show();
        QString why;
        view.show(page, why);
        while (view.filling()) QCoreApplication::processEvents();
    }
};

void BM_Typing1000InA1MiBPage(benchmark::State& state) {
    LoadedEditor e;
    QTextEdit* edit = e.view.editor();
    QTextCursor c = edit->textCursor();
    // Arg 0: in the middle of the Page; 1: at its end.
    const int length = edit->document()->characterCount();
    c.setPosition(state.range(0) == 0 ? length / 2 : length - 1);
    edit->setTextCursor(c);
    edit->setFocus();
    for (auto _ : state) {
        for (int i = 0; i < 1000; ++i) {
            QKeyEvent press(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, QStringLiteral("a"));
            QKeyEvent release(QEvent::KeyRelease, Qt::Key_A, Qt::NoModifier, QStringLiteral("a"));
            QApplication::sendEvent(edit, &press);
            QApplication::sendEvent(edit, &release);
            QCoreApplication::processEvents();
        }
        edit->viewport()->repaint();
    }
    // Wall time of the 1,000 keystrokes, per keystroke.
    state.counters["keystrokes"] = 1000;
}
BENCHMARK(BM_Typing1000InA1MiBPage)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_Store1MiBPage(benchmark::State& state) {
    LoadedEditor e;
    QTemporaryDir work;
    FixedPrompter prompter(Answer::Ok);
    store::OpenBook book({work.path().toStdString(), &prompter, "qzdoc"});
    (void)book.createNew();
    tree::TreeSettings settings;
    tree::TreeEditor editor(book.tree(), settings, prompter, book.state());
    (void)editor.addtreeml(tree::AddMode::After, {.name = "page"});
    std::size_t stored = 0;
    for (auto _ : state) {
        const QTextDocument& doc = *e.view.editor()->document();
        store::RichTextPage page;
        page.content = pages::rtf::writeRtf(app::fromTextDocument(doc));
        page.text = text::utf8ToGbk(doc.toPlainText().toStdString()).text;
        if (!book.storeRichTextPage(0, page)) state.SkipWithError("store failed");
        stored = page.content.size();
    }
    state.counters["rtf_KiB"] = static_cast<double>(stored) / 1024;
}
BENCHMARK(BM_Store1MiBPage)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace

int main(int argc, char** argv) {
    return qz::bench::runWithWidgets(argc, argv);
}
