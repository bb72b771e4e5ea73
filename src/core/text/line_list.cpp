/*
 * Loads a line-list file into a LineList, applies one numbered operation in lineListOperation, and
 * saves it again unless the operation only reads. Lines are split by forEachLine and joined with
 * CR LF by joinLines. Saving goes through writeFileAtomically, or removes the file once no line is
 * left, and load reads a missing file back as an empty list.
 */
#include "text/line_list.h"

#include <system_error>

#include "text/atomic_file.h"
#include "text/gbk_bytes.h"

namespace qz::text {

std::vector<std::string> splitLines(std::string_view bytes) {
    std::vector<std::string> lines;
    forEachLine(bytes, [&](std::string_view line) { lines.emplace_back(line); });
    return lines;
}

LineList LineList::parse(std::string_view bytes) {
    return LineList(splitLines(bytes));
}

std::optional<LineList> LineList::load(const std::filesystem::path& path) {
    std::error_code ec;
    // A path that does not exist counts as an empty list, not a failure, so the first write to it
    // creates the file.
    if (!std::filesystem::exists(path, ec)) return LineList{};
    auto bytes = readWholeFile(path);
    if (!bytes) return std::nullopt;
    return parse(*bytes);
}

std::string LineList::at(std::size_t index) const {
    return index < lines_.size() ? lines_[index] : std::string{};
}

void LineList::append(std::string_view text) {
    lines_.emplace_back(text);
}

void LineList::padTo(std::size_t index) {
    // padTo(2) on an empty list resizes it to three empty lines, so indexes 0 to 2 exist; an index
    // already present changes nothing.
    if (index >= lines_.size()) lines_.resize(index + 1);
}

void LineList::replace(std::size_t index, std::string_view text) {
    padTo(index);
    lines_[index] = std::string(text);
}

void LineList::removeAt(std::size_t index) {
    if (index < lines_.size()) lines_.erase(lines_.begin() + static_cast<std::ptrdiff_t>(index));
}

std::size_t LineList::removeContaining(std::string_view text) {
    if (text.empty()) return 0;
    return std::erase_if(lines_, [&](const std::string& l) { return containsNoCase(l, text); });
}

std::optional<std::string> LineList::findContaining(std::string_view text) const {
    for (const auto& l : lines_)
        if (containsNoCase(l, text)) return l;
    return std::nullopt;
}

std::string joinLines(const std::vector<std::string>& lines) {
    std::string out;
    for (const auto& l : lines) {
        out += l;
        out += "\r\n";
    }
    return out;
}

std::string LineList::serialize() const {
    return joinLines(lines_);
}

bool LineList::save(const std::filesystem::path& path) const {
    if (lines_.empty()) {
        std::error_code ec;
        // Removing a file that is not there sets no error, so saving an empty list succeeds
        // whether or not the file existed.
        std::filesystem::remove(path, ec);
        return !ec;
    }
    return writeFileAtomically(path, serialize());
}

LineListOutcome lineListOperation(const std::filesystem::path& file, std::string_view text,
                                  LineListOp op, int index, int errorNumber) {
    LineListOutcome out;
    // Each failure records its step and a tag built from the caller's number (errorNumber 7 gives
    // "U7"), then returns a copy of the outcome.
    auto fail = [&](int step) {
        out.ok = false;
        out.step = step;
        out.tag = "U" + std::to_string(errorNumber);
        return out;
    };

    auto loaded = LineList::load(file);
    if (!loaded) return fail(102);
    LineList list = std::move(*loaded);

    // Every operation but appending first makes line `index` exist.
    if (op != LineListOp::Append && index >= 0) list.padTo(static_cast<std::size_t>(index));

    bool rewrite = true;
    switch (op) {
        case LineListOp::Append:
            list.append(text);
            break;
        case LineListOp::Replace:
        case LineListOp::ReplaceAlt:
            if (index < 0) return fail(1022);
            list.replace(static_cast<std::size_t>(index), text);
            break;
        case LineListOp::Delete:
            if (index >= 0) {
                list.removeAt(static_cast<std::size_t>(index));
            } else if (index == kDeleteContaining) {
                list.removeContaining(text);
            } else if (index == kFindContaining) {
                out.result = list.findContaining(text).value_or(std::string{});
                rewrite = false;
            } else {
                return fail(1022);
            }
            break;
        case LineListOp::Read:
            if (index < 0) return fail(1022);
            // The line was padded into existence above, but padding is never saved on a read, so a
            // line past the end reads as empty with ok still true.
            out.result = list.at(static_cast<std::size_t>(index));
            rewrite = false;
            break;
        default:
            return fail(1022);
    }

    // Only operations that changed the list reach this write; reads and finds leave rewrite false
    // and the file untouched.
    if (rewrite && !list.save(file)) return fail(105);
    return out;
}

}  // namespace qz::text
