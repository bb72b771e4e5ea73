/*
 * Writes and prunes the list of work folders in use. Each line joins folder, pid, open mode and
 * date with ",,,,"; pruning drops lines whose pid the alive check reports gone and saves only when
 * something was dropped.
 */
#include "settings/work_folder_list.h"

#include <signal.h>

#include <cerrno>
#include <charconv>

#include "text/line_list.h"

namespace qz::settings {

namespace {
constexpr std::string_view kSeparator = ",,,,";

// The pid field of a line, if it has one.
std::optional<long> pidOf(std::string_view line) {
    const auto first = line.find(kSeparator);
    if (first == std::string_view::npos) return std::nullopt;
    line.remove_prefix(first + kSeparator.size());
    // Example: "/w,,,,123,,,,1,,,,d" gives 123; a missing separator, a non-numeric or non-positive
    // pid, or trailing characters give none.
    line = line.substr(0, line.find(kSeparator));
    long pid = 0;
    auto [end, ec] = std::from_chars(line.data(), line.data() + line.size(), pid);
    if (ec != std::errc() || end != line.data() + line.size() || pid <= 0) return std::nullopt;
    return pid;
}
}  // namespace

std::string workFolderLine(const std::string& folder, long pid, int openMode,
                           const std::string& date) {
    std::string s = folder;
    s += kSeparator;
    s += std::to_string(pid);
    s += kSeparator;
    s += std::to_string(openMode);
    s += kSeparator;
    s += date;
    return s;
}

std::size_t pruneWorkFolderList(const std::filesystem::path& file,
                                const std::function<bool(long pid)>& alive) {
    auto list = text::LineList::load(file);
    if (!list) return 0;
    std::vector<std::string> kept;
    for (const auto& line : list->lines()) {
        const auto pid = pidOf(line);
        // Lines without a readable pid are always kept.
        if (!pid || alive(*pid)) kept.push_back(line);
    }
    const std::size_t dropped = list->size() - kept.size();
    if (dropped > 0) (void)text::LineList(std::move(kept)).save(file);
    return dropped;
}

bool processAlive(long pid) {
    // Signal 0 only probes the process; EPERM means it exists but cannot be signalled by this
    // user.
    return pid > 0 && (::kill(static_cast<pid_t>(pid), 0) == 0 || errno == EPERM);
}

}  // namespace qz::settings
