// Volume files: further Book files (".wsj") beside a Reader build whose
// Directories the Reader appends to its tree. They are named in
// "filelist.txt" (or "data/filelist.txt"), else the build's name + "-1.wsj".
#pragma once

#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "common/result.h"
#include "format/book_file.h"

namespace qz::store {

inline constexpr std::size_t kMaxVolumes = 39;

// The volume files of a Reader build in list order, at most 39, each one
// existing and inside the list's folder (a name that points elsewhere is
// left out).
std::vector<std::filesystem::path> listVolumeFiles(const std::filesystem::path& readerBuild);

// Volume signatures: "!!!qzdchina4!!@", "!!!qzdchina3!!@", "!!!qzdchina2!!@",
// "!!!qzdchina!!!!", or the Book's own signature ending in "@".
bool isVolumeSignature(std::string_view signature, std::string_view bookSignature);

// Whether a volume's upgrade-password field (settings block 305..321)
// matches the Book's own upgrade password.
using UpgradePasswordCheck = std::function<bool(const SettingsBlock& volumeSettings)>;

struct Volume {
    std::filesystem::path file;
    BookFileView view;
};

// Reads a volume's structure; fails with code "not-volume" for a wrong
// signature and "password" when the upgrade password does not match.
Result<Volume> readVolume(const std::filesystem::path& file, std::string_view bookSignature,
                          const UpgradePasswordCheck& passwordMatches);

// "qz" + Book id + ".sj": the combined tree of a Book and its volumes.
std::string combinedTreeFileName(std::string_view bookId);

}  // namespace qz::store
