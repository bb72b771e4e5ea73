// The keywords of a search: the upper-cased query split at "+" (or, where
// it has no ASCII plus, at the full-width "＋"), at most ten. Pluses that
// start the query, end it or come doubled are part of a keyword: "A+"
// searches for "A+", "A++B" for "A+" and "B".
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace qz::search {

inline constexpr std::size_t kMaxKeywords = 10;

// `wholeQuery`: the query is one keyword, pluses and all.
std::vector<std::string> splitKeywords(std::string_view upperQuery, bool wholeQuery = false);

// What a query can match: `doubleByte` when it holds any byte above 128;
// `initialsCapable` when all its bytes are from '0' to '{' (letters and
// digits: pinyin initials can match it; a blank rules them out).
struct QueryFlags {
    bool doubleByte = false;
    bool initialsCapable = true;
};
QueryFlags queryFlags(std::string_view query);

}  // namespace qz::search
