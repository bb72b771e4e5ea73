// Opening a Book from arbitrary bytes: every check and the reading that
// follows must fail cleanly or produce a Book whose Pages can be asked for.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>

#include "book/open_book.h"
#include "common/prompter.h"
#include "fuzz_file.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    namespace fs = std::filesystem;
    static qz::fuzz::MemoryFile memory;
    static const fs::path work =
        fs::temp_directory_path() / ("qzfuzz-open-" + std::to_string(getpid()));
    static qz::FixedPrompter prompter(qz::Answer::No);
    qz::store::OpenBook book({work, &prompter, "qzdoc"});
    if (book.open(memory.fill(data, size))) {
        const auto& t = book.tree();
        for (std::size_t i = 0; i < t.absoluteCount() && i < 64; ++i) (void)book.readPage(i);
    }
    return 0;
}
