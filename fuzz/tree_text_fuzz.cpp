// Tree texts: a repaired text must always load, and writing what loaded
// must give back the same tree.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "store/tree_text.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace qz::store;
    std::string_view text(reinterpret_cast<const char*>(data), size);
    auto parsed = parseTreeText(text);
    auto lines = parsed.ok() ? *parsed : repairTreeText(text);
    auto again = parseTreeText(writeTreeText(lines));
    if (!again.ok()) __builtin_trap();
    if (again->size() != lines.size()) __builtin_trap();
    auto parents = treeParents(lines);
    for (std::size_t i = 0; i < parents.size(); ++i)
        if (parents[i] >= static_cast<int>(i)) __builtin_trap();
    return 0;
}
