// Packed folders: whatever the names say, nothing lands outside the target,
// and no more than the budget is written (the smoke run's file-size limit
// turns a bomb that got past it into a crash).
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>

#include "fuzz_file.h"
#include "format/data_file.h"
#include "format/packed_folder.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    namespace fs = std::filesystem;
    using namespace qz::store;
    static qz::fuzz::MemoryFile memory;
    static const fs::path root =
        fs::temp_directory_path() / ("qzfuzz-pack-" + std::to_string(getpid()));
    const fs::path target = root / "a" / "b" / "out";
    std::error_code ec;
    fs::remove_all(root, ec);
    fs::create_directories(target, ec);

    auto file = DataFile::open(memory.fill(data, size), DataFile::Mode::Read);
    if (!file) return 0;
    (void)readPackedFolder(*file, 0, size, target, 8u << 20);

    // Only the target may have gained entries.
    for (const auto& dir : {root, root / "a", root / "a" / "b"}) {
        std::size_t n = 0;
        for (const auto& e : fs::directory_iterator(dir, ec)) {
            (void)e;
            ++n;
        }
        if (n != 1) __builtin_trap();
    }
    return 0;
}
