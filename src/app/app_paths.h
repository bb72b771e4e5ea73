// Where the program keeps its files: the folders the CLI uses too, and the
// program's own folder.
#pragma once

#include <filesystem>

#include "settings/app_folders.h"

namespace qz::app {

struct AppPaths : settings::AppFolders {
    std::filesystem::path programFolder;

    static AppPaths standard();
};

}  // namespace qz::app
