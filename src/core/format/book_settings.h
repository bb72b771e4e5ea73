// What an author decides about a published Book, as its header and settings
// block keep it: the title and tip, the menus and toolbar icons its readers
// do not get, and the settings exchange file (".set4").
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "common/result.h"
#include "format/book_header.h"
#include "format/settings_block.h"

namespace qz::store {

// Title and tip share the block's first ShortString[128] as
// title + "!end!" + tip. GBK; every cut falls on a character boundary.
inline constexpr std::size_t kBookTitleBytes = 60, kBookTipBytes = 80;
struct BookTitle {
    std::string title, tip;
};
BookTitle bookTitle(const SettingsBlock& block);
void setBookTitle(SettingsBlock& block, std::string_view title, std::string_view tip);

// The menus a Reader build can hide, in the order the settings window lists
// them.
enum class BookMenu : std::uint8_t {
    File,
    ReaderBuild,
    Passwords,
    Settings,
    Print,
    Help,
    SoftwareInfo,
    Assistant,
    New,
    Open,
    Save,
    SaveAs,
    ExportText,
    AddBook,
    Reopen,
    Annotation,
    Notes,
    NextPage,  // a plain flag, not encoded
};
inline constexpr std::size_t kBookMenuCount = 18;
using HiddenMenus = std::array<bool, kBookMenuCount>;

HiddenMenus hiddenMenus(const SettingsBlock& block);
// Stores the flags encoded with `salt` (10..109, drawn anew at every
// confirmation) so that the stored bytes change at every save.
void setHiddenMenus(SettingsBlock& block, const HiddenMenus& hidden, std::uint8_t salt);

// The toolbar icons a Reader build can hide (1 = hidden).
enum class BookIcon : std::uint8_t {
    BackForward,
    TreeToggle,
    Home,
    Find,
    Bookmarks,
    Print,
    Options,
    About,
    Music,
    PageSteps,
};
inline constexpr std::size_t kBookIconCount = 10;
std::size_t bookIconOffset(BookIcon icon);

// The settings exchange file: int32 1, int32 656, the settings block, the
// header.
std::string settingsExchangeFile(const BookHeader& header, const SettingsBlock& block);
// Takes over the publishing fields of an exchange file (title and tip,
// options, hidden menus and icons, screen timings, open mode). Record
// counts, area starts and lengths, checksums, the Book id and password
// verifiers stay the open Book's own: a shared file can neither corrupt the
// Book nor replace its passwords.
Status takeSettingsExchangeFile(std::span<const std::uint8_t> file, BookHeader& header,
                                SettingsBlock& block);

// The block bytes a settings exchange file may set.
std::span<const std::pair<std::uint16_t, std::uint16_t>> publishingBlockRanges();

// The plain file name a name read from a shared settings file stands for,
// confined to the folder it is looked for in: the last component of a
// Windows or POSIX path, nothing for "", "." or "..".
std::optional<std::string> confinedName(std::string_view name);

}  // namespace qz::store
