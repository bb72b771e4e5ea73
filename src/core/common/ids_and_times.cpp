/*
 * Draws numbers from a per-thread Mersenne Twister seeded once from std::random_device, builds
 * version-4 GUID strings from them, and formats local times.
 */
#include "common/ids_and_times.h"

#include <cstdio>
#include <ctime>
#include <random>

namespace qz {

unsigned randomBelow(unsigned n) {
    thread_local std::mt19937 rng{std::random_device{}()};
    // n must be at least 1: with n = 0, n - 1 wraps to the largest unsigned value.
    return std::uniform_int_distribution<unsigned>(0, n - 1)(rng);
}

std::string newGuid() {
    unsigned char b[16];
    for (auto& x : b) x = static_cast<unsigned char>(randomBelow(256));
    // Byte 6's high nibble becomes 4, so the text shows '4' at index 15, right after the second
    // hyphen.
    b[6] = static_cast<unsigned char>((b[6] & 0x0F) | 0x40);  // version 4
    b[8] = static_cast<unsigned char>((b[8] & 0x3F) | 0x80);  // variant
    char out[40];
    std::snprintf(out, sizeof out,
                  "{%02X%02X%02X%02X-%02X%02X-%02X%02X-%02X%02X-%02X%02X%02X%02X%02X%02X}", b[0],
                  b[1], b[2], b[3], b[4], b[5], b[6], b[7], b[8], b[9], b[10], b[11], b[12], b[13],
                  b[14], b[15]);
    return out;
}

std::string timestamp(std::chrono::system_clock::time_point when) {
    std::time_t t = std::chrono::system_clock::to_time_t(when);
    std::tm tm{};
    localtime_r(&t, &tm);
    char out[64];
    std::snprintf(out, sizeof out, "%04d-%02d-%02d %02d:%02d:%02d", tm.tm_year + 1900,
                  tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec);
    return out;
}

}  // namespace qz
