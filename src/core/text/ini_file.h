// Ini files with the semantics of the Windows profile functions: sections
// and keys found without regard to ASCII case, values as stored GBK bytes
// without escaping, CR LF line ends, the first of duplicate sections or keys
// wins, and writing a value keeps every other line as it was.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qz::text {

class IniFile {
  public:
    IniFile() = default;
    // Parses the bytes of an ini file (CR LF, LF or CR line ends).
    static IniFile parse(std::string_view bytes);
    // Loads a file; a missing or unreadable file gives an empty IniFile.
    static IniFile load(const std::filesystem::path& path);

    // The value of `key` in `section`, blanks trimmed and one pair of
    // enclosing quotes removed; nullopt when absent.
    std::optional<std::string> value(std::string_view section, std::string_view key) const;
    std::string readString(std::string_view section, std::string_view key,
                           std::string_view def) const;
    // Decimal, or hexadecimal written "$1F"/"0x1F"; anything else gives `def`.
    std::int32_t readInt(std::string_view section, std::string_view key, std::int32_t def) const;
    bool hasSection(std::string_view section) const;
    // Keys of a section in file order.
    std::vector<std::string> keys(std::string_view section) const;

    // Replaces the key's line in place, or adds it at the end of its section,
    // or adds the section at the end. A value is one line: anything from the
    // first line break on is not stored (it would forge further keys).
    void setValue(std::string_view section, std::string_view key, std::string_view value);
    void setInt(std::string_view section, std::string_view key, std::int32_t value);
    void removeKey(std::string_view section, std::string_view key);

    // The file's bytes, every line ended by CR LF.
    std::string serialize() const;
    bool save(const std::filesystem::path& path) const;

  private:
    // Index of the section's header line, or npos.
    std::size_t findSection(std::string_view section) const;
    // Index one past the last line belonging to the section at `header`.
    std::size_t sectionEnd(std::size_t header) const;
    std::size_t findKey(std::size_t header, std::string_view key) const;

    std::vector<std::string> lines_;
};

// One-shot helpers with the profile functions' behaviour: reading a missing
// file or key gives the default; a write creates the folder and ignores any
// failure (the result only says whether it worked).
std::string iniReadString(const std::filesystem::path& file, std::string_view section,
                          std::string_view key, std::string_view def);
std::int32_t iniReadInt(const std::filesystem::path& file, std::string_view section,
                        std::string_view key, std::int32_t def);
bool iniWriteString(const std::filesystem::path& file, std::string_view section,
                    std::string_view key, std::string_view value);
bool iniWriteInt(const std::filesystem::path& file, std::string_view section, std::string_view key,
                 std::int32_t value);

// Parses an integer the way the ini reader does; nullopt when not a number.
std::optional<std::int32_t> parseIniInt(std::string_view text);

}  // namespace qz::text
