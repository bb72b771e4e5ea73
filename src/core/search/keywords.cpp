#include "search/keywords.h"

#include <tuple>
#include <utility>

#include "text/gbk_bytes.h"

namespace qz::search {

namespace {

constexpr std::string_view kFullPlus = "\xA3\xAB";  // "＋"

// Where the next separator stands and how long it is: an ASCII plus, or
// only when there is none, a full-width one (at a character boundary).
std::pair<std::size_t, std::size_t> separator(std::string_view rest) {
    if (const std::size_t p = rest.find('+'); p != std::string_view::npos) return {p, 1};
    return {text::find(rest, kFullPlus), kFullPlus.size()};
}

}  // namespace

std::vector<std::string> splitKeywords(std::string_view q, bool wholeQuery) {
    if (wholeQuery) return {std::string(q)};
    std::vector<std::string> slots(1);
    std::string_view rest = q;
    // Leading separators belong to the first keyword.
    for (auto [p, n] = separator(rest); p == 0; std::tie(p, n) = separator(rest)) {
        slots[0] += rest.substr(0, n);
        rest.remove_prefix(n);
    }
    for (auto [p, n] = separator(rest); slots.size() < kMaxKeywords && p != std::string_view::npos;
         std::tie(p, n) = separator(rest)) {
        auto& slot = slots.back();
        slot += rest.substr(0, p);
        const std::string_view sep = rest.substr(p, n);
        rest.remove_prefix(p + n);
        if (rest.empty()) slot += sep;  // a trailing plus is literal
        // A doubled plus: one literal plus ends the keyword.
        while (!rest.empty() && rest.front() == '+') {
            slot += '+';
            rest.remove_prefix(1);
        }
        if (rest.find('+') == std::string_view::npos)
            while (rest.substr(0, kFullPlus.size()) == kFullPlus) {
                slot += kFullPlus;
                rest.remove_prefix(kFullPlus.size());
            }
        if (!rest.empty()) slots.emplace_back();
    }
    slots.back() += rest;
    return slots;
}

QueryFlags queryFlags(std::string_view query) {
    QueryFlags f;
    for (const char ch : query) {
        const auto c = static_cast<unsigned char>(ch);
        if (c > 128) f.doubleByte = true;
        if (c < 48 || c > 123) f.initialsCapable = false;
    }
    return f;
}

}  // namespace qz::search
