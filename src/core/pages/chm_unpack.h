// A CHM file's pages, unpacked into a folder so that the web view shows
// them: every ordinary file of the archive (its own bookkeeping files left
// out), each name kept inside the folder, the sizes checked against a
// budget first. The archive is read by libchm.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "common/result.h"

namespace qz::pages {

struct UnpackedChm {
    std::filesystem::path startPage;  // the page to show first
    std::uint64_t files = 0;
    std::vector<std::string> refused;  // names that would leave the folder
};

// The default topic named in an archive's "#SYSTEM" file (entry code 2),
// without a leading '/'; empty when it names none.
std::string chmDefaultTopic(std::string_view system);

Result<UnpackedChm> unpackChm(const std::filesystem::path& chm, const std::filesystem::path& folder,
                              std::uint64_t budget);

}  // namespace qz::pages
