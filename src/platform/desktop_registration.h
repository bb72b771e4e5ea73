// Making the installed program the desktop's handler of Book files, on the
// user's request only, through xdg-utils (argument lists, no shell): its
// desktop entry for the user with the program's own path, the Book type
// when the desktop cannot see the installed one, then the default. Success
// is said only once the desktop answers with this program's entry.
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/result.h"

namespace qz::platform {

inline constexpr const char* kBookMimeType = "application/x-qzd";
inline constexpr const char* kDesktopEntryName = "qzdoc.desktop";

// `argument` as one argument of a desktop entry's Exec key: quoted when it
// holds a reserved character, with '"', '`', '$' and '\' escaped inside
// the quotes, "%" doubled, and then escaped as the key's string value.
std::string desktopExecArgument(std::string_view argument);

// Where an installed program's desktop files lie: PREFIX/bin/PROGRAM with
// PREFIX/share/applications/qzdoc.desktop and
// PREFIX/share/mime/packages/qzdoc.xml. nullopt for a program run from
// its build folder, which must not become the desktop's handler.
struct InstalledFiles {
    std::filesystem::path share;  // PREFIX/share
    std::filesystem::path desktopEntry;
    std::filesystem::path mimePackage;
};
std::optional<InstalledFiles> installedFiles(const std::filesystem::path& program);

struct CommandResult {
    int exitCode = -1;  // -1: did not start or did not end in time
    std::string output;
};
// Runs `program` with `arguments` as they are, with a time limit.
using CommandRunner =
    std::function<CommandResult(const std::string& program, const std::vector<std::string>& args)>;
CommandResult runCommand(const std::string& program, const std::vector<std::string>& arguments);

// Registers `program` (the running executable) as the handler of Book
// files. Refused (ErrorCode::Refused, with the reason for the user) for a
// Reader build or a program that is not installed; fails
// (ErrorCode::Io) when a step fails or the desktop does not answer with
// this entry afterwards.
Status registerAsDefault(const std::filesystem::path& program,
                         const CommandRunner& run = runCommand,
                         const std::filesystem::path& scratch = {});

}  // namespace qz::platform
