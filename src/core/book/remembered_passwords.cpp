/*
 * Keeps Book verifiers as lowercase hex, one per line, in file_: knows() scans the whole file for
 * an exact line, and remember() appends a line only when knows() finds none.
 */
#include "book/remembered_passwords.h"

#include <string>

#include "text/atomic_file.h"

namespace qz::store {

namespace {

std::string hex(std::span<const std::uint8_t> bytes) {
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string out;
    for (std::uint8_t b : bytes) {
        out += kDigits[b >> 4];
        out += kDigits[b & 15];
    }
    return out;
}

}  // namespace

bool RememberedPasswords::knows(std::span<const std::uint8_t> field) const {
    const auto all = text::readWholeFile(file_, 4u << 20);
    if (!all) return false;
    const std::string line = hex(field);
    // A hit counts only when it fills a whole line: "ab" inside the line "0ab1" is skipped.
    for (std::size_t at = all->find(line); at != std::string::npos; at = all->find(line, at + 1))
        if ((at == 0 || (*all)[at - 1] == '\n') &&
            (at + line.size() == all->size() || (*all)[at + line.size()] == '\n'))
            return true;
    return false;
}

bool RememberedPasswords::remember(std::span<const std::uint8_t> field) const {
    return knows(field) || text::appendPrivately(file_, hex(field) + "\n");
}

}  // namespace qz::store
