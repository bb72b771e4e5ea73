// Where the file a link or a linked Directory names lies (the lookup of
// `getexistsfile`): web addresses stay as they are; a path written on
// Windows ("\" between names, "%20" for blanks, any letter case) is tried
// in a fixed order of places, the first existing file winning.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qz::pages {

struct LinkPlaces {
    std::filesystem::path bookFolder;     // the open Book's folder
    std::filesystem::path programFolder;  // the program's own folder
    std::filesystem::path importFolder;   // the folder files were last imported from
    std::filesystem::path workRoot;       // the work folders' root
};

// True for "http://www.…" and anything with "://".
bool isWebAddress(std::string_view target);

// The existing file `target` (UTF-8) names, looked for in this order: as
// written; Book folder + path; program folder + file name; program folder +
// `subFolder` + file name; import folder + file name; program folder +
// path; program folder + `subFolder` + path; Book folder + file name; Book
// folder + `subFolder` + file name; Book folder + "data" + path; a path
// below the work root moved to the program folder. nullopt when none
// exists. Kept name.
std::optional<std::filesystem::path> getexistsfile(std::string_view target,
                                                   std::string_view subFolder,
                                                   const LinkPlaces& places);

// The existing folder a link's "…/folder" names: an absolute path as
// written, else a path below the Book folder or the program folder (never
// above them). nullopt when there is none.
std::optional<std::filesystem::path> linkedFolder(std::string_view target,
                                                  const LinkPlaces& places);

// The parameters a file link gives the program it starts (after "!!"), as
// an argument list: split at blanks, double quotes keeping blanks inside
// one. No shell ever reads them.
std::vector<std::string> linkParameters(std::string_view text);

}  // namespace qz::pages
