/*
 * Derives a Directory name from collected GBK text and filters dropped file names for the batch
 * import. collectedName walks the text a whole character at a time, taking a byte in 0x81..0xFE
 * and the byte after it as one pair, so a stop mark or a cut is never found inside a character.
 * collectedFiles tests each lowercased name for extension substrings and holds web pages in a
 * second list that is appended at the end.
 */
#include "tree/collector_rules.h"

#include <algorithm>
#include <array>

namespace qz::tree {

namespace {

// A GBK lead byte: it and the byte after it form one double-byte character, and any other byte is
// a character on its own.
bool isLead(unsigned char c) {
    return c >= 0x81 && c <= 0xFE;
}

// Strips bytes up to and including space, control bytes among them, from both ends; bytes of 0x80
// and above are never stripped, so no GBK character is cut here.
std::string_view trimmed(std::string_view s) {
    while (!s.empty() && static_cast<unsigned char>(s.front()) <= ' ') s.remove_prefix(1);
    while (!s.empty() && static_cast<unsigned char>(s.back()) <= ' ') s.remove_suffix(1);
    return s;
}

// Whether the last byte of `s` is a lead byte left without its partner.
bool endsInLoneLead(std::string_view s) {
    // Scans from the start because a trail byte can itself lie in the lead range; only pairing
    // from the front tells which bytes are leads.
    std::size_t i = 0;
    while (i < s.size()) {
        if (isLead(static_cast<unsigned char>(s[i]))) {
            if (i + 1 == s.size()) return true;
            i += 2;
        } else {
            ++i;
        }
    }
    return false;
}

std::string lower(std::string_view s) {
    std::string out(s);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
}

bool containsAny(const std::string& s, std::initializer_list<std::string_view> parts) {
    return std::any_of(parts.begin(), parts.end(),
                       [&](std::string_view p) { return s.find(p) != std::string::npos; });
}

}  // namespace

std::string collectedName(std::string_view text) {
    // GBK "。", "；", "！", "？".
    static constexpr std::array<std::string_view, 4> kStops{"\xA1\xA3", "\xA3\xBB", "\xA3\xA1",
                                                            "\xA3\xBF"};
    // A run of four spaces ends the name before any trimming, e.g. "Title    body" gives "Title".
    if (const auto blanks = text.find("    "); blanks != std::string_view::npos)
        text = text.substr(0, blanks);
    text = trimmed(text);
    // The 250-byte cut may split a pair; the loop below stops before a lead byte left alone at the
    // end.
    text = text.substr(0, std::min<std::size_t>(text.size(), 250));
    std::size_t i = 0;
    while (i < text.size()) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (isLead(c)) {
            if (i + 1 == text.size()) break;  // a lead byte cut off: dropped
            const auto pair = text.substr(i, 2);
            // Stop marks are matched only as whole pairs starting at a lead position, so the trail
            // byte of another character is never mistaken for one.
            if (std::find(kStops.begin(), kStops.end(), pair) != kStops.end()) break;
            i += 2;
            continue;
        }
        // ASCII stops are a line break, ';', '?' and '!'; a '.' does not end the name.
        if (c == '\r' || c == '\n' || c == ';' || c == '?' || c == '!') break;
        ++i;
    }
    std::string name(trimmed(text.substr(0, i)));
    std::erase_if(name, [](char c) { return c == '\r' || c == '\n'; });
    name = std::string(trimmed(name));
    // Trimming can remove the byte after a lead, e.g. a lead followed by a space, leaving a lone
    // lead, which is dropped here.
    if (endsInLoneLead(name)) name.pop_back();
    if (name.empty()) return "\xCE\xB4\xC3\xFC\xC3\xFB";  // "未命名"
    return name;
}

std::vector<std::string> collectedFiles(const std::vector<std::string>& names, int choice) {
    std::vector<std::string> kept, pages;
    for (const auto& name : names) {
        const std::string l = lower(name);
        bool take = true;
        // Choices other than 2, 3 and 4, 1 among them, take every name.
        switch (choice) {
            case 2:
                take = containsAny(
                    l, {".htm", ".jpg", ".gif", ".ico", ".swf", ".tif", ".bmp", ".mht"});
                break;
            case 3:
                take = containsAny(l, {".doc", ".xls", ".ppt"});
                break;
            case 4:
                take = containsAny(l, {".txt", ".rtf"});
                break;
            default:
                break;
        }
        if (!take) continue;
        // The ".htm" test also matches ".html"; for choices 1 and 2 such names are held back and
        // appended after all the others, keeping their relative order.
        if ((choice == 1 || choice == 2) && l.find(".htm") != std::string::npos)
            pages.push_back(name);
        else
            kept.push_back(name);
    }
    kept.insert(kept.end(), pages.begin(), pages.end());
    return kept;
}

}  // namespace qz::tree
