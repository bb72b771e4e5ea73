/*
 * Turns a password into a salted Argon2id verifier kept in a fixed byte field, and reads such
 * fields back. setPassword draws a fresh salt and builds the whole field, and hash widens the salt
 * and shortens the hash. A trailing checksum lets passwordState tell set fields from damaged ones,
 * and passwordMatches hashes the typed text again with the stored salt. The upgrade-password
 * helpers pair the verifier at settings bytes 306..321 with the indicator byte at 305.
 */
#include "format/password_field.h"

#include <sodium.h>

#include "format/settings_block.h"

#include <algorithm>
#include <array>
#include <vector>

namespace qz::store {

namespace {

constexpr std::uint8_t kMarker = 0xA7;
constexpr std::size_t kSalt = 8;
// The marker, the salt and the checksum byte leave n - 10 bytes of an n-byte field for the hash,
// so the 16-byte upgrade field keeps exactly kMinHash = 6.
constexpr std::size_t kOverhead = 1 + kSalt + 1;
constexpr std::size_t kMinHash = 6;

std::uint8_t check(std::span<const std::uint8_t> bytes) {
    unsigned sum = 0;
    for (std::uint8_t b : bytes) sum += b;
    return static_cast<std::uint8_t>(sum % 251);
}

// Argon2id of `password` with the field's salt (widened to the 16 bytes
// the function takes, the same way every time).
bool hash(std::string_view password, std::span<const std::uint8_t> salt,
          std::span<std::uint8_t> out) {
    if (sodium_init() < 0) return false;
    static constexpr char kContext[] = "qzdoc password field";
    // The 8 stored salt bytes are hashed, keyed by a fixed context string, into the 16 bytes
    // crypto_pwhash takes, so the same salt always widens to the same value.
    std::array<std::uint8_t, crypto_pwhash_SALTBYTES> wide{};
    crypto_generichash(wide.data(), wide.size(), salt.data(), salt.size(),
                       reinterpret_cast<const unsigned char*>(kContext), sizeof kContext - 1);
    std::array<std::uint8_t, 32> full{};
    if (crypto_pwhash(full.data(), full.size(), password.data(), password.size(), wide.data(),
                      crypto_pwhash_OPSLIMIT_INTERACTIVE, crypto_pwhash_MEMLIMIT_INTERACTIVE,
                      crypto_pwhash_ALG_ARGON2ID13) != 0)
        return false;
    // Only the first out.size() bytes are kept, which must be at most 32, and the full hash is
    // then wiped.
    std::copy_n(full.begin(), out.size(), out.begin());
    sodium_memzero(full.data(), full.size());
    return true;
}

}  // namespace

PasswordState passwordState(std::span<const std::uint8_t> field) {
    if (std::all_of(field.begin(), field.end(), [](std::uint8_t b) { return b == 0; }))
        return PasswordState::None;
    if (field.size() < kOverhead + kMinHash || field[0] != kMarker ||
        field.back() != check(field.first(field.size() - 1)))
        return PasswordState::Damaged;
    return PasswordState::Set;
}

bool setPassword(std::span<std::uint8_t> field, std::string_view password) {
    if (field.size() < kOverhead + kMinHash) return false;
    if (password.empty()) {
        std::fill(field.begin(), field.end(), std::uint8_t{0});
        return true;
    }
    if (sodium_init() < 0) return false;
    // The field is built in a copy, so a failed hash leaves the stored field unchanged.
    std::vector<std::uint8_t> next(field.size(), 0);
    next[0] = kMarker;
    randombytes_buf(next.data() + 1, kSalt);
    const auto salt = std::span(next).subspan(1, kSalt);
    if (!hash(password, salt, std::span(next).subspan(1 + kSalt, field.size() - kOverhead)))
        return false;
    next.back() = check(std::span(next).first(next.size() - 1));
    std::copy(next.begin(), next.end(), field.begin());
    return true;
}

bool passwordMatches(std::span<const std::uint8_t> field, std::string_view typed) {
    switch (passwordState(field)) {
        case PasswordState::None:
            return typed.empty();
        case PasswordState::Damaged:
            return false;
        case PasswordState::Set:
            break;
    }
    if (typed.empty()) return false;
    std::vector<std::uint8_t> made(field.size() - kOverhead);
    if (!hash(typed, field.subspan(1, kSalt), made)) return false;
    return sodium_memcmp(made.data(), field.data() + 1 + kSalt, made.size()) == 0;
}

bool setUpgradePassword(SettingsBlock& settings, std::string_view password) {
    if (sodium_init() < 0) return false;
    if (!setPassword(settings.upgradePasswordVerifier(), password)) return false;
    // randombytes_uniform(30) gives 0..29 and randombytes_uniform(205) gives 0..204, so byte 305
    // becomes 11..40 when cleared and 51..255 when set, which matches the > 50 test in
    // hasUpgradePassword.
    settings.upgradePasswordField()[0] =
        password.empty() ? static_cast<std::uint8_t>(11 + randombytes_uniform(30))
                         : static_cast<std::uint8_t>(51 + randombytes_uniform(205));
    return true;
}

bool sameUpgradePassword(const SettingsBlock& book, const SettingsBlock& other) {
    // When either block lacks the indicator, the pair matches only if both lack it.
    if (!book.hasUpgradePassword() || !other.hasUpgradePassword())
        return book.hasUpgradePassword() == other.hasUpgradePassword();
    const auto a = book.upgradePasswordVerifier(), b = other.upgradePasswordVerifier();
    // The whole verifiers, salt included, must be equal byte for byte, and a damaged Book verifier
    // never matches.
    return passwordState(a) == PasswordState::Set &&
           sodium_memcmp(a.data(), b.data(), a.size()) == 0;
}

}  // namespace qz::store
