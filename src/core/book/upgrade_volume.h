// Upgrade volumes: a Book saved as an upgrade of another, already published
// Reader build (the main file), carrying the main file's upgrade password.
// The password is verified against the main file's verifier, never read
// back from it.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "book/open_book.h"
#include "common/result.h"
#include "format/settings_block.h"

namespace qz::store {

struct UpgradeMain {
    std::filesystem::path main;
    std::filesystem::path volume;  // beside it: BOOKID-n.wsj, the first n free
    SettingsBlock settings;        // the main file's, with its verifier
};

// Checks a chosen main file. Nothing (no message) when it holds no Book;
// an error whose message the user is shown when it cannot take volumes.
Result<std::optional<UpgradeMain>> checkUpgradeMain(const std::filesystem::path& main);

// Saves `book` as a volume of `main` when `typed` is the main file's
// upgrade password, attached at tree level `level`; the Book's own upgrade
// password is back in place afterwards.
Status saveUpgradeVolume(OpenBook& book, const UpgradeMain& main, std::string_view typed,
                         int level);

}  // namespace qz::store
