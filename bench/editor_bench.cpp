// Editing a long rich-text Page, offscreen: a keystroke typed in the
// middle of it and at its end (targets: 2 ms each in 18,755 short
// paragraphs, 1 ms in prose, 1,000 in a row; the time shown is for the
// 1,000), and storing the edited Page into the Book: the RTF written from
// the editor and the Page appended (target <= 100 ms).
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QKeyEvent>
#include <QTemporaryDir>
#include <random>
#include <string>

#include "app/rtf_bridge.h"
#include "app/viewer/text_page_view.h"
#include "book/open_book.h"
#include "common/prompter.h"
#include "pages/rtf/rtf_writer.h"
#include "text/gbk_codec.h"
#include "tree/tree_editor.h"
#include "web_pages_fixture.h"
#include "widget_bench_main.h"

namespace {

using namespace qz;

// Short lines: some 20,000 paragraphs, the worst case for the layout,
// which places every paragraph after the one typed in again.
std::string rtfOfShortLines(std::size_t bytes) {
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

// Chinese prose: paragraphs of some 200 characters, as a chapter of a
// book stored as rich text.
std::string rtfOfProse(std::size_t bytes) {
    std::string rtf =
        "{\\rtf1\\ansi\\ansicpg936\\deff0{\\fonttbl{\\f0\\fnil\\fcharset134 "
        "\\'cb\\'ce\\'cc\\'e5;}}{\\colortbl ;\\red255\\green0\\blue0;}\\f0\\fs21 ";
    const std::string sentence =
        "\\'d5\\'e2\\'ca\\'c7\\'d2\\'bb\\'b6\\'ce\\'ce\\'c4"
        "\\'d7\\'d6\\'a3\\'ac\\'d3\\'c3\\'c0\\'b4\\'b2\\'e2"
        "\\'ca\\'d4\\'a1\\'a3";  // 这是一段文字，用来测试。
    for (int i = 0; rtf.size() < bytes; ++i) {
        for (int s = 0; s < 16; ++s) rtf += sentence;
        if (i % 10 == 0) rtf += "{\\b \\'d6\\'d8\\'b5\\'e3}";
        rtf += "\\par\n";
    }
    return rtf + "}";
}

const char kRtfHead[] =
    "{\\rtf1\\ansi\\ansicpg936\\deff0{\\fonttbl{\\f0\\fnil\\fcharset134 "
    "\\'cb\\'ce\\'cc\\'e5;}}{\\colortbl ;\\red255\\green0\\blue0;\\red0\\green0\\blue255;}"
    "\\f0\\fs21 ";

// UTF-8 text as RTF text: GBK bytes, the upper ones escaped.
std::string rtfText(const std::string& utf8) {
    std::string out;
    for (unsigned char ch : text::utf8ToGbkBestFit(utf8)) {
        static const char hex[] = "0123456789abcdef";
        if (ch >= 0x80) {
            out += "\\'";
            out += hex[ch >> 4];
            out += hex[ch & 15];
        } else {
            if (ch == '\\' || ch == '{' || ch == '}') out += '\\';
            out += static_cast<char>(ch);
        }
    }
    return out;
}

// What users paste most: short paragraphs of mixed Chinese and English,
// a sentence or two each, now and then a word in bold or a link's blue.
// 18,755 of them hold some 900,000 characters.
std::string rtfOfPastedText(int paragraphs) {
    std::mt19937 rng(7);
    std::string rtf = kRtfHead;
    for (int i = 0; i < paragraphs; ++i) {
        rtf += rtfText(bench::webpages::sentence(rng));
        if (rng() % 8 == 0) rtf += rtfText(bench::webpages::sentence(rng));
        if (i % 10 == 3) {
            const auto& words = bench::webpages::chineseWords();
            rtf += "{\\b " + rtfText(words[rng() % words.size()]) + "}";
        }
        if (i % 25 == 7) {
            const auto& words = bench::webpages::englishWords();
            rtf += " {\\cf2\\ul " + rtfText(words[rng() % words.size()]) + "}";
        }
        if (i + 1 < paragraphs) rtf += "\\par\n";
    }
    return rtf + "}";
}

enum class Fixture { ShortLines, Prose, PastedText };

// The editor holding the whole Page, writable.
struct LoadedEditor {
    app::TextPageView view;
    explicit LoadedEditor(Fixture fixture = Fixture::ShortLines) {
        app::ShownPage page;
        page.plan.surface = pages::Surface::RichText;
        switch (fixture) {
            case Fixture::ShortLines:
                page.bytes = rtfOfShortLines(1 << 20);
                break;
            case Fixture::Prose:
                page.bytes = rtfOfProse(1 << 20);
                break;
            case Fixture::PastedText:
                page.bytes = rtfOfPastedText(18755);
                break;
        }
        page.readOnly = false;
        view.widget()->resize(800, 600);
        view.widget()->show();
        QString why;
        view.show(page, why);
        while (view.filling()) QCoreApplication::processEvents();
    }
};

void BM_Typing1000InA1MiBPage(benchmark::State& state) {
    // Arg 0: short lines, in the middle of the Page; 1: at its end;
    // 2: prose, in the middle; 3: pasted mixed text, in the middle; 4: at
    // its end.
    const long arg = state.range(0);
    LoadedEditor e(arg == 2   ? Fixture::Prose
                   : arg >= 3 ? Fixture::PastedText
                              : Fixture::ShortLines);
    QTextEdit* edit = e.view.editor();
    QTextCursor c = edit->textCursor();
    const int length = edit->document()->characterCount();
    c.setPosition(arg == 1 || arg == 4 ? length - 1 : length / 2);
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
    state.counters["paragraphs"] = edit->document()->blockCount();
    state.counters["characters"] = edit->document()->characterCount();
}
BENCHMARK(BM_Typing1000InA1MiBPage)
    ->Arg(0)
    ->Arg(1)
    ->Arg(2)
    ->Arg(3)
    ->Arg(4)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);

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
