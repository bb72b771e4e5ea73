#include "text/version.h"

namespace qz::text {

int compareVersions(std::string_view a, std::string_view b) {
    // char_traits<char>::compare orders as unsigned char, like the original
    // byte-wise string comparison.
    return a.compare(b);
}

}  // namespace qz::text
