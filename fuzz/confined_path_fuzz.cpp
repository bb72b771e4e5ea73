// Names from Books, packed folders and ini files: whatever a name says, the
// path it is allowed to denote lies below the folder, links resolved.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "common/confined_path.h"
#include "format/packed_folder.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    namespace fs = std::filesystem;
    // The folder, with links leading in, out and nowhere yet; removed at exit.
    struct Folder {
        fs::path root = fs::temp_directory_path() / ("qzfuzz-confined-" + std::to_string(getpid()));
        Folder() {
            std::error_code ec;
            fs::remove_all(root, ec);
            fs::create_directories(root / "target" / "sub", ec);
            fs::create_directories(root / "outside", ec);
            fs::create_directory_symlink("sub", root / "target" / "in", ec);
            fs::create_directory_symlink("../outside", root / "target" / "out", ec);
            fs::create_symlink("../outside/new", root / "target" / "dangling", ec);
            fs::create_symlink("loop", root / "target" / "loop", ec);
        }
        ~Folder() {
            std::error_code ec;
            fs::remove_all(root, ec);
        }
    };
    static const Folder folder;
    const fs::path target = folder.root / "target";
    if (size == 0) return 0;
    // The first byte chooses the encoding: GBK (a stored name) or UTF-8.
    const std::string_view name(reinterpret_cast<const char*>(data) + 1, size - 1);
    const auto got =
        (data[0] & 1) ? qz::store::confinedPath(target, name) : qz::confinedPath(target, name);
    if (!got) return 0;
    if (!qz::isInside(*got, target)) __builtin_trap();
    const fs::path below = got->lexically_relative(target);
    for (const auto& part : below)
        if (part == "..") __builtin_trap();
    return 0;
}
