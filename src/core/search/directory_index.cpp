/*
 * Builds a list of every Directory that has a Page, sorted by the collation of its name, and
 * answers type-ahead and duplicate-name queries on it. `rebuild` replaces the whole list;
 * `typeAhead` and `nextDuplicate` only read it, so they see an empty index until `rebuild` has
 * run.
 */
#include "search/directory_index.h"

#include <algorithm>
#include <numeric>

#include "search/pinyin_initials.h"
#include "text/collation.h"
#include "text/gbk_bytes.h"

namespace qz::search {

namespace {

// Two-byte GBK marks that `typeAheadKey` strips from the front of a name.
constexpr std::string_view kBookTitleMark = "\xA1\xB6";  // 《
constexpr std::string_view kOpenQuote = "\xA1\xB0";      // “

// The bytes `typed` shares with the start of `line`, cut back to a
// character boundary of `typed`.
std::size_t sharedPrefix(std::string_view typed, std::string_view line) {
    const std::size_t n = std::min(typed.size(), line.size());
    std::size_t same = 0;
    while (same < n && typed[same] == line[same]) ++same;
    // Cutting back to a character boundary means a match covering only the lead byte of a
    // double-byte character counts for nothing: 3 equal bytes over two double-byte characters give
    // 2.
    return text::cutToBytes(typed, same).size();
}

}  // namespace

std::string typeAheadKey(std::string_view gbkName) {
    std::string_view t = gbkName;
    // At most one mark is removed from each group, in this order: a two-byte mark first, then '<'
    // or '"'.
    if (t.starts_with(kBookTitleMark) || t.starts_with(kOpenQuote)) t.remove_prefix(2);
    if (t.starts_with('<') || t.starts_with('"')) t.remove_prefix(1);
    return text::upperAscii(t);
}

void DirectoryIndex::rebuild(const tree::DirectoryTree& tree) {
    std::vector<Entry> entries;
    std::vector<std::string> sortKeys;
    text::NameCollator collator;
    for (std::size_t i = 0; i < tree.size(); ++i) {
        const auto& node = tree[i];
        // Directories with no Page (length 0) are left out of the index.
        if (node.record.flen() == 0) continue;
        Entry e;
        e.name = node.name;
        e.id = node.id;
        e.key = typeAheadKey(node.name);
        e.initials = pinyinInitials(e.key);
        entries.push_back(std::move(e));
        // Sort keys sit in a vector parallel to `entries`, and the entries are moved in the order
        // of a sorted index permutation. Using `stable_sort` keeps equal names in tree order.
        sortKeys.push_back(collator.sortKey(node.name));
    }
    std::vector<std::size_t> order(entries.size());
    std::iota(order.begin(), order.end(), std::size_t{0});
    std::stable_sort(order.begin(), order.end(),
                     [&](std::size_t a, std::size_t b) { return sortKeys[a] < sortKeys[b]; });
    entries_.clear();
    entries_.reserve(entries.size());
    for (std::size_t i : order) entries_.push_back(std::move(entries[i]));
}

std::optional<std::size_t> DirectoryIndex::typeAhead(std::string_view typed, bool initials) const {
    const std::string q = text::upperAscii(text::dropTrailingHalf(text::trim(typed)));
    if (q.empty()) return std::nullopt;
    // One pass: the first line with the longest shared prefix is the one a
    // search from the whole text down to its first character would stop at.
    std::optional<std::size_t> best;
    std::size_t bestLength = 0;
    // The loop stops once a row matches the whole query, because no later row can beat that. The
    // strict `>` keeps the first of equally long matches. Example: query "AB" against rows "AC",
    // "AB", "ABD" gives lengths 1 and then 2, so row 1 is returned.
    for (std::size_t row = 0; row < entries_.size() && bestLength < q.size(); ++row) {
        const Entry& e = entries_[row];
        std::size_t length = sharedPrefix(q, e.key);
        if (initials) length = std::max(length, sharedPrefix(q, e.initials));
        if (length > bestLength) {
            bestLength = length;
            best = row;
        }
    }
    return best;
}

std::optional<std::size_t> DirectoryIndex::nextDuplicate(std::size_t from) const {
    const std::size_t n = entries_.size();
    if (n < 2) return std::nullopt;
    // Example: n=4, from=2 checks the pair (2,3), then wraps to (0,1) and (1,2), returning the
    // second row of the first equal pair.
    from = std::min(from, n - 1);
    for (std::size_t i = from; i + 1 < n; ++i)
        if (entries_[i].name == entries_[i + 1].name) return i + 1;
    for (std::size_t i = 0; i < from; ++i)
        if (entries_[i].name == entries_[i + 1].name) return i + 1;
    return std::nullopt;
}

}  // namespace qz::search
