// Plain text from a 10 MiB RTF (target: at least 100 MB/s of RTF input, a
// single linear pass), and a read + write round trip.
#include <benchmark/benchmark.h>

#include <string>

#include "pages/rtf/rtf_reader.h"
#include "pages/rtf/rtf_text.h"
#include "pages/rtf/rtf_writer.h"

namespace {

// A Page as the editor writes it: Chinese and English paragraphs with
// format changes and a small picture now and then.
const std::string& tenMiB() {
    static const std::string rtf = [] {
        std::string s =
            "{\\rtf1\\ansi\\ansicpg936\\deff0{\\fonttbl{\\f0\\fnil\\fcharset134 "
            "\\'cb\\'ce\\'cc\\'e5;}"
            "{\\f1\\fswiss\\fcharset0 Arial;}}\r\n{\\colortbl ;\\red3\\green3\\blue253;}\r\n"
            "\\viewkind4\\uc1\\pard\\lang2052\\f0\\fs24 ";
        int n = 0;
        while (s.size() < (10u << 20)) {
            s +=
                "\\'b5\\'da\\'d2\\'bb\\'d5\\'c2 \\'d7\\'dc\\'c2\\'db\\'a3\\'ac\\b\\f1 Bold English "
                "words\\b0\\f0  \\'d6\\'d0\\'ce\\'c4\\'ce\\'c4\\'b1\\'be\\cf1\\ul "
                "link\\ulnone\\cf0 "
                "and more plain text to read.\\par\r\n";
            if (++n % 200 == 0)
                s += "{\\pict\\pngblip\\picw16\\pich16 89504e470d0a1a0a0000000d49484452}\\par\r\n";
        }
        s += "}";
        return s;
    }();
    return rtf;
}

void BM_PlainText10MiB(benchmark::State& state) {
    const std::string& rtf = tenMiB();
    for (auto _ : state) benchmark::DoNotOptimize(qz::pages::rtf::rtfToPlainText(rtf));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                            static_cast<int64_t>(rtf.size()));
}
BENCHMARK(BM_PlainText10MiB)->Unit(benchmark::kMillisecond);

void BM_ReadWrite10MiB(benchmark::State& state) {
    const std::string& rtf = tenMiB();
    for (auto _ : state)
        benchmark::DoNotOptimize(qz::pages::rtf::writeRtf(qz::pages::rtf::readRtf(rtf)));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                            static_cast<int64_t>(rtf.size()));
}
BENCHMARK(BM_ReadWrite10MiB)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
