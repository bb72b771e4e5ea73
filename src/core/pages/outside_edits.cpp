#include "pages/outside_edits.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <fstream>

namespace qz::pages {

namespace fs = std::filesystem;

FileStamp stampFile(const fs::path& file) {
    FileStamp s;
    std::error_code ec;
    const auto time = fs::last_write_time(file, ec);
    if (ec) return s;
    s.mtimeNs =
        std::chrono::duration_cast<std::chrono::nanoseconds>(time.time_since_epoch()).count();
    std::ifstream in(file, std::ios::binary);
    if (!in) return s;
    // FNV-1a over the bytes, read in pieces (Office files can be large).
    std::uint64_t h = 1469598103934665603ull;
    std::array<char, 1 << 16> buffer;
    while (in) {
        in.read(buffer.data(), buffer.size());
        const auto n = static_cast<std::size_t>(in.gcount());
        for (std::size_t i = 0; i < n; ++i) {
            h ^= static_cast<unsigned char>(buffer[i]);
            h *= 1099511628211ull;
        }
        s.size += n;
    }
    s.hash = h;
    s.exists = true;
    return s;
}

void OutsideEdits::track(const std::string& directoryId, const fs::path& file) {
    forget(file);
    entries_.push_back({directoryId, file, stampFile(file)});
}

void OutsideEdits::forget(const fs::path& file) {
    std::erase_if(entries_, [&](const Entry& e) { return e.file == file; });
}

std::vector<OutsideEdits::Entry> OutsideEdits::takeChanged() {
    std::vector<Entry> changed;
    for (auto& e : entries_) {
        // Hashed every time: a program may keep the time, and files handed
        // out are Pages, read in a blink.
        FileStamp now = stampFile(e.file);
        if (!now.exists) continue;  // deleted outside: nothing to take back
        const bool differs = now.hash != e.stamp.hash || now.size != e.stamp.size;
        e.stamp = now;
        if (differs) changed.push_back(e);
    }
    return changed;
}

}  // namespace qz::pages
