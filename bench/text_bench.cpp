// GBK conversion speed: every title shown in the tree passes through it.
#include <benchmark/benchmark.h>

#include <string>

#include "text/gbk_bytes.h"
#include "text/gbk_codec.h"

namespace {

// Repeats the whole 15-byte unit until the length reaches `bytes`, so the sample can run past the
// request: for 32 it stops at 45 bytes, and for 1 << 20 at the first multiple of 15 not below it.
std::string sampleGbk(std::size_t bytes) {
    // "目录名" and ASCII, repeated.
    const std::string unit = "\xC4\xBF\xC2\xBC\xC3\xFB abc 123 ";
    std::string s;
    while (s.size() < bytes) s += unit;
    return s;
}

void BM_GbkToUtf8(benchmark::State& state) {
    std::string gbk = sampleGbk(static_cast<std::size_t>(state.range(0)));
    for (auto _ : state) benchmark::DoNotOptimize(qz::text::gbkToUtf8(gbk));
    // Throughput counts the sample's real length, not the requested argument, because the sample
    // overshoots.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                            static_cast<int64_t>(gbk.size()));
}
BENCHMARK(BM_GbkToUtf8)->Arg(32)->Arg(4096)->Arg(1 << 20);

void BM_Utf8ToGbk(benchmark::State& state) {
    // The UTF-8 input is the GBK sample converted, so both directions measure the same text,
    // though the UTF-8 byte count differs.
    std::string utf8 =
        qz::text::gbkToUtf8(sampleGbk(static_cast<std::size_t>(state.range(0)))).text;
    for (auto _ : state) benchmark::DoNotOptimize(qz::text::utf8ToGbk(utf8));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                            static_cast<int64_t>(utf8.size()));
}
BENCHMARK(BM_Utf8ToGbk)->Arg(32)->Arg(4096)->Arg(1 << 20);

void BM_FindNoCase(benchmark::State& state) {
    // The only match is at the very end and differs in case, so each search scans the whole
    // megabyte first.
    std::string hay = sampleGbk(1 << 20) + "Needle";
    for (auto _ : state) benchmark::DoNotOptimize(qz::text::findNoCase(hay, "needle"));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                            static_cast<int64_t>(hay.size()));
}
BENCHMARK(BM_FindNoCase);

}  // namespace
