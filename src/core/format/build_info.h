// What a Reader build says about itself: its version strings and its icon.
// An ELF program has no resource section to patch, so these travel as a
// block of their own between the program and the Book (see
// embedded_book.h); the about box and --version read them back.
//
// Block layout: u32 text length, the text ("key=value" lines, CR LF, GBK),
// then the icon: a single-image icon file, or nothing.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "common/result.h"

namespace qz::store {

class DataFile;

// A version-string key and the characters its slot holds.
struct VersionSlot {
    std::string_view key;
    std::size_t chars;
};
// The text keys, in the order they are listed. "FILEVERSIONINFO" (the
// fixed version a.b.c.d) is kept apart.
inline constexpr std::array<VersionSlot, 9> kVersionSlots{{
    {"FileDescription", 80},
    {"LegalCopyright", 80},
    {"ProductName", 80},
    {"CompanyName", 80},
    {"InternalName", 80},
    {"Comments", 80},
    {"LegalTrademarks", 80},
    {"OriginalFilename", 80},
    {"ProductVersion", 20},
}};
inline constexpr std::string_view kFixedVersionKey = "FILEVERSIONINFO";

struct BuildInfo {
    // Key and GBK value, in the order set.
    std::vector<std::pair<std::string, std::string>> values;
    std::vector<std::uint8_t> icon;

    // The value as a slot holds it (cut to its width); "" when unset.
    std::string value(std::string_view key) const;
    // Sets a value, cut to its slot's width at a character boundary.
    void set(std::string_view key, std::string_view gbkValue);
    bool empty() const { return values.empty() && icon.empty(); }
};

// The value cut to `chars` bytes of GBK without splitting a character;
// trailing spaces (the slot's padding) dropped.
std::string slotValue(std::string_view gbkValue, std::size_t chars);

// The fixed file version of "a.b.c.d": each part modulo 256. A part counts
// when a dot follows it; the fourth also without one; so "2.5.1" gives
// 2.5.0.0. A part that is no number gives 0.
std::array<std::uint8_t, 4> fixedFileVersion(std::string_view value);

std::vector<std::uint8_t> encodeBuildInfo(const BuildInfo& info);
std::optional<BuildInfo> decodeBuildInfo(std::span<const std::uint8_t> block);

// Appends the block and its footer to a program being built.
Status appendBuildInfo(DataFile& file, const BuildInfo& info);
// The build information of a Reader build; nullopt for any other file.
std::optional<BuildInfo> readBuildInfo(const DataFile& file);
std::optional<BuildInfo> readBuildInfo(const std::filesystem::path& file);

}  // namespace qz::store
