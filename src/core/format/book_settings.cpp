/*
 * Reads and writes the publishing choices kept in a Book's settings block and header: the title
 * and tip text, the hidden menu flags and the toolbar icon offsets. It also handles the settings
 * exchange file, where the writer and the reader share one layout: an 8-byte prefix, then the
 * block, then the header. When a file is taken over, only the block ranges in kPublishing and two
 * header values are copied. confinedName reduces a file name read from such a file to its last
 * component.
 */
#include "format/book_settings.h"

#include <algorithm>

#include "common/byte_io.h"
#include "format/book_format.h"
#include "text/gbk_bytes.h"

namespace qz::store {
namespace {

// bookTitle splits at the first occurrence of this mark, so any later occurrence stays part of the
// tip.
constexpr std::string_view kTipMark = "!end!";

// Where each menu flag lies; the last is stored plain.
constexpr std::array<std::uint16_t, kBookMenuCount> kMenuOffsets = {
    151, 152, 153, 154, 155, 156, 157, 158, 170, 171, 172, 173, 174, 175, 176, 290, 289, 356};
// The salt that every encoded menu flag is offset by; it lies just before the first menu offset.
constexpr std::size_t kSaltOffset = 150;
// Each encoded flag's pair of constants: shown stores salt + base, hidden
// salt + base + step; a block of zeros reads as all shown.
constexpr std::uint8_t base(std::size_t i) {
    // For flag 0 with salt 10, shown stores 10 + 3 = 13 and hidden stores 13 + 41 = 54.
    return static_cast<std::uint8_t>(3 + i * 5);
}
constexpr std::uint8_t step(std::size_t i) {
    return static_cast<std::uint8_t>(41 + i * 7);
}

// Indexed by the value of BookIcon, so the order here must follow that enum.
constexpr std::array<std::uint16_t, kBookIconCount> kIconOffsets = {492, 493, 494, 495, 496,
                                                                    408, 428, 585, 612, 355};

// Half-open [from, to) byte ranges of the settings block that takeSettingsExchangeFile copies;
// every byte outside them stays the open Book's own.
constexpr std::pair<std::uint16_t, std::uint16_t> kPublishing[] = {
    {0, 129},                                        // title and tip
    {150, 159},                                      // hidden menus and their salt
    {170, 177}, {224, 232},                          // opening screen times
    {289, 291}, {304, 305},                          // music at start
    {354, 359},                                      // zoom icons, page steps, auto-scroll
    {364, 365}, {372, 374}, {375, 377}, {380, 388},  // opening screen size
    {408, 410}, {428, 430}, {436, 437}, {440, 441}, {444, 456},  // closing screen
    {480, 482}, {492, 497}, {512, 513}, {549, 550}, {552, 554},
    {556, 557}, {560, 564},  // home icon Directory
    {578, 579}, {585, 586}, {595, 598}, {601, 605}, {612, 613},
};
constexpr std::size_t kFloatingWindow = 218;  // header byte

}  // namespace

BookTitle bookTitle(const SettingsBlock& block) {
    const std::string text = block.bookText();
    // Without the mark, the whole text is the title and the tip is empty.
    const std::size_t mark = text::find(text, kTipMark);
    if (mark == std::string::npos) return {text, {}};
    return {text.substr(0, mark), text.substr(mark + kTipMark.size())};
}

void setBookTitle(SettingsBlock& block, std::string_view title, std::string_view tip) {
    std::string text(text::cutToBytes(title, kBookTitleBytes));
    tip = text::cutToBytes(tip, kBookTipBytes);
    // An empty tip adds no mark. A 60-byte title with an 80-byte tip makes 145 bytes, and the
    // final cut to 128 drops the last 17 bytes of the tip.
    if (!tip.empty()) text += std::string(kTipMark) + std::string(tip);
    // Together they may be longer than the field: the tip is shortened.
    block.setBookText(text::cutToBytes(text, 128));
}

HiddenMenus hiddenMenus(const SettingsBlock& block) {
    HiddenMenus out{};
    const auto& b = block.bytes();
    const std::uint8_t salt = b[kSaltOffset];
    for (std::size_t i = 0; i + 1 < kBookMenuCount; ++i)
        out[i] = static_cast<std::uint8_t>(b[kMenuOffsets[i]] - salt - base(i)) == step(i);
    // NextPage counts as hidden only when its byte is exactly 1.
    out[kBookMenuCount - 1] = b[kMenuOffsets.back()] == 1;
    return out;
}

void setHiddenMenus(SettingsBlock& block, const HiddenMenus& hidden, std::uint8_t salt) {
    auto& b = block.bytes();
    b[kSaltOffset] = salt;
    for (std::size_t i = 0; i + 1 < kBookMenuCount; ++i)
        b[kMenuOffsets[i]] = static_cast<std::uint8_t>(salt + base(i) + (hidden[i] ? step(i) : 0));
    b[kMenuOffsets.back()] = hidden.back() ? 1 : 0;
}

std::size_t bookIconOffset(BookIcon icon) {
    return kIconOffsets[static_cast<std::size_t>(icon)];
}

std::string settingsExchangeFile(const BookHeader& header, const SettingsBlock& block) {
    // The prefix is int32 1 followed by the block size, both little-endian;
    // takeSettingsExchangeFile refuses a file whose prefix differs.
    std::string out(8, '\0');
    writeLE<std::int32_t>(std::span(reinterpret_cast<std::uint8_t*>(out.data()), 8), 0, 1);
    writeLE<std::int32_t>(std::span(reinterpret_cast<std::uint8_t*>(out.data()), 8), 4,
                          static_cast<std::int32_t>(format::kSettingsBlockBytes));
    const auto written = block.written();
    out.append(reinterpret_cast<const char*>(written.data()), written.size());
    out.append(reinterpret_cast<const char*>(header.bytes().data()), header.bytes().size());
    return out;
}

Status takeSettingsExchangeFile(std::span<const std::uint8_t> file, BookHeader& header,
                                SettingsBlock& block) {
    const std::size_t blockBytes = format::kSettingsBlockBytes;
    // The file must hold the prefix, a whole block and a whole header; any bytes after them are
    // ignored.
    if (file.size() < 8 + blockBytes + format::kHeaderBytes || readLE<std::int32_t>(file, 0) != 1 ||
        readLE<std::int32_t>(file, 4) != static_cast<std::int32_t>(blockBytes))
        return makeError(ErrorCode::Format, "文件格式错误！");
    const auto theirs = file.subspan(8, blockBytes);
    const BookHeader theirHeader(file.subspan(8 + blockBytes, format::kHeaderBytes));
    for (auto [from, to] : kPublishing)
        std::copy(theirs.begin() + from, theirs.begin() + to, block.bytes().begin() + from);
    header.bytes()[kFloatingWindow] = theirHeader.bytes()[kFloatingWindow];
    // Only the two modes the window offers; the code is drawn anew.
    if (auto mode = theirHeader.openMode();
        mode && (*mode == OpenMode::Normal || *mode == OpenMode::Browse) &&
        header.openMode() != mode)
        header.setOpenMode(*mode);
    return Ok{};
}

std::span<const std::pair<std::uint16_t, std::uint16_t>> publishingBlockRanges() {
    return kPublishing;
}

std::optional<std::string> confinedName(std::string_view name) {
    // Either separator counts, so C:\a\b.txt and a/b.txt both give b.txt; a name ending in a
    // separator leaves nothing and is refused.
    const std::size_t slash = name.find_last_of("\\/");
    if (slash != std::string_view::npos) name.remove_prefix(slash + 1);
    // A colon left in the name, as in C:b.txt, is refused, so a drive prefix without a separator
    // cannot pass.
    if (name.empty() || name == "." || name == ".." || name.find(':') != std::string_view::npos)
        return std::nullopt;
    return std::string(name);
}

}  // namespace qz::store
