/*
 * Keeps a text list of open Books, one line per opening: the path in GBK, the owning process id
 * and the first ten characters of a timestamp, joined by ",,,,". add appends a line. removeOwner
 * rewrites the list without one process's lines. findOwner returns the live process holding a path
 * and drops lines whose process is gone. Paths match ignoring surrounding whitespace and ASCII
 * case.
 */
#include "book/open_registry.h"

#include <signal.h>

#include <cerrno>
#include <charconv>

#include "common/ids_and_times.h"
#include "text/gbk_bytes.h"
#include "text/gbk_codec.h"
#include "text/line_list.h"

namespace qz::store {
namespace {

constexpr std::string_view kSeparator = ",,,,";
constexpr std::size_t kMaxLines = 200;

struct Line {
    std::string path;  // GBK
    pid_t owner = 0;
};

// Fails unless the text between the first separator and the next one (or the line's end) is wholly
// a positive decimal number; "a,,,,12,,,,x" gives path "a" and owner 12.
std::optional<Line> parse(std::string_view line) {
    std::size_t a = line.find(kSeparator);
    if (a == std::string_view::npos) return std::nullopt;
    std::size_t b = line.find(kSeparator, a + kSeparator.size());
    std::string_view pid =
        line.substr(a + kSeparator.size(), b == std::string_view::npos ? std::string_view::npos
                                                                       : b - a - kSeparator.size());
    long v = 0;
    auto [end, ec] = std::from_chars(pid.data(), pid.data() + pid.size(), v);
    if (ec != std::errc{} || end != pid.data() + pid.size() || v <= 0) return std::nullopt;
    return Line{std::string(line.substr(0, a)), static_cast<pid_t>(v)};
}

// Only ESRCH counts as gone, so a kill refused for lack of permission still counts as alive.
bool alive(pid_t pid) {
    return ::kill(pid, 0) == 0 || errno != ESRCH;
}

std::string key(std::string_view gbkPath) {
    return text::lowerAscii(text::trim(gbkPath));
}

}  // namespace

bool OpenRegistry::add(const std::filesystem::path& book, pid_t owner) {
    auto gbk = text::pathToGbk(book);
    std::string line = gbk.text + std::string(kSeparator) + std::to_string(owner) +
                       std::string(kSeparator) + timestamp().substr(0, 10);
    return text::lineListOperation(file_, line, text::LineListOp::Append, 0).ok;
}

bool OpenRegistry::removeOwner(pid_t owner) {
    auto list = text::LineList::load(file_);
    if (!list) return false;
    std::vector<std::string> kept;
    for (const auto& l : list->lines()) {
        auto p = parse(l);
        // Lines that do not parse are kept as they are.
        if (!p || p->owner != owner) kept.push_back(l);
    }
    return text::LineList(std::move(kept)).save(file_);
}

std::optional<pid_t> OpenRegistry::findOwner(const std::filesystem::path& book) {
    auto list = text::LineList::load(file_);
    if (!list) return std::nullopt;
    const std::string wanted = key(text::pathToGbk(book).text);
    std::vector<std::string> kept;
    std::optional<pid_t> found;
    bool dropped = false;
    for (std::size_t i = 0; i < list->size(); ++i) {
        const std::string& l = list->lines()[i];
        // Lines past the first kMaxLines are not parsed, so they are kept unchanged and never
        // match.
        auto p = i < kMaxLines ? parse(l) : std::nullopt;
        if (p && !alive(p->owner)) {
            dropped = true;
            continue;
        }
        if (p && !found && key(p->path) == wanted) found = p->owner;
        kept.push_back(l);
    }
    // The file is rewritten only when a dead owner's line was dropped.
    if (dropped) text::LineList(std::move(kept)).save(file_);
    return found;
}

}  // namespace qz::store
