// The work-folder list ("opfilejlA"): one line per session folder in use,
// "folder,,,,pid,,,,open mode,,,,date". Lines of processes that ended
// (killed, crashed) are dropped before a new session adds its own, so the
// list does not grow with every start.
#pragma once

#include <filesystem>
#include <functional>
#include <string>

namespace qz::settings {

std::string workFolderLine(const std::string& folder, long pid, int openMode,
                           const std::string& date);

// Keeps the lines whose process `alive` says still runs (lines that name
// no process are kept); returns how many were dropped.
std::size_t pruneWorkFolderList(const std::filesystem::path& file,
                                const std::function<bool(long pid)>& alive);

// Whether a process of this user runs under `pid`.
bool processAlive(long pid);

}  // namespace qz::settings
