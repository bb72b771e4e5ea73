// Format and program versions are texts ("9.0.74") compared byte by byte,
// not number by number: "9.0.74" is above "9.0.5" and "9.0.11" below it.
// Stored files rely on this order, so it must not be "improved".
#pragma once

#include <string_view>

namespace qz::text {

// <0, 0 or >0 as `a` sorts before, equal to or after `b`, bytes unsigned.
int compareVersions(std::string_view a, std::string_view b);

inline bool versionLess(std::string_view a, std::string_view b) {
    return compareVersions(a, b) < 0;
}
inline bool versionGreater(std::string_view a, std::string_view b) {
    return compareVersions(a, b) > 0;
}

}  // namespace qz::text
