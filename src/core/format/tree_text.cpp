/*
 * Converts between the tab-indented tree text and TreeLine records. parseTreeText rejects a level
 * jump, while repairTreeText clamps it instead. writeTreeText turns the lines back into text with
 * CR LF ends, and treeParents derives each line's parent from the depths alone.
 */
#include "format/tree_text.h"

#include "text/gbk_bytes.h"
#include "text/line_list.h"

namespace qz::store {
namespace {

TreeLine splitIndent(std::string_view line) {
    std::size_t tabs = 0;
    while (tabs < line.size() && line[tabs] == '\t') ++tabs;
    return TreeLine{static_cast<int>(tabs), std::string(line.substr(tabs))};
}

}  // namespace

Result<std::vector<TreeLine>> parseTreeText(std::string_view text) {
    std::vector<TreeLine> out;
    int previous = -1;
    bool jumped = false;
    text::forEachLine(text, [&](std::string_view line) {
        if (jumped) return;
        TreeLine t = splitIndent(line);
        // Depth may rise by at most one, and previous starts at -1, so the first line must be at
        // depth 0. After a jump, later lines are ignored, and out.size() + 1 is the 1-based number
        // of the jumped line.
        if (t.depth > previous + 1) {
            jumped = true;
            return;
        }
        previous = t.depth;
        out.push_back(std::move(t));
    });
    if (jumped)
        return makeError(ErrorCode::Tree, "line " + std::to_string(out.size() + 1) +
                                              " is indented more than one level deeper");
    return out;
}

std::vector<TreeLine> repairTreeText(std::string_view text) {
    std::vector<TreeLine> out;
    int previous = -1;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find("\r\n", start);
        if (end == std::string_view::npos) end = text.size();
        std::string line;
        for (char c : text.substr(start, end - start))
            if (c != '\r' && c != '\n') line.push_back(c);
        line = std::string(text::dropTrailingHalf(line));
        TreeLine t = splitIndent(line);
        // For example, depths 0, 3 become 0, 1.
        t.depth = std::min(t.depth, previous + 1);
        previous = t.depth;
        out.push_back(std::move(t));
        // This steps past the CR LF. When none was found, start exceeds the size and the loop
        // ends, and a trailing CR LF yields no empty last line.
        start = end + 2;
    }
    return out;
}

std::string writeTreeText(std::span<const TreeLine> lines) {
    std::string out;
    for (const auto& l : lines) {
        out.append(static_cast<std::size_t>(std::max(l.depth, 0)), '\t');
        for (char c : l.title) out.push_back((c == '\t' || c == '\r' || c == '\n') ? ' ' : c);
        out += "\r\n";
    }
    return out;
}

std::vector<int> treeParents(std::span<const TreeLine> lines) {
    std::vector<int> parents(lines.size(), -1);
    std::vector<int> stack;  // index of the last line at each depth
    for (std::size_t i = 0; i < lines.size(); ++i) {
        std::size_t depth = static_cast<std::size_t>(std::max(lines[i].depth, 0));
        // A depth beyond the deepest open level is treated as one below it: depths 0, 1, 1, 0, 2
        // give parents -1, 0, 0, -1, 3.
        if (depth > stack.size()) depth = stack.size();
        stack.resize(depth);
        parents[i] = depth == 0 ? -1 : stack.back();
        stack.push_back(static_cast<int>(i));
    }
    return parents;
}

std::string decodeOldTreeText(std::span<const std::uint8_t> stored, std::uint8_t key) {
    std::string out(stored.size(), '\0');
    for (std::size_t i = 0; i < stored.size(); ++i)
        out[i] = static_cast<char>(static_cast<std::uint8_t>(stored[i] - key));
    return out;
}

}  // namespace qz::store
