#include "text/gbk_bytes.h"

#include <algorithm>

namespace qz::text {
namespace {

constexpr unsigned char foldAscii(unsigned char c) {
    return (c >= 'a' && c <= 'z') ? static_cast<unsigned char>(c - 'a' + 'A') : c;
}

template <typename Eq>
std::size_t findImpl(std::string_view hay, std::string_view needle, std::size_t from, Eq eq) {
    if (from > hay.size()) return std::string_view::npos;
    // Walk from the start so that `from` itself is moved to a boundary.
    std::size_t pos = 0;
    while (pos < from) pos += charLength(hay, pos);
    if (needle.empty()) return pos <= hay.size() ? pos : std::string_view::npos;
    while (pos + needle.size() <= hay.size()) {
        if (std::equal(needle.begin(), needle.end(), hay.begin() + static_cast<std::ptrdiff_t>(pos),
                       eq))
            return pos;
        pos += charLength(hay, pos);
    }
    return std::string_view::npos;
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
    return findImpl(hay, needle, from, [](char a, char b) { return a == b; });
}

std::size_t findNoCase(std::string_view hay, std::string_view needle, std::size_t from) {
    return findImpl(hay, needle, from, [](char a, char b) {
        return foldAscii(static_cast<unsigned char>(a)) == foldAscii(static_cast<unsigned char>(b));
    });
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
