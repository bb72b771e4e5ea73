/*
 * Builds and reads the 40-byte footers that say where a Book appended to an executable starts and
 * how long it is. A footer is accepted only when its magic, marker, CRC and sizes all agree with
 * the place it was read from. The lookups below walk these footers backwards from the file's end,
 * and each accepted footer moves the end back to its part's start.
 */
#include "format/embedded_book.h"

#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <random>

#include "common/byte_io.h"
#include "format/book_format.h"
#include "format/data_file.h"

namespace qz::store {
namespace {

// Each magic is 8 bytes with no terminator, and both makeFooter and parseFooter copy and compare
// exactly 8 bytes.
constexpr char kReaderMagic[8] = {'Q', 'Z', 'B', 'O', 'O', 'K', '\r', '\n'};
constexpr char kHelpMagic[8] = {'Q', 'Z', 'H', 'E', 'L', 'P', '\r', '\n'};
constexpr char kInfoMagic[8] = {'Q', 'Z', 'I', 'N', 'F', 'O', '\r', '\n'};
// Markers are drawn from 345 to 345 + 338 - 1 = 682, so every written marker passes parseFooter's
// test of being above 256.
constexpr unsigned kMarkerMin = 345;
constexpr unsigned kMarkerSpan = 338;
// More chained footers than this is not a file we made.
constexpr int kMaxChain = 8;

const char* magicOf(EmbeddedKind kind) {
    switch (kind) {
        case EmbeddedKind::ReaderBook:
            return kReaderMagic;
        case EmbeddedKind::HelpBook:
            return kHelpMagic;
        case EmbeddedKind::BuildInfo:
            return kInfoMagic;
    }
    // Reached only for a value outside the three named kinds, which is then written with the
    // Reader magic.
    return kReaderMagic;
}

std::uint32_t crcOf(std::span<const std::uint8_t> bytes) {
    return static_cast<std::uint32_t>(crc32(0, bytes.data(), static_cast<uInt>(bytes.size())));
}

}  // namespace

std::array<std::uint8_t, kFooterBytes> makeFooter(EmbeddedKind kind, std::uint64_t start,
                                                  std::uint64_t length) {
    std::array<std::uint8_t, kFooterBytes> f{};
    std::memcpy(f.data(), magicOf(kind), 8);
    thread_local std::mt19937 rng{std::random_device{}()};
    std::uint32_t marker =
        kMarkerMin + std::uniform_int_distribution<unsigned>(0, kMarkerSpan - 1)(rng);
    writeLE<std::uint32_t>(f, 8, marker);
    writeLE<std::uint64_t>(f, 16, start);
    writeLE<std::uint64_t>(f, 24, length);
    // The CRC covers bytes 0..31, marker and sizes included; bytes 12..15 and 36..39 stay zero
    // from the value-initialised array.
    writeLE<std::uint32_t>(f, 32, crcOf(std::span(f).first(32)));
    return f;
}

std::optional<EmbeddedBook> parseFooter(std::span<const std::uint8_t> f, std::uint64_t footerEnd) {
    if (f.size() != kFooterBytes) return std::nullopt;
    EmbeddedBook book;
    if (std::memcmp(f.data(), kReaderMagic, 8) == 0)
        book.kind = EmbeddedKind::ReaderBook;
    else if (std::memcmp(f.data(), kHelpMagic, 8) == 0)
        book.kind = EmbeddedKind::HelpBook;
    else if (std::memcmp(f.data(), kInfoMagic, 8) == 0)
        book.kind = EmbeddedKind::BuildInfo;
    else
        return std::nullopt;
    if (readLE<std::uint32_t>(f, 32) != crcOf(f.first(32))) return std::nullopt;
    if (readLE<std::uint32_t>(f, 8) <= 256) return std::nullopt;
    book.start = readLE<std::uint64_t>(f, 16);
    book.length = readLE<std::uint64_t>(f, 24);
    // Keeps the subtraction below from wrapping when the given end is smaller than a footer.
    if (footerEnd < kFooterBytes) return std::nullopt;
    // Build information may be shorter than a Book header, but Reader and help Books must hold at
    // least one.
    if (book.kind != EmbeddedKind::BuildInfo && book.length < format::kHeaderBytes)
        return std::nullopt;
    std::uint64_t footerStart = footerEnd - kFooterBytes;
    // Example: footerEnd 1040 gives footerStart 1000, so a start of 600 is accepted only with a
    // length of 400, which makes the Book fill the whole gap before its footer.
    if (book.start > footerStart || book.length != footerStart - book.start) return std::nullopt;
    return book;
}

namespace {

// Walks the chain of footers from the end of the file, newest first, while
// `visit` returns true; returns where the walk stopped (the end of the part
// before the last footer visited, or the file's end).
template <typename Visit>
std::uint64_t walkFooters(const DataFile& file, Visit visit) {
    std::uint64_t end = file.size();
    for (int i = 0; i < kMaxChain && end >= kFooterBytes; ++i) {
        std::array<std::uint8_t, kFooterBytes> f{};
        if (!file.readAt(end - kFooterBytes, f)) break;
        auto part = parseFooter(f, end);
        if (!part || !visit(*part)) break;
        end = part->start;  // the executable part may carry an older footer
    }
    return end;
}

}  // namespace

std::optional<EmbeddedBook> findEmbeddedBook(const DataFile& file, EmbeddedKind kind) {
    std::optional<EmbeddedBook> found;
    walkFooters(file, [&](const EmbeddedBook& part) {
        if (part.kind == kind) found = part;
        // Returning false once a match is found ends the walk, so the newest footer of the wanted
        // kind wins.
        return !found;
    });
    return found;
}

std::optional<EmbeddedBook> findEmbeddedBook(const std::filesystem::path& path, EmbeddedKind kind) {
    auto file = DataFile::open(path, DataFile::Mode::Read);
    if (!file) return std::nullopt;
    return findEmbeddedBook(*file, kind);
}

Status appendFooter(DataFile& file, EmbeddedKind kind, std::uint64_t start) {
    std::uint64_t end = file.size();
    if (start > end)
        return makeError(ErrorCode::Damaged, "the Book starts past the end of the file");
    // The Book is taken to run to the current end of file, so this must come right after the
    // Book's last byte is written.
    auto f = makeFooter(kind, start, end - start);
    if (!file.append(f)) return makeError(ErrorCode::Write, "cannot write the footer");
    return Ok{};
}

std::uint64_t executablePartLength(const DataFile& file) {
    auto book = findEmbeddedBook(file, EmbeddedKind::ReaderBook);
    return book ? book->start : file.size();
}

std::uint64_t programPartLength(const DataFile& file) {
    // A help Book belongs to the program.
    return walkFooters(
        file, [](const EmbeddedBook& part) { return part.kind != EmbeddedKind::HelpBook; });
}

}  // namespace qz::store
