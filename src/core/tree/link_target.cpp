/*
 * Resolves link targets to Directories: findLinkTarget matches a typed target by Directory ID and
 * then by name over every absolute index, and stepTarget turns a navigation move into an index of
 * the main tree. Both give nullopt rather than an index outside their tree.
 */
#include "tree/link_target.h"

#include <string>

#include "text/gbk_bytes.h"

namespace qz::tree {

std::optional<std::size_t> findLinkTarget(const BookTree& tree, std::string_view raw) {
    if (auto at = raw.find("//"); at != std::string_view::npos) raw.remove_prefix(at + 2);
    const std::string target = text::lowerAscii(text::trim(raw));
    if (target.empty()) return std::nullopt;
    const std::string id = text::upperAscii(target);
    const std::size_t count = tree.absoluteCount();
    auto byId = [&]() -> std::optional<std::size_t> {
        for (std::size_t i = 0; i < count; ++i) {
            const std::string own = text::upperAscii(tree.node(i)->record.directoryId());
            // The length decides the kind of ID match: 38 characters starting with "{" must equal
            // the whole upper-cased ID, while 36 or 37 characters need only appear inside it.
            if (id.size() == 38 && id.front() == '{' && own == id) return i;
            if ((id.size() == 36 || id.size() == 37) && own.find(id) != std::string::npos) return i;
        }
        return std::nullopt;
    };
    if (auto i = byId()) return i;
    for (std::size_t i = 0; i < count; ++i)
        if (text::lowerAscii(text::trim(tree.node(i)->name)) == target) return i;
    return std::nullopt;
}

std::optional<std::size_t> stepTarget(const BookTree& tree, LinkStep step, long current,
                                      long selected, long home) {
    using C = LinkStep;
    const auto& main = tree.main();
    const long count = static_cast<long>(main.size());
    auto inMain = [&](long i) { return i >= 0 && i < count; };
    auto found = [&](long i) -> std::optional<std::size_t> {
        if (!inMain(i)) return std::nullopt;
        return static_cast<std::size_t>(i);
    };
    auto parentOf = [&](long i) {
        return inMain(i) ? main.parent(static_cast<std::size_t>(i)) : -1L;
    };
    switch (step) {
        case C::Previous:
            // Previous and Next need a shown Directory in the main tree; from index 0, Previous
            // asks for -1, which found turns into nullopt.
            return inMain(current) ? found(current - 1) : std::nullopt;
        case C::Next:
            return inMain(current) ? found(current + 1) : std::nullopt;
        case C::Home:
            return found(home);
        case C::Parent: {
            const long p = parentOf(current);
            // Without a parent (top level, or current outside the main tree) Parent falls back to
            // home.
            return found(p >= 0 ? p : home);
        }
        case C::ParentOnly:
            return found(parentOf(current));
        case C::SelectedParent:
            return found(parentOf(selected));
        case C::SelectedFirstChild:
            if (inMain(selected) && main.hasChildren(static_cast<std::size_t>(selected)))
                return found(selected + 1);
            return std::nullopt;
    }
    return std::nullopt;
}

}  // namespace qz::tree
