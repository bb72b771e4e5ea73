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

}  // namespace qz::search
