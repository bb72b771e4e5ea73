// Where the program keeps its files on Linux, for the GUI and the CLI alike:
// the settings folder "QZebookset" in the user's configuration folder, the
// work root "qztmp1" in the cache folder (kept across reboots: recovery
// needs it) and the error log "qzerror.txt" in the data folder (the
// program's own folder is not writable once installed).
#pragma once

#include <filesystem>

namespace qz::settings {

struct AppFolders {
    std::filesystem::path settingsFolder;  // .../QZebookset
    std::filesystem::path workRoot;        // .../qztmp1, mode 0700
    std::filesystem::path errorLog;        // .../qzerror.txt
    // Office Pages converted to PDF, kept across sessions (private).
    std::filesystem::path officeCache;  // .../qzdoc-office

    // From the XDG folders ($XDG_CONFIG_HOME, $XDG_CACHE_HOME,
    // $XDG_DATA_HOME, each defaulting below $HOME); QZDOC_HOME, when set,
    // puts all three below it (tests and portable use).
    static AppFolders standard();
    // Creates the folders; the work root is private to the user.
    void ensure() const;
};

}  // namespace qz::settings
