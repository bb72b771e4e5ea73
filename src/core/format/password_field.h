// Passwords as a Book keeps them: never the password, only a verifier made
// by a salted, slow hash (Argon2id, libsodium's interactive limits), laid
// out in the byte range the format gives each password:
//
//   byte 0            0xA7: a verifier of this layout is stored
//   bytes 1..8        a random salt, drawn anew at every change
//   bytes 9..n-2      the first n-10 bytes of the hash
//   byte n-1          the sum of bytes 0..n-2, modulo 251
//
// (n = 20 for the open and edit passwords of the header, 30 for a
// Directory's password at record bytes 215..244, 16 for the upgrade
// password at settings-block bytes 306..321.) A field of zeros holds
// no password. Anything else does not check out: it is damaged, and no
// password opens it. Comparisons run in constant time.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

namespace qz::store {

enum class PasswordState { None, Set, Damaged };

PasswordState passwordState(std::span<const std::uint8_t> field);
// Stores a verifier of `password` (the bytes as typed, GBK); an empty
// password clears the field. False when the hash could not be made.
bool setPassword(std::span<std::uint8_t> field, std::string_view password);
// Whether `typed` is the password the field holds; never for a damaged
// field. An empty `typed` matches a field without password.
bool passwordMatches(std::span<const std::uint8_t> field, std::string_view typed);

class SettingsBlock;
// Sets (empty: removes) the upgrade password of a Book's settings block.
bool setUpgradePassword(SettingsBlock& settings, std::string_view password);
// Whether an upgrade or volume file's settings carry the Book's upgrade
// password: both none, or the same verifier (it travels with the files
// made from the Book).
bool sameUpgradePassword(const SettingsBlock& book, const SettingsBlock& other);

}  // namespace qz::store
