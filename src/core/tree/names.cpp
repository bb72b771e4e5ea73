/*
 * Builds and cleans GBK Directory names: getmlstr takes a name from text, getmlstr1 from a file's
 * name or first line, and both pass their result through zlmldata so that no returned name holds a
 * line break or tab.
 */
#include "tree/names.h"

#include <array>
#include <fstream>

#include "text/gbk_bytes.h"
#include "text/gbk_codec.h"
#include "text/line_list.h"

namespace qz::tree {
namespace {

// "。", "；", "！", "？" in GBK.
constexpr std::array<std::string_view, 4> kWideStops = {"\xA1\xA3", "\xA3\xBB", "\xA3\xA1",
                                                        "\xA3\xBF"};

bool isNarrowStop(char c) {
    return c == '\r' || c == '\n' || c == ';' || c == '?' || c == '!';
}

}  // namespace

std::string zlmldata(std::string_view name) {
    std::string out;
    out.reserve(name.size());
    for (char c : name) {
        if (c == '\r' || c == '\n') continue;
        out.push_back(c == '\t' ? ' ' : c);
    }
    return std::string(text::dropTrailingHalf(text::trim(out)));
}

std::string getmlstr(std::string_view input) {
    std::string_view t = input;
    // Keeping run + 1 bytes leaves one blank of the run, which the trim below removes: "ab    cd"
    // gives "ab".
    if (std::size_t run = text::find(t, "    "); run != std::string_view::npos)
        t = t.substr(0, run + 1);
    // The 250-byte cut comes before the stop scan; dropTrailingHalf later removes a lead byte that
    // the cut may have split.
    t = text::cutToBytes(text::trim(t), kMaxDerivedName);
    std::size_t stop = 0;
    while (stop < t.size()) {
        // Stepping by whole characters keeps the scan aligned, so each two-byte character is
        // compared against the wide stops as one unit.
        std::size_t n = text::charLength(t, stop);
        if (n == 1 && isNarrowStop(t[stop])) break;
        if (n == 2) {
            std::string_view ch = t.substr(stop, 2);
            bool wide = false;
            for (auto s : kWideStops) wide = wide || ch == s;
            if (wide) break;
        }
        stop += n;
    }
    std::string name(text::dropTrailingHalf(t.substr(0, stop)));
    if (text::trim(name).empty()) name = std::string(kUnnamed);
    return zlmldata(name);
}

std::string getmlstr1(const std::filesystem::path& file, bool firstLineOfText) {
    auto gbkName = text::pathToGbk(file.filename());
    std::string whole = gbkName.ok ? gbkName.text : text::utf8ToGbk(file.filename().string()).text;
    std::string name = whole;
    // dot > 0 keeps whole a name whose last dot is its first byte, such as ".txt".
    if (std::size_t dot = name.rfind('.'); dot != std::string::npos && dot > 0) {
        std::string ext = text::lowerAscii(name.substr(dot));
        if (firstLineOfText && ext == ".txt") {
            std::ifstream in(file, std::ios::binary);
            std::string head(64 * 1024, '\0');
            in.read(head.data(), static_cast<std::streamsize>(head.size()));
            head.resize(static_cast<std::size_t>(in.gcount()));
            name.clear();
            for (const auto& line : text::splitLines(head)) {
                if (!text::trim(line).empty()) {
                    name = std::string(text::cutToBytes(text::trim(line), kMaxDerivedName));
                    break;
                }
            }
        } else {
            name = name.substr(0, dot);
        }
    }
    name = std::string(text::trim(name));
    // An empty or blank text file yields no line, so the name falls back to the full file name,
    // extension included.
    if (name.empty()) name = whole;
    return zlmldata(name);
}

std::string numberedName(std::size_t n) {
    return std::string(kDirectoryWord) + std::to_string(n);
}

}  // namespace qz::tree
