// Line lists: small text files of CR LF lines addressed by index, shared by
// every running instance (the open-Book registry, the work-folder list and
// others). An empty list is stored as no file at all, and every write
// replaces the file in one rename so another instance never reads half.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qz::text {

// Splits text into lines at CR LF, LF or CR; a final line break adds no
// empty line. Ini files and line lists read lines the same way.
std::vector<std::string> splitLines(std::string_view bytes);

// The same lines handed to `visit` one by one, without copying them.
template <typename Visit>
void forEachLine(std::string_view bytes, Visit&& visit) {
    std::size_t start = 0;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        const char c = bytes[i];
        if (c != '\r' && c != '\n') continue;
        visit(bytes.substr(start, i - start));
        if (c == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n') ++i;
        start = i + 1;
    }
    if (start < bytes.size()) visit(bytes.substr(start));
}
// Joins lines, each ended by CR LF.
std::string joinLines(const std::vector<std::string>& lines);

class LineList {
  public:
    LineList() = default;
    explicit LineList(std::vector<std::string> lines) : lines_(std::move(lines)) {}

    // Splits on CR LF, LF or CR; a final line break adds no empty line.
    static LineList parse(std::string_view bytes);
    // A missing file is an empty list; nullopt when the file exists but
    // cannot be read.
    static std::optional<LineList> load(const std::filesystem::path& path);

    std::size_t size() const { return lines_.size(); }
    const std::vector<std::string>& lines() const { return lines_; }

    // Line `index`, or empty when there is no such line.
    std::string at(std::size_t index) const;
    void append(std::string_view text);
    // Adds empty lines until line `index` exists.
    void padTo(std::size_t index);
    void replace(std::size_t index, std::string_view text);
    void removeAt(std::size_t index);
    // Removes every line containing `text` (ASCII case ignored); an empty
    // text removes nothing. Returns how many went.
    std::size_t removeContaining(std::string_view text);
    // The first line containing `text` (ASCII case ignored).
    std::optional<std::string> findContaining(std::string_view text) const;

    std::string serialize() const;
    // Writes the list, or removes the file when the list is empty.
    bool save(const std::filesystem::path& path) const;

  private:
    std::vector<std::string> lines_;
};

// The line-list operation every caller goes through, with its numeric codes.
enum class LineListOp : int {
    Append = -1,  // add `text` as a new last line
    Replace = 1,  // replace line `index` (2 means the same)
    ReplaceAlt = 2,
    Delete = 3,  // index >= 0: that line; kDeleteContaining; kFindContaining
    Read = 10,   // return line `index`
};
constexpr int kDeleteContaining = -1;
constexpr int kFindContaining = -100;

struct LineListOutcome {
    bool ok = true;
    // On failure: the step reached (102 load, 1021 padding, 1022 operation,
    // 105 write) and the tag "U" + the caller's error number.
    int step = 0;
    std::string tag;
    std::string result;  // the line read or found
};

LineListOutcome lineListOperation(const std::filesystem::path& file, std::string_view text,
                                  LineListOp op, int index, int errorNumber = 0);

}  // namespace qz::text
