/*
 * Names a session's files and makes fresh folders for sessions and for browse-mode Books. A
 * session's name comes from the clock and its folder from createFreshFolder, which appends a
 * number when the name is taken. Each of the five files is named by its kind's prefix, then the
 * name, then ".tmp", and create ends with reset so the files exist empty. Browse folders are three
 * levels of random numbers, and the last level is made fresh.
 */
#include "book/session_files.h"

#include <array>
#include <ctime>
#include <fstream>
#include <random>
#include <system_error>

#include "book/work_folder.h"

namespace qz::store {
namespace {

namespace fs = std::filesystem;

// Indexed by SessionFileKind's value, so this order must follow the enum's; reset walks every
// entry.
constexpr std::array<const char*, 5> kPrefixes = {"", "lk", "mu", "fj", "sx"};

}  // namespace

std::string sessionNameAt(std::chrono::system_clock::time_point when) {
    using namespace std::chrono;
    std::time_t t = system_clock::to_time_t(when);
    std::tm tm{};
    localtime_r(&t, &tm);
    // Example: at 14:05:09.042 on the 3rd, the parts are "3", "9", "14", "5" and "42", so the name
    // is "3914542".
    auto ms = duration_cast<milliseconds>(when.time_since_epoch()).count() % 1000;
    return std::to_string(tm.tm_mday) + std::to_string(tm.tm_sec) + std::to_string(tm.tm_hour) +
           std::to_string(tm.tm_min) + std::to_string(ms);
}

Result<SessionFiles> SessionFiles::create(const fs::path& workRoot,
                                          std::chrono::system_clock::time_point now) {
    // The folder is made with one mkdir: two processes started in the same
    // millisecond get two folders, never one shared.
    auto folder = createFreshFolder(workRoot, sessionNameAt(now));
    if (!folder) return folder.error();
    SessionFiles s(*folder, folder->filename().string());
    // On failure the new folder is removed again, so no half-made session is left behind.
    if (auto r = s.reset(); !r) {
        std::error_code ec;
        fs::remove_all(*folder, ec);
        return r.error();
    }
    return s;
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
            return makeError(ErrorCode::Io,
                             "cannot create " + file(static_cast<SessionFileKind>(k)).string());
    }
    return Ok{};
}

Result<fs::path> makeBrowseWorkFolder(const fs::path& tempRoot) {
    thread_local std::mt19937 rng{std::random_device{}()};
    auto pick = [](unsigned lo, unsigned hi) {
        return std::to_string(std::uniform_int_distribution<unsigned>(lo, hi)(rng));
    };
    // create_directory returns false without an error when the name is taken; only then is another
    // random triple tried, up to 100 times.
    for (int attempt = 0; attempt < 100; ++attempt) {
        fs::path parent = tempRoot / pick(11234, 21233) / pick(3421, 12420);
        std::error_code ec;
        fs::create_directories(parent, ec);
        if (ec) return makeError(ErrorCode::Io, "cannot create " + parent.string());
        // The last level is made with one mkdir: it is this Book's alone,
        // even when the random numbers meet another's.
        fs::path p = parent / pick(7865, 16864);
        if (fs::create_directory(p, ec)) {
            fs::permissions(p, fs::perms::owner_all, fs::perm_options::replace, ec);
            return p;
        }
        if (ec) return makeError(ErrorCode::Io, "cannot create " + p.string());
    }
    return makeError(ErrorCode::Io, "no free work folder below " + tempRoot.string());
}

}  // namespace qz::store
