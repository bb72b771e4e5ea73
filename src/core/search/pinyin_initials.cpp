#include "search/pinyin_initials.h"

#include <array>

#include "pinyin_initials_table.inc"

namespace qz::search {

namespace {

struct Range {
    unsigned first, last;
    char letter;
};

// GB2312 level 1, in reading order. The codes between X and Y
// (0xD189..0xD1B8) are not in these ranges.
constexpr std::array<Range, 23> kLevelOne{{
    {0xB0A1, 0xB0C4, 'A'}, {0xB0C5, 0xB2C0, 'B'}, {0xB2C1, 0xB4ED, 'C'}, {0xB4EE, 0xB6E9, 'D'},
    {0xB6EA, 0xB7A1, 'E'}, {0xB7A2, 0xB8C0, 'F'}, {0xB8C1, 0xB9FD, 'G'}, {0xB9FE, 0xBBF6, 'H'},
    {0xBBF7, 0xBFA5, 'J'}, {0xBFA6, 0xC0AB, 'K'}, {0xC0AC, 0xC2E7, 'L'}, {0xC2E8, 0xC4C2, 'M'},
    {0xC4C3, 0xC5B5, 'N'}, {0xC5B6, 0xC5BD, 'O'}, {0xC5BE, 0xC6D9, 'P'}, {0xC6DA, 0xC8BA, 'Q'},
    {0xC8BB, 0xC8F5, 'R'}, {0xC8F6, 0xCBF9, 'S'}, {0xCBFA, 0xCDD9, 'T'}, {0xCDDA, 0xCEF3, 'W'},
    {0xCEF4, 0xD188, 'X'}, {0xD1B9, 0xD4D0, 'Y'}, {0xD4D1, 0xD7F9, 'Z'},
}};

}  // namespace

char pinyinInitial(unsigned code) {
    // GB2312 trail bytes are 0xA1..0xFE: a code with another is not in the
    // ranges (a lead byte at the end of a text comes with a trail of 0).
    if (code >= 0xB0A1 && code <= 0xD7F9 && (code & 0xFF) >= 0xA1)
        for (const auto& r : kLevelOne)
            if (code >= r.first && code <= r.last) return r.letter;
    return code < 65536 ? kInitialsTable[code] : ' ';
}

std::string pinyinInitials(std::string_view gbk) {
    std::string out;
    out.reserve(gbk.size());
    for (std::size_t i = 0; i < gbk.size(); ++i) {
        const auto c = static_cast<unsigned char>(gbk[i]);
        if (c < 0x80) {
            out += static_cast<char>(c);
            continue;
        }
        const unsigned trail = i + 1 < gbk.size() ? static_cast<unsigned char>(gbk[i + 1]) : 0;
        out += pinyinInitial(c * 256 + trail);
        ++i;
    }
    return out;
}

}  // namespace qz::search
