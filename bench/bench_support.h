// What several benchmarks measure besides time.
#pragma once

#include <fstream>
#include <string>

namespace qz::bench {

// Resident memory of this process, in KiB.
inline long rssKb() {
    std::ifstream in("/proc/self/status");
    std::string line;
    while (std::getline(in, line))
        if (line.rfind("VmRSS:", 0) == 0) return std::stol(line.substr(6));
    return 0;
}

// The most resident memory this process has had, in KiB.
inline long peakRssKb() {
    std::ifstream in("/proc/self/status");
    std::string line;
    while (std::getline(in, line))
        if (line.rfind("VmHWM:", 0) == 0) return std::stol(line.substr(6));
    return 0;
}

}  // namespace qz::bench
