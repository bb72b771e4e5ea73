/*
 * Copies the older version's settings files and folders from the old location into the settings
 * folder, one of them under a new name. An entry is copied only when its source exists and is no
 * link and the target is still absent, so nothing is ever overwritten; the count of successful
 * copies is returned.
 */
#include "settings/old_settings.h"

#include <system_error>
#include <utility>

namespace qz::settings {

int copyOldSettings(const std::filesystem::path& from, const std::filesystem::path& to) {
    namespace fs = std::filesystem;
    // (old name, new name)
    static const std::pair<const char*, const char*> kEntries[] = {
        {"opfileOneA", "opfileOneAfile"},       {"qzwsini1.ini", "qzwsini1.ini"},
        {"exesofticon.ico", "exesofticon.ico"}, {"qzdinipz", "qzdinipz"},
        {"qzdinid.files", "qzdinid.files"},     {"inifile", "inifile"},
        {"htmlmodel.htm", "htmlmodel.htm"},     {"htmlmodel.files", "htmlmodel.files"},
    };
    int copied = 0;
    std::error_code ec;
    fs::create_directories(to, ec);
    for (const auto& [oldName, newName] : kEntries) {
        const fs::path src = from / oldName;
        const fs::path dst = to / newName;
        // A target that is already present is left alone, so changes made to it since the first
        // copy survive every later start.
        if (!fs::exists(src, ec) || fs::exists(dst, ec)) continue;
        // Links are not followed: only what the old version itself wrote.
        if (fs::is_symlink(src, ec)) continue;
        fs::copy(src, dst, fs::copy_options::recursive | fs::copy_options::skip_symlinks, ec);
        if (!ec) ++copied;
    }
    return copied;
}

}  // namespace qz::settings
