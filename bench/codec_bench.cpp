// The Content record codec against raw zlib on the same 64 MiB of mixed
// source (text and already-compressed media, 2 MiB pieces as the codec
// stores them). The scramble and trailer must cost nothing measurable: the
// closing lines print codec speed / zlib speed for both directions.
#include <benchmark/benchmark.h>
#include <zlib.h>

#include <cstdio>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "format/content_record.h"
#include "format/content_record_format.h"

namespace {

using Bytes = std::vector<std::uint8_t>;
using qz::store::Compression;

// Each piece is exactly one codec chunk of source, so one encodeRecord call stands for one stored
// chunk; 32 of them make up the 64 MiB.
constexpr std::size_t kPiece = qz::store::record::kChunkSourceBytes;
constexpr std::size_t kPieces = 32;  // 64 MiB

// Both encoded forms are built once, next to the source, so the decode benchmarks time only
// decoding and always read the same bytes.
struct Piece {
    Bytes source;
    Compression level;
    Bytes record;  // codec form
    Bytes stream;  // raw zlib form
};

// The static local is built on the first call only. The fixed seed gives the same data on every
// run. Even indices get text and odd ones random bytes, so the set is half text and half media.
const std::vector<Piece>& pieces() {
    static const std::vector<Piece> all = [] {
        std::vector<Piece> out;
        std::mt19937 rng(7);
        // rng() % 8 picks among these eight tokens, so the count here and the modulus must change
        // together.
        const std::string words[] = {
            "qzdoc ", "\xD6\xD0\xCE\xC4 ", "Directory ", "Page ",
            "<p>",    "</p>\r\n",          "2026 ",      "\xC4\xBF\xC2\xBC "};
        for (std::size_t i = 0; i < kPieces; ++i) {
            Piece p;
            p.source.reserve(kPiece);
            if (i % 2 == 0) {  // text
                // Whole tokens are appended until the piece reaches kPiece, and the resize then
                // cuts the last one, so every text piece is exactly kPiece bytes long.
                while (p.source.size() < kPiece) {
                    const std::string& w = words[rng() % 8];
                    p.source.insert(p.source.end(), w.begin(), w.end());
                }
                p.source.resize(kPiece);
                p.level = Compression::Default;
            } else {  // media: does not compress, stored as it is
                p.source.resize(kPiece);
                for (auto& b : p.source) b = static_cast<std::uint8_t>(rng());
                p.level = Compression::Stored;
            }
            p.record = qz::store::encodeRecord(p.source, p.level);
            // compressBound gives zlib's worst-case output size. compress2 takes len as the buffer
            // size and returns the real length, which the resize then keeps.
            uLongf len = compressBound(kPiece);
            p.stream.resize(len);
            compress2(p.stream.data(), &len, p.source.data(), kPiece,
                      p.level == Compression::Stored ? 0 : 6);
            p.stream.resize(len);
            out.push_back(std::move(p));
        }
        return out;
    }();
    return all;
}

// Bytes processed are counted as source bytes, iterations × 32 × kPiece, for both encoding and
// decoding. This keeps the bytes_per_second of all four benchmarks on one scale for the ratios.
void setBytes(benchmark::State& state) {
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kPiece * kPieces);
}

void BM_CodecEncode(benchmark::State& state) {
    for (auto _ : state)
        for (const auto& p : pieces())
            benchmark::DoNotOptimize(qz::store::encodeRecord(p.source, p.level));
    setBytes(state);
}

void BM_ZlibEncode(benchmark::State& state) {
    for (auto _ : state) {
        for (const auto& p : pieces()) {
            uLongf len = compressBound(kPiece);
            // The output buffer is allocated inside the loop, as the codec returns a new vector
            // per record, so both sides pay for an allocation.
            Bytes out(len);
            compress2(out.data(), &len, p.source.data(), kPiece,
                      p.level == Compression::Stored ? 0 : 6);
            out.resize(len);
            benchmark::DoNotOptimize(out);
        }
    }
    setBytes(state);
}

void BM_CodecDecode(benchmark::State& state) {
    for (auto _ : state)
        for (const auto& p : pieces()) benchmark::DoNotOptimize(qz::store::decodeRecord(p.record));
    setBytes(state);
}

void BM_ZlibDecode(benchmark::State& state) {
    for (auto _ : state) {
        for (const auto& p : pieces()) {
            // The source length is always kPiece, so a kPiece buffer holds every decompressed
            // piece. len goes in as the capacity and comes out as the length.
            Bytes out(kPiece);
            uLongf len = kPiece;
            uncompress(out.data(), &len, p.stream.data(), p.stream.size());
            benchmark::DoNotOptimize(out);
        }
    }
    setBytes(state);
}

// MinTime(2.0) also adds "/min_time:2.000" to each run's name, and Finalize looks speeds up by
// those full names.
BENCHMARK(BM_CodecEncode)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_ZlibEncode)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_CodecDecode)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_ZlibDecode)->Unit(benchmark::kMillisecond)->MinTime(2.0);

// Prints the codec/zlib ratios after the usual table.
class RatioReporter : public benchmark::ConsoleReporter {
  public:
    // After the normal table is printed, each run's bytes_per_second is kept under its name. A
    // later run with the same name overwrites it.
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const auto& r : runs) {
            auto it = r.counters.find("bytes_per_second");
            if (it != r.counters.end()) speed_[r.benchmark_name()] = it->second.value;
        }
    }
    // The ratio is 0.0 when either name is missing or the zlib speed is 0. Above 1 means the codec
    // is faster. The operator[] look-ups insert 0 for a missing name, so its MB/s prints as 0.0.
    void Finalize() override {
        ConsoleReporter::Finalize();
        auto ratio = [&](const char* a, const char* b) {
            return speed_.count(a) && speed_.count(b) && speed_[b] > 0 ? speed_[a] / speed_[b]
                                                                       : 0.0;
        };
        std::printf("store ratio (codec/zlib): %.3f  [%.1f MB/s vs %.1f MB/s]\n",
                    ratio("BM_CodecEncode/min_time:2.000", "BM_ZlibEncode/min_time:2.000"),
                    speed_["BM_CodecEncode/min_time:2.000"] / 1e6,
                    speed_["BM_ZlibEncode/min_time:2.000"] / 1e6);
        std::printf("read ratio (codec/zlib):  %.3f  [%.1f MB/s vs %.1f MB/s]\n",
                    ratio("BM_CodecDecode/min_time:2.000", "BM_ZlibDecode/min_time:2.000"),
                    speed_["BM_CodecDecode/min_time:2.000"] / 1e6,
                    speed_["BM_ZlibDecode/min_time:2.000"] / 1e6);
    }

  private:
    // Bytes per second for each benchmark run, keyed by the run's full name.
    std::map<std::string, double> speed_;
};

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    // Building the pieces here keeps the one-time fixture cost out of the first benchmark's
    // measured time.
    pieces();  // build the source and its records before anything is timed
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
