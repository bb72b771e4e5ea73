// Settings files of older versions lay in the work root; at start-up each
// one that the settings folder lacks is copied there. Nothing is deleted.
#pragma once

#include <filesystem>

namespace qz::settings {

// Returns how many files or folders were copied.
int copyOldSettings(const std::filesystem::path& oldLocation,
                    const std::filesystem::path& settingsFolder);

}  // namespace qz::settings
