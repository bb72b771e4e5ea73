// Where the program keeps its files on Linux: the settings folder
// "QZebookset" in the user's configuration folder, the work root "qztmp1"
// in the cache folder (kept across reboots: recovery needs it) and the
// error log "qzerror.txt" in the data folder (the program's own folder is
// not writable once installed).
#pragma once

#include <filesystem>

namespace qz::app {

struct AppPaths {
    std::filesystem::path settingsFolder;  // .../QZebookset
    std::filesystem::path workRoot;        // .../qztmp1, mode 0700
    std::filesystem::path errorLog;        // .../qzerror.txt
    std::filesystem::path programFolder;

    // From the XDG folders; QZDOC_HOME, when set, puts all three below it
    // (tests and portable use).
    static AppPaths standard();
    // Creates the folders.
    void ensure() const;
};

}  // namespace qz::app
