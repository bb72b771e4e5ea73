/*
 * Works out where the settings, work, error-log and office-cache files go, from environment
 * variables, and creates those folders. standard() only builds paths; ensure() creates them and
 * ignores every failure, so a folder that cannot be made only shows up when it is written.
 */
#include "settings/app_folders.h"

#include <cstdlib>
#include <system_error>

namespace qz::settings {

namespace fs = std::filesystem;

namespace {

fs::path home() {
    // With HOME unset or empty the temp folder is used; if that fails too, ec leaves an empty path
    // and the folders become relative.
    if (const char* h = std::getenv("HOME"); h && *h) return h;
    std::error_code ec;
    return fs::temp_directory_path(ec);
}

// An XDG base folder: the variable when it holds an absolute path, else the
// default below the home folder.
fs::path xdg(const char* variable, const char* fallback) {
    // A relative value such as "cfg" is ignored and the default below home is used.
    if (const char* v = std::getenv(variable); v && *v == '/') return v;
    return home() / fallback;
}

}  // namespace

AppFolders AppFolders::standard() {
    AppFolders f;
    if (const char* h = std::getenv("QZDOC_HOME"); h && *h) {
        const fs::path root = h;
        f.settingsFolder = root / "config" / "QZebookset";
        f.workRoot = root / "cache" / "qztmp1";
        f.errorLog = root / "data" / "qzerror.txt";
        f.officeCache = root / "cache" / "qzdoc-office";
    } else {
        f.settingsFolder = xdg("XDG_CONFIG_HOME", ".config") / "QZebookset";
        f.workRoot = xdg("XDG_CACHE_HOME", ".cache") / "qztmp1";
        f.errorLog = xdg("XDG_DATA_HOME", ".local/share") / "qzdoc" / "qzerror.txt";
        f.officeCache = xdg("XDG_CACHE_HOME", ".cache") / "qzdoc-office";
    }
    return f;
}

void AppFolders::ensure() const {
    std::error_code ec;
    fs::create_directories(settingsFolder, ec);
    fs::create_directories(workRoot, ec);
    // Replace sets mode 0700 even on a work root that already existed with wider rights.
    fs::permissions(workRoot, fs::perms::owner_all, fs::perm_options::replace, ec);
    fs::create_directories(errorLog.parent_path(), ec);
}

}  // namespace qz::settings
