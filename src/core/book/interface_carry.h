// The author's interface files (the "qzdinid" line file and the icons,
// pictures, link buttons and header links of its side folder) carried in
// the side-folder image of a Book published for reading, which then shows
// them instead of the reader's own (core-internal).
#pragma once

#include <filesystem>

namespace qz::store {

// Whether `settingsFolder` holds interface files worth carrying.
bool hasInterfaceFiles(const std::filesystem::path& settingsFolder);
// Replaces the interface files in `imageFolder` (an unpacked side-folder
// image) by those of `settingsFolder`; the Book's other files stay.
void carryInterfaceFiles(const std::filesystem::path& settingsFolder,
                         const std::filesystem::path& imageFolder);

}  // namespace qz::store
