#include "text/gbk_bytes.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace qz::text {
namespace {

constexpr unsigned char foldAscii(unsigned char c) {
    return (c >= 'a' && c <= 'z') ? static_cast<unsigned char>(c - 'a' + 'A') : c;
}

// ASCII letters folded, every other byte as it is.
constexpr std::array<unsigned char, 256> kFold = [] {
    std::array<unsigned char, 256> t{};
    for (int c = 0; c < 256; ++c) t[c] = foldAscii(static_cast<unsigned char>(c));
    return t;
}();

// Finds `needle` from `from`, a character start (any byte with `anyByte`):
// candidates come from memchr on the needle's first byte (both cases when
// folding), each checked to be a character start by a walk that only moves
// forward.
template <bool Fold>
std::size_t findFrom(std::string_view hay, std::string_view needle, std::size_t from,
                     bool anyByte) {
    if (from > hay.size()) return std::string_view::npos;
    if (needle.empty()) return from;
    if (needle.size() > hay.size() - from) return std::string_view::npos;
    const auto* h = reinterpret_cast<const unsigned char*>(hay.data());
    const auto* n = reinterpret_cast<const unsigned char*>(needle.data());
    const unsigned char first = n[0];
    const auto other = !Fold
                           ? first
                           : static_cast<unsigned char>(first >= 'A' && first <= 'Z'   ? first + 32
                                                        : first >= 'a' && first <= 'z' ? first - 32
                                                                                       : first);
    const std::size_t last = hay.size() - needle.size();  // the last start that fits
    std::size_t walk = from;  // a character start at or before the candidate
    std::size_t at = from;
    // Where each case of the first byte occurs next (npos: no more).
    auto next = [&](unsigned char c, std::size_t start) {
        const void* p = std::memchr(h + start, c, last + 1 - start);
        return p ? static_cast<std::size_t>(static_cast<const unsigned char*>(p) - h)
                 : std::string_view::npos;
    };
    std::size_t a = next(first, at);
    std::size_t b = other == first ? std::string_view::npos : next(other, at);
    for (;;) {
        const std::size_t c = std::min(a, b);
        if (c == std::string_view::npos) return std::string_view::npos;
        bool start = true;
        if (!anyByte) {
            while (walk < c) walk += (isLeadByte(h[walk]) && walk + 1 < hay.size()) ? 2 : 1;
            start = walk == c;
        }
        if (start) {
            std::size_t k = 1;
            if constexpr (Fold)
                while (k < needle.size() && kFold[h[c + k]] == kFold[n[k]]) ++k;
            else
                while (k < needle.size() && h[c + k] == n[k]) ++k;
            if (k == needle.size()) return c;
        }
        if (c == last) return std::string_view::npos;
        if (c == a) a = next(first, c + 1);
        if (c == b) b = other == first ? std::string_view::npos : next(other, c + 1);
    }
}

// The first character start at or after `from`, walking from the start;
// npos past the end.
std::size_t boundaryAtOrAfter(std::string_view hay, std::size_t from) {
    if (from > hay.size()) return std::string_view::npos;
    std::size_t pos = 0;
    while (pos < from) pos += (isLeadByte(hay[pos]) && pos + 1 < hay.size()) ? 2 : 1;
    return pos <= hay.size() ? pos : std::string_view::npos;
}

template <typename F>
std::string mapAscii(std::string_view s, F f) {
    std::string out(s);
    for (std::size_t i = 0; i < out.size();) {
        std::size_t n = charLength(out, i);
        if (n == 1) out[i] = static_cast<char>(f(static_cast<unsigned char>(out[i])));
        i += n;
    }
    return out;
}

}  // namespace

std::size_t charLength(std::string_view s, std::size_t pos) {
    if (pos >= s.size()) return 1;
    return (isLeadByte(s[pos]) && pos + 1 < s.size()) ? 2 : 1;
}

std::size_t charStartAtOrBefore(std::string_view s, std::size_t pos) {
    if (pos >= s.size()) return s.size();
    std::size_t run = pos;
    while (run > 0 && isLeadByte(s[run - 1])) --run;
    return run + (pos - run) / 2 * 2;
}

bool isTrailPosition(std::string_view s, std::size_t pos) {
    std::size_t i = 0;
    while (i < pos) i += charLength(s, i);
    return i != pos;
}

std::string_view cutToBytes(std::string_view s, std::size_t maxBytes) {
    if (s.size() <= maxBytes) return s;
    std::size_t i = 0;
    while (i < maxBytes) {
        std::size_t n = charLength(s, i);
        if (i + n > maxBytes) break;
        i += n;
    }
    return s.substr(0, i);
}

std::string_view dropTrailingHalf(std::string_view s) {
    std::size_t i = 0;
    while (i < s.size()) {
        if (isLeadByte(s[i]) && i + 1 == s.size()) return s.substr(0, i);
        i += charLength(s, i);
    }
    return s;
}

std::string upperAscii(std::string_view s) {
    return mapAscii(s, [](unsigned char c) { return foldAscii(c); });
}

std::string lowerAscii(std::string_view s) {
    return mapAscii(s, [](unsigned char c) {
        return (c >= 'A' && c <= 'Z') ? static_cast<unsigned char>(c - 'A' + 'a') : c;
    });
}

std::string lowerAsciiBytes(std::string_view s) {
    std::string out(s);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
}

std::size_t find(std::string_view hay, std::string_view needle, std::size_t from) {
    // A match at a character start is a match of the bytes: when the bytes
    // hold none (most calls, over whole pages), no walk is needed.
    if (!needle.empty() && from <= hay.size() && hay.find(needle, from) == std::string_view::npos)
        return std::string_view::npos;
    const std::size_t start = boundaryAtOrAfter(hay, from);
    if (start == std::string_view::npos) return start;
    return findFrom<false>(hay, needle, start, false);
}

std::size_t findNoCase(std::string_view hay, std::string_view needle, std::size_t from) {
    const std::size_t start = boundaryAtOrAfter(hay, from);
    if (start == std::string_view::npos) return start;
    return findFrom<true>(hay, needle, start, false);
}

std::size_t findNoCaseFrom(std::string_view hay, std::string_view needle, std::size_t from,
                           bool anyByte) {
    return findFrom<true>(hay, needle, from, anyByte);
}

bool equalsNoCase(std::string_view a, std::string_view b) {
    // Byte-wise fold is safe here: a matching lead byte makes the following
    // bytes of both sides second bytes alike, and only ASCII letters fold.
    if (a.size() != b.size()) return false;
    std::size_t i = 0;
    while (i < a.size()) {
        std::size_t n = charLength(a, i);
        if (n == 2) {
            if (a[i] != b[i] || a[i + 1] != b[i + 1]) return false;
        } else if (foldAscii(static_cast<unsigned char>(a[i])) !=
                   foldAscii(static_cast<unsigned char>(b[i]))) {
            return false;
        }
        i += n;
    }
    return true;
}

std::string_view trim(std::string_view s) {
    auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
    while (!s.empty() && blank(s.front())) s.remove_prefix(1);
    while (!s.empty() && blank(s.back())) s.remove_suffix(1);
    return s;
}

std::string replaceAll(std::string_view in, std::string_view find, std::string_view with) {
    if (find.empty()) return std::string(in);
    std::string out;
    std::size_t at = 0;
    while (true) {
        std::size_t hit = text::find(in, find, at);
        if (hit == std::string_view::npos) break;
        out.append(in.substr(at, hit - at));
        out.append(with);
        at = hit + find.size();
    }
    out.append(in.substr(at));
    return out;
}

}  // namespace qz::text
