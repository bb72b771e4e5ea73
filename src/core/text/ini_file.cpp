/*
 * Keeps an ini file as its list of lines and answers each read or write by scanning those lines
 * again, so comments, blank lines and other content come back out of serialize as they went in. A
 * section runs from its header line up to the next header. Section and key names match without
 * regard to ASCII case or surrounding blanks, and the first match wins. A write replaces, inserts
 * or removes a single line, and save writes the whole text through writeFileAtomically. The free
 * iniRead and iniWrite functions each load, query or edit, and save a file in one call.
 */
#include "text/ini_file.h"

#include <charconv>
#include <limits>

#include "text/atomic_file.h"
#include "text/gbk_bytes.h"
#include "text/line_list.h"

namespace qz::text {
namespace {

constexpr std::size_t npos = std::string::npos;

// The name inside "[name]" of a header line, or nullopt.
std::optional<std::string_view> sectionName(std::string_view line) {
    std::string_view t = trim(line);
    // Text after the closing bracket is ignored: "[a] x" names "a", and "[]" gives an empty name.
    if (t.size() < 2 || t.front() != '[') return std::nullopt;
    std::size_t close = t.find(']');
    if (close == std::string_view::npos) return std::nullopt;
    return trim(t.substr(1, close - 1));
}

// Splits "key=value"; nullopt for comments and lines without '='.
std::optional<std::pair<std::string_view, std::string_view>> keyValue(std::string_view line) {
    std::string_view t = trim(line);
    if (t.empty() || t.front() == ';') return std::nullopt;
    // Only the first '=' splits, so "a=b=c" has key "a" and value "b=c".
    std::size_t eq = t.find('=');
    if (eq == std::string_view::npos) return std::nullopt;
    return std::make_pair(trim(t.substr(0, eq)), trim(t.substr(eq + 1)));
}

std::string_view firstLine(std::string_view s) {
    std::size_t cut = s.find_first_of("\r\n");
    // Lets setValue cut a key, value or section at the first line break, so one write can add only
    // one line.
    return cut == std::string_view::npos ? s : s.substr(0, cut);
}

}  // namespace

IniFile IniFile::parse(std::string_view bytes) {
    IniFile ini;
    ini.lines_ = splitLines(bytes);
    return ini;
}

IniFile IniFile::load(const std::filesystem::path& path) {
    auto bytes = readWholeFile(path);
    // A file that cannot be read gives an empty IniFile, not an error.
    return bytes ? parse(*bytes) : IniFile{};
}

std::size_t IniFile::findSection(std::string_view section) const {
    for (std::size_t i = 0; i < lines_.size(); ++i) {
        auto name = sectionName(lines_[i]);
        // The first header with this name wins; a later header with the same name is never found
        // by lookups.
        if (name && equalsNoCase(*name, trim(section))) return i;
    }
    return npos;
}

std::size_t IniFile::sectionEnd(std::size_t header) const {
    std::size_t i = header + 1;
    while (i < lines_.size() && !sectionName(lines_[i])) ++i;
    return i;
}

std::size_t IniFile::findKey(std::size_t header, std::string_view key) const {
    std::size_t end = sectionEnd(header);
    for (std::size_t i = header + 1; i < end; ++i) {
        auto kv = keyValue(lines_[i]);
        // Only the first matching key in the section is seen; later duplicates stay in the file,
        // untouched by value, setValue and removeKey.
        if (kv && equalsNoCase(kv->first, trim(key))) return i;
    }
    return npos;
}

std::optional<std::string> IniFile::value(std::string_view section, std::string_view key) const {
    std::size_t header = findSection(section);
    if (header == npos) return std::nullopt;
    std::size_t line = findKey(header, key);
    if (line == npos) return std::nullopt;
    std::string_view v = keyValue(lines_[line])->second;
    // Strips one pair of matching quotes: "\"a b\"" gives "a b", "\"\"" gives an empty string, and
    // "\"a'" stays as written.
    if (v.size() >= 2 && (v.front() == '"' || v.front() == '\'') && v.back() == v.front())
        v = v.substr(1, v.size() - 2);
    return std::string(v);
}

std::string IniFile::readString(std::string_view section, std::string_view key,
                                std::string_view def) const {
    auto v = value(section, key);
    return v ? *v : std::string(def);
}

std::int32_t IniFile::readInt(std::string_view section, std::string_view key,
                              std::int32_t def) const {
    auto v = value(section, key);
    if (!v) return def;
    // A value that does not parse or does not fit in 32 bits falls back to def.
    return parseIniInt(*v).value_or(def);
}

bool IniFile::hasSection(std::string_view section) const {
    return findSection(section) != npos;
}

std::vector<std::string> IniFile::keys(std::string_view section) const {
    std::vector<std::string> out;
    std::size_t header = findSection(section);
    if (header == npos) return out;
    std::size_t end = sectionEnd(header);
    for (std::size_t i = header + 1; i < end; ++i)
        if (auto kv = keyValue(lines_[i])) out.emplace_back(kv->first);
    return out;
}

void IniFile::setValue(std::string_view section, std::string_view key, std::string_view value) {
    // Key trimmed, value kept as given up to its first line break; reading trims the value again.
    std::string line = std::string(trim(firstLine(key))) + "=" + std::string(firstLine(value));
    std::size_t header = findSection(section);
    if (header == npos) {
        // A new section goes at the end of the file.
        lines_.push_back("[" + std::string(trim(firstLine(section))) + "]");
        lines_.push_back(std::move(line));
        return;
    }
    std::size_t at = findKey(header, key);
    if (at != npos) {
        lines_[at] = std::move(line);
        return;
    }
    // After the section's last non-blank line, so blank separators stay below.
    std::size_t end = sectionEnd(header);
    while (end > header + 1 && trim(lines_[end - 1]).empty()) --end;
    lines_.insert(lines_.begin() + static_cast<std::ptrdiff_t>(end), std::move(line));
}

void IniFile::setInt(std::string_view section, std::string_view key, std::int32_t value) {
    setValue(section, key, std::to_string(value));
}

void IniFile::removeKey(std::string_view section, std::string_view key) {
    std::size_t header = findSection(section);
    if (header == npos) return;
    std::size_t at = findKey(header, key);
    // Removes only the first matching line.
    if (at != npos) lines_.erase(lines_.begin() + static_cast<std::ptrdiff_t>(at));
}

std::string IniFile::serialize() const {
    return joinLines(lines_);
}

bool IniFile::save(const std::filesystem::path& path) const {
    return writeFileAtomically(path, serialize());
}

std::optional<std::int32_t> parseIniInt(std::string_view text) {
    std::string_view t = trim(text);
    bool negative = false;
    if (!t.empty() && (t.front() == '-' || t.front() == '+')) {
        negative = t.front() == '-';
        t.remove_prefix(1);
    }
    int base = 10;
    // Sign comes first, then "$" or "0x": "-$10" gives -16.
    if (!t.empty() && t.front() == '$') {
        base = 16;
        t.remove_prefix(1);
    } else if (t.size() > 2 && t[0] == '0' && (t[1] == 'x' || t[1] == 'X')) {
        base = 16;
        t.remove_prefix(2);
    }
    if (t.empty()) return std::nullopt;
    std::int64_t v = 0;
    auto [end, ec] = std::from_chars(t.data(), t.data() + t.size(), v, base);
    // The whole remainder must be digits of the base; trailing text fails.
    if (ec != std::errc{} || end != t.data() + t.size()) return std::nullopt;
    if (negative) v = -v;
    // Hexadecimal may spell a negative 32-bit value ("$FFFFFFFF" is -1).
    if (base == 16 && v > std::numeric_limits<std::int32_t>::max() && v <= 0xFFFFFFFFll)
        v -= 0x100000000ll;
    // Values still outside the 32-bit range fail, for example "-$FFFFFFFF".
    if (v < std::numeric_limits<std::int32_t>::min() ||
        v > std::numeric_limits<std::int32_t>::max())
        return std::nullopt;
    return static_cast<std::int32_t>(v);
}

std::string iniReadString(const std::filesystem::path& file, std::string_view section,
                          std::string_view key, std::string_view def) {
    return IniFile::load(file).readString(section, key, def);
}

std::int32_t iniReadInt(const std::filesystem::path& file, std::string_view section,
                        std::string_view key, std::int32_t def) {
    return IniFile::load(file).readInt(section, key, def);
}

bool iniWriteString(const std::filesystem::path& file, std::string_view section,
                    std::string_view key, std::string_view value) {
    std::error_code ec;
    IniFile ini;
    // When the file does not exist, a new one holding just this section and key is written.
    if (std::filesystem::exists(file, ec)) {
        // A file that exists but cannot be read is left alone rather than
        // replaced by one holding only this key.
        auto bytes = readWholeFile(file);
        if (!bytes) return false;
        ini = IniFile::parse(*bytes);
    }
    ini.setValue(section, key, value);
    return ini.save(file);
}

bool iniWriteInt(const std::filesystem::path& file, std::string_view section, std::string_view key,
                 std::int32_t value) {
    // Written in decimal, so readInt parses it back to the same value.
    return iniWriteString(file, section, key, std::to_string(value));
}

}  // namespace qz::text
