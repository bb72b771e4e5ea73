/*
 * Names and lays out the files of one editing session, and makes a private work folder for
 * browsing. SessionFiles::create derives a name from the clock and looks for a folder under the
 * work root whose Pages file does not exist yet. It creates that folder and has reset truncate one
 * file per prefix. file() and indexBackup() then build each path from the folder, a prefix and the
 * name. makeBrowseWorkFolder is separate from the session and builds three random folder levels.
 */
#include "store/session_files.h"

#include <array>
#include <ctime>
#include <fstream>
#include <random>
#include <system_error>

namespace qz::store {
namespace {

namespace fs = std::filesystem;

// Indexed by SessionFileKind, so a kind's value must be below 5; reset creates one file per entry.
constexpr std::array<const char*, 5> kPrefixes = {"", "lk", "mu", "fj", "sx"};

}  // namespace

std::string sessionNameAt(std::chrono::system_clock::time_point when) {
    using namespace std::chrono;
    std::time_t t = system_clock::to_time_t(when);
    std::tm tm{};
    localtime_r(&t, &tm);
    auto ms = duration_cast<milliseconds>(when.time_since_epoch()).count() % 1000;
    // Fields are joined unpadded in the order day, second, hour, minute, milliseconds: day 5, 7 s,
    // 14 h, 3 min, 42 ms give "5714342".
    return std::to_string(tm.tm_mday) + std::to_string(tm.tm_sec) + std::to_string(tm.tm_hour) +
           std::to_string(tm.tm_min) + std::to_string(ms);
}

Result<SessionFiles> SessionFiles::create(const fs::path& workRoot,
                                          std::chrono::system_clock::time_point now) {
    const std::string base = sessionNameAt(now);
    std::error_code ec;
    for (int n = 1; n < 10000; ++n) {
        // Attempts 2 to 9999 append the counter, so base "5714342" becomes "57143422", then
        // "57143423" and so on.
        std::string name = n == 1 ? base : base + std::to_string(n);
        SessionFiles s(workRoot / name, name);
        // Only an existing Pages file marks a name as taken; the other kinds are not checked.
        if (fs::exists(s.file(SessionFileKind::Pages), ec)) continue;
        fs::create_directories(s.folder_, ec);
        if (ec) return makeError("io", "cannot create the session folder " + s.folder_.string());
        if (auto r = s.reset(); !r) return r.error();
        return s;
    }
    return makeError("io", "no free session name below " + workRoot.string());
}

fs::path SessionFiles::file(SessionFileKind kind) const {
    return folder_ / (std::string(kPrefixes[static_cast<std::size_t>(kind)]) + name_ + ".tmp");
}

fs::path SessionFiles::indexBackup() const {
    return folder_ / ("bf" + name_ + ".tmp");
}

Status SessionFiles::reset() const {
    for (std::size_t k = 0; k < kPrefixes.size(); ++k) {
        std::ofstream f(file(static_cast<SessionFileKind>(k)), std::ios::binary | std::ios::trunc);
        if (!f)
            return makeError("io",
                             "cannot create " + file(static_cast<SessionFileKind>(k)).string());
    }
    return Ok{};
}

Result<fs::path> makeBrowseWorkFolder(const fs::path& tempRoot) {
    thread_local std::mt19937 rng{std::random_device{}()};
    auto pick = [](unsigned lo, unsigned hi) {
        return std::to_string(std::uniform_int_distribution<unsigned>(lo, hi)(rng));
    };
    // Each level is drawn from a range of 10000 values; create_directories also succeeds when the
    // path already exists.
    fs::path p = tempRoot / pick(11234, 21233) / pick(3421, 12420) / pick(7865, 16864);
    std::error_code ec;
    fs::create_directories(p, ec);
    if (ec) return makeError("io", "cannot create " + p.string());
    // Access is narrowed to the owner alone (0700), on the deepest level only.
    fs::permissions(p, fs::perms::owner_all, fs::perm_options::replace, ec);
    return p;
}

}  // namespace qz::store
