// Starting a program the user chose to run (a Directory's run program):
// the file itself with an empty argument list, in its own folder, detached
// from this process. No shell sees the path.
#pragma once

#include <filesystem>

namespace qz::platform {

bool startProgram(const std::filesystem::path& program);

}  // namespace qz::platform
