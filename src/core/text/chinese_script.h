// Simplified and traditional Chinese characters, one into the other
// (ICU's Hans-Hant and Hant-Hans transliterators). UTF-8 in and out.
#pragma once

#include <string>
#include <string_view>

namespace qz::text {

std::string toTraditional(std::string_view utf8);
std::string toSimplified(std::string_view utf8);

}  // namespace qz::text
