// Identities and times every layer stamps things with.
#pragma once

#include <chrono>
#include <string>

namespace qz {

// A new GUID in braces, 38 characters, upper-case hex.
std::string newGuid();

// "yyyy-mm-dd hh:nn:ss" in local time.
std::string timestamp(std::chrono::system_clock::time_point when = std::chrono::system_clock::now());

// A uniformly drawn number in [0, n), from a per-thread generator.
unsigned randomBelow(unsigned n);

}  // namespace qz
