// A Book appended to an executable (a Reader build, or the help Book of the
// program itself). An ELF file has no free header area to patch, so the
// layout record travels behind the Book as a fixed-size footer:
//
//   offset  size  field
//   0       8     magic: "QZBOOK\r\n" (Reader build), "QZHELP\r\n" (help Book)
//                 or "QZINFO\r\n" (a Reader build's icon and version strings)
//   8       4     presence marker, 345 .. 682 (above 256 means filled)
//   12      4     reserved, 0
//   16      8     E: length of the executable part
//   24      8     D: length of the Book
//   32      4     CRC-32 of bytes 0..31
//   36      4     reserved, 0
//
// The footer directly follows the Book: E + D + 40 is where it starts.
// A help Book's executable copied into a Reader build keeps its own footer
// inside the executable part, so footers chain backwards. A Reader build
// is: program | build information + footer | Book + footer; its E covers
// the build information, which counts as part of the executable.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>

#include "common/result.h"

namespace qz::store {

class DataFile;

enum class EmbeddedKind { ReaderBook, HelpBook, BuildInfo };

struct EmbeddedBook {
    EmbeddedKind kind = EmbeddedKind::ReaderBook;
    std::uint64_t start = 0;   // E
    std::uint64_t length = 0;  // D
};

constexpr std::size_t kFooterBytes = 40;

// The footer's bytes for a Book of `length` bytes at `start`.
std::array<std::uint8_t, kFooterBytes> makeFooter(EmbeddedKind kind, std::uint64_t start,
                                                  std::uint64_t length);

// Parses a footer that ends at `footerEnd`; nullopt unless magic, marker,
// checksum and sizes all hold (E + D + 40 == footerEnd; a Book is at
// least a header long).
std::optional<EmbeddedBook> parseFooter(std::span<const std::uint8_t> footer,
                                        std::uint64_t footerEnd);

// Looks for an embedded Book of `kind` in the file, following the chain of
// footers from the end. nullopt for an ordinary executable.
std::optional<EmbeddedBook> findEmbeddedBook(const DataFile& file, EmbeddedKind kind);
std::optional<EmbeddedBook> findEmbeddedBook(const std::filesystem::path& file, EmbeddedKind kind);

// Appends the footer for the Book that occupies [start, end of file).
Status appendFooter(DataFile& file, EmbeddedKind kind, std::uint64_t start);

// The executable part of a file that may carry a Reader Book: its length
// (E) when it does, else the whole file's length.
std::uint64_t executablePartLength(const DataFile& file);

// The program a new Reader build starts from: the file without the Book
// and the build information of an earlier build (a help Book stays), so
// that builds made from builds do not grow.
std::uint64_t programPartLength(const DataFile& file);

}  // namespace qz::store
