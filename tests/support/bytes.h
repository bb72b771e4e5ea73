// Test data: reproducible byte patterns.
#pragma once

#include <cstdint>
#include <random>
#include <string>
#include <vector>

namespace qz::test {

using Bytes = std::vector<std::uint8_t>;

// Bytes that do not compress.
inline Bytes randomBytes(std::size_t n, unsigned seed = 1) {
    std::mt19937 rng(seed);
    Bytes b(n);
    for (auto& x : b) x = static_cast<std::uint8_t>(rng());
    return b;
}

// Text-like bytes that compress well.
inline Bytes textBytes(std::size_t n) {
    const std::string unit = "qzdoc \xD6\xD0\xCE\xC4 line of text 0123456789\r\n";
    Bytes b(n);
    for (std::size_t i = 0; i < n; ++i) b[i] = static_cast<std::uint8_t>(unit[i % unit.size()]);
    return b;
}

inline Bytes asBytes(const std::string& s) {
    return Bytes(s.begin(), s.end());
}

}  // namespace qz::test
