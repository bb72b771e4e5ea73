// What several benchmarks share: memory figures, a scratch folder, timing,
// and running the tools they are measured against.
#pragma once

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <string>
#include <vector>

extern char** environ;

namespace qz::bench {

// A field of /proc/self/status in KiB ("VmRSS:", "VmHWM:").
inline long statusKb(const std::string& field) {
    std::ifstream in("/proc/self/status");
    std::string line;
    while (std::getline(in, line))
        if (line.rfind(field, 0) == 0) return std::stol(line.substr(field.size()));
    return 0;
}
// Resident memory of this process, and the most it has had, in KiB.
inline long rssKb() {
    return statusKb("VmRSS:");
}
inline long peakRssKb() {
    return statusKb("VmHWM:");
}

// This run's scratch folder, removed by `runBenchmarks`.
inline const std::filesystem::path& scratch() {
    static const std::filesystem::path dir = [] {
        auto d = std::filesystem::temp_directory_path() / ("qzbench-" + std::to_string(getpid()));
        std::filesystem::create_directories(d);
        return d;
    }();
    return dir;
}

// CPU seconds of this process (every thread) and of its waited-for
// children (the tools it is measured against).
struct Cpu {
    double self = 0, children = 0;
};
inline Cpu cpuNow() {
    auto seconds = [](const rusage& u) {
        return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
               static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
    };
    rusage self{}, children{};
    getrusage(RUSAGE_SELF, &self);
    getrusage(RUSAGE_CHILDREN, &children);
    return {seconds(self), seconds(children)};
}

// CPU time of this process so far, every thread's, in seconds.
inline double cpuSeconds() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

inline double secondsOf(const std::function<void()>& work) {
    const auto start = std::chrono::steady_clock::now();
    work();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Writes a fixture file, making its folders.
inline void writeFile(const std::filesystem::path& p, const std::string& bytes) {
    std::filesystem::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary)
        .write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// Runs a tool (found on PATH) to its end.
// Text that compresses as prose does: `words` drawn at random, separated
// by blanks, with a line break instead about every `lineEvery` words
// (0: never).
inline std::string prose(std::mt19937& rng, std::size_t bytes,
                         const std::vector<std::string>& words, unsigned lineEvery = 0) {
    std::string s;
    while (s.size() < bytes) {
        s += words[rng() % words.size()];
        s += (lineEvery && rng() % lineEvery == 0) ? "\n" : " ";
    }
    return s;
}

inline void runTool(const std::vector<std::string>& args) {
    std::vector<char*> argv;
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    pid_t pid = 0;
    if (posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) return;
    int status = 0;
    waitpid(pid, &status, 0);
}

// cp of a file, then flushed: cp does not flush, what it is measured
// against (saves, backups, builds) does.
inline void copyAndSync(const std::filesystem::path& from, const std::filesystem::path& to) {
    runTool({"cp", from.string(), to.string()});
    const int fd = ::open(to.c_str(), O_RDONLY);
    if (fd < 0) return;
    ::fsync(fd);
    ::close(fd);
}

// The main of a benchmark program with fixtures in the scratch folder.
inline int runBenchmarks(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::error_code ec;
    std::filesystem::remove_all(scratch(), ec);
    return 0;
}

}  // namespace qz::bench
