// The Book settings file ("inipzs", an ini file: the about box's texts, the
// picture names, where the e-book information is) and its folder
// ("inipzs.files": the about box's other information and pictures, the
// e-book information). They travel packed in the Book's Book settings
// section; while the Book is open they live in its session folder, where
// the settings window and the about box use them, and a save packs them
// again.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/result.h"

namespace qz::store {

inline constexpr const char* kBookSettingsFileName = "inipzs";

// The settings file and its folder in a session folder.
std::filesystem::path bookSettingsFile(const std::filesystem::path& sessionFolder);
std::filesystem::path bookSettingsFolder(const std::filesystem::path& sessionFolder);
// The about box's folder inside it ("about").
std::filesystem::path aboutFolder(const std::filesystem::path& sessionFolder);

// Whether the session holds the settings files (taken out of the Book, or
// written since): a save then packs them, else it keeps the Book's section.
bool holdsBookSettings(const std::filesystem::path& sessionFolder);

// The Book settings section a save writes from the session's files (the
// packed folder, its leading zero included); nothing when the session does
// not hold them.
Result<std::optional<std::vector<std::uint8_t>>> packBookSettings(
    const std::filesystem::path& sessionFolder);

// An about picture the settings file names (key "aboutpic1" banner,
// "aboutpic2" logo, section "wspic"): the file of that plain name in the
// about folder, whatever folder the stored path had when it was written
// (another session's, another computer's); nothing when there is none.
std::optional<std::filesystem::path> aboutPicture(const std::filesystem::path& sessionFolder,
                                                  std::string_view key);

// "浏览" of an about picture: the previous one goes, `source` is copied
// into the about folder under the picture's fixed name ("btpic" banner,
// "aboutpic2" logo) with its lower-case extension, and the settings file
// names it. Pictures only (".jpg", ".jpeg", ".gif", ".bmp"; the logo also
// ".ico"): anything else is Refused.
Status setAboutPicture(const std::filesystem::path& sessionFolder, std::string_view key,
                       const std::filesystem::path& source);
// "删除": the picture goes and the settings file names none.
void clearAboutPicture(const std::filesystem::path& sessionFolder, std::string_view key);

}  // namespace qz::store
