// Starting a program the user chose to run (a Directory's run program):
// the file itself with an empty argument list, in its own folder, detached
// from this process. No shell sees the path.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace qz::platform {

bool startProgram(const std::filesystem::path& program);
// The same with `arguments` handed over as they are, one by one.
bool startProgram(const std::filesystem::path& program, const std::vector<std::string>& arguments);

// Opens a file with the program the desktop names for its type (xdg-mime,
// xdg-open); false when the desktop names none or it could not start.
bool openWithDesktop(const std::filesystem::path& file);

// Opens a web address in the desktop's browser.
bool openAddress(const std::string& address);

// Opens an address meant for another program ("mailto:…") with the
// desktop's handler for its scheme; web and file addresses are refused.
bool openOtherAddress(const std::string& address);

}  // namespace qz::platform
