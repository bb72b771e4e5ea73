// The index of Directory names: every Directory of the main tree that has
// a Page, in the collation order of its name, with type-ahead by the
// longest typed prefix (also by pinyin initials) and the search for names
// that occur twice.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tree/directory_tree.h"

namespace qz::search {

class DirectoryIndex {
  public:
    struct Entry {
        std::string name;  // GBK, as shown
        tree::DirectoryId id = 0;
        // What type-ahead compares: the name without a leading "《"/"“"
        // and then "<"/'"', ASCII letters upper-cased; and its initials.
        std::string key;
        std::string initials;
    };

    // Fills the index from `tree`: the Directories whose Page length is
    // above 0, sorted by name (equal names in tree order).
    void rebuild(const tree::DirectoryTree& tree);

    std::size_t size() const { return entries_.size(); }
    bool empty() const { return entries_.empty(); }
    const Entry& operator[](std::size_t row) const { return entries_[row]; }

    // The row of the first entry that shares the longest prefix with the
    // typed GBK text (trimmed, ASCII letters in either case), by its key
    // or, with `initials`, by its initials too. Prefixes are taken whole
    // characters at a time: a line sharing only half of a double-byte
    // character shares nothing. Nothing when the text is empty or no entry
    // shares even its first character.
    std::optional<std::size_t> typeAhead(std::string_view typed, bool initials) const;

    // The next pair of equal names from row `from` on (the second row of
    // the pair), going round to the start up to `from`; nothing when no
    // name occurs twice.
    std::optional<std::size_t> nextDuplicate(std::size_t from) const;

  private:
    std::vector<Entry> entries_;
};

// The key of a name for type-ahead (see Entry::key).
std::string typeAheadKey(std::string_view gbkName);

}  // namespace qz::search
