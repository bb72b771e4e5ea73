// What the tree tells its views: every edit is announced before and after
// it happens, in the terms a model uses (parent and row), so that a view
// can follow an edit without being rebuilt.
#pragma once

#include <cstddef>

#include "tree/directory_tree.h"

namespace qz::tree {

enum class TreePart { Main, Hidden, Bin };

struct TreeChange {
    enum class Kind {
        Inserted,        // `count` nodes at `at` (their sub-trees with them)
        Removed,         // `count` nodes at `at`, with their sub-trees
        Moved,           // one node from `at` to before row `to.row` of `to.parent`,
                         // both given as they were before the move
        Relaid,          // the part changed shape as a whole (sort, restore all, reset)
        DataChanged,     // `node`'s name or record changed
        CurrentChanged,  // `node` (0 when none) became the current Directory;
                         // `part` is the tree it is in
    };
    Kind kind = Kind::Relaid;
    TreePart part = TreePart::Main;
    TreePlace at{};
    std::size_t count = 0;
    TreePlace to{};
    DirectoryId node = 0;
};

class TreeListener {
  public:
    virtual ~TreeListener() = default;
    // Before the change: the tree still has its old shape.
    virtual void aboutToChange(const TreeChange&) {}
    // After it.
    virtual void changed(const TreeChange& change) = 0;
};

}  // namespace qz::tree
