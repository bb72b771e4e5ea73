// The opening and closing screens of a Book published for browsing, as the
// Book settings stage them: "qdfile" (opening) or "qdfile2" (closing) with
// the extension of their kind, in a folder of the Book's own session, so
// that Books and instances never overwrite each other's screens.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include "common/result.h"

namespace qz::store {

enum class Screen : std::uint8_t { Opening, Closing };

// Where a session stages its screens.
std::filesystem::path screenFolder(const std::filesystem::path& sessionFolder);

// The kind byte a screen file's extension is stored as (".bmp" 0, ".jpg"
// 1, ".gif" 3, ".txt" 4, ".swf" 5, ".htm" 6); nothing for other files.
std::optional<std::uint8_t> screenKind(const std::filesystem::path& file);

// The file name a screen of kind byte `kind` has in the Book; nothing for
// an unknown kind.
std::optional<std::string> screenFileName(Screen which, std::uint8_t kind);

struct ScreenChoice {
    enum class Kind : std::uint8_t { None, File, Text } kind = Kind::None;
    std::filesystem::path file;  // Kind::File
    std::string text;            // Kind::Text, GBK
};

// Replaces the staged screen by `choice`: a file is copied under the fixed
// name with its lower-case extension (a web page with its side folder),
// a text that is not blank is written as ".txt"; every other staged file
// of that screen goes. "None" stages nothing and keeps what is there.
Status stageScreen(const std::filesystem::path& folder, Screen which, const ScreenChoice& choice);

// The staged file of a screen, if any.
std::optional<std::filesystem::path> stagedScreen(const std::filesystem::path& folder,
                                                  Screen which);

}  // namespace qz::store
