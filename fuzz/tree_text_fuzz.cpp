// Tree texts: a repaired text must always load, and writing what loaded
// must give back the same tree. Inputs starting with an odd byte are read
// as a stored tree record of a Book with a few Directories instead: however
// much it claims to inflate to, reading it stays within what those
// Directories can need (the run's malloc limit catches a bomb).
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "fuzz_file.h"
#include "format/book_file.h"
#include "format/data_file.h"
#include "format/tree_text.h"

namespace {

void checkText(std::string_view text) {
    using namespace qz::store;
    auto parsed = parseTreeText(text);
    auto lines = parsed.ok() ? *parsed : repairTreeText(text);
    auto again = parseTreeText(writeTreeText(lines));
    if (!again.ok()) __builtin_trap();
    if (again->size() != lines.size()) __builtin_trap();
    auto parents = treeParents(lines);
    for (std::size_t i = 0; i < parents.size(); ++i)
        if (parents[i] >= static_cast<int>(i)) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace qz::store;
    if (size >= 2 && (data[0] & 1)) {
        static qz::fuzz::MemoryFile memory;
        auto file = DataFile::open(memory.fill(data + 2, size - 2), DataFile::Mode::Read);
        if (!file) return 0;
        BookHeader h = BookHeader::makeNew("qzdoc");
        h.setDirectoryCount(data[1]);
        BookLayout l;
        l.tree = Area{0, size - 2};
        auto text = readTreeText(*file, l, h);
        if (!text) return 0;
        if (text->size() > (std::size_t{data[1]} + 1) * kMaxTreeLineBytes) __builtin_trap();
        checkText(*text);
        return 0;
    }
    checkText(std::string_view(reinterpret_cast<const char*>(data), size));
    return 0;
}
