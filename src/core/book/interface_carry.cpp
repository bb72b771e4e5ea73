/*
 * Decides which files of a settings folder's "qzdinid.files" side folder are interface files, and
 * mirrors them into an unpacked image folder, together with the "qzdinid" file and the "btpic"
 * icon folder. The image is first cleared of every interface file it held, then refilled only when
 * the settings folder has some. Every file system error lands in an error_code and is ignored, so
 * a failed removal or copy just leaves that one file as it was.
 */
#include "book/interface_carry.h"

#include <string>
#include <string_view>
#include <vector>

namespace qz::store {
namespace fs = std::filesystem;

namespace {

// The names that belong to the interface settings; the settings export's
// own files (the software record, the EXE icon, "qzdinipz") are not
// among them.
bool isInterfaceFile(const std::string& name) {
    // Fixed names match exactly and case-sensitively.
    static constexpr std::string_view kFixed[] = {"bookset.ini", "qzwz", "about.dat"};
    for (std::string_view n : kFixed)
        if (name == n) return true;
    // Only 11.bmp through 20.bmp count; "10.bmp" or "21.bmp" do not.
    for (int i = 11; i <= 20; ++i)
        if (name == std::to_string(i) + ".bmp") return true;
    static constexpr std::string_view kRoles[] = {"softbkimg",  "windowtb",   "softmlimg",
                                                  "qzbkimage",  "softtblimg", "leftbkimg",
                                                  "rightbkimg", "allbkimg"};
    // Role names match by stem with any extension or none: "leftbkimg.jpg" and "leftbkimg" count.
    // Since rfind takes the last dot, "allbkimg.old.png" has the stem "allbkimg.old" and does not
    // count.
    const auto dot = name.rfind('.');
    const std::string_view stem =
        std::string_view(name).substr(0, dot == std::string::npos ? name.size() : dot);
    for (std::string_view r : kRoles)
        if (stem == r) return true;
    return false;
}

constexpr const char* kIconFolder = "btpic";

}  // namespace

// Answers true at the first hit: a "qzdinid" file, a "btpic" folder (even an empty one), or one
// interface file in the side folder. A missing side folder sets ec, and the loop does not run.
bool hasInterfaceFiles(const fs::path& settingsFolder) {
    std::error_code ec;
    if (settingsFolder.empty()) return false;
    if (fs::is_regular_file(settingsFolder / "qzdinid", ec)) return true;
    const fs::path side = settingsFolder / "qzdinid.files";
    if (fs::is_directory(side / kIconFolder, ec)) return true;
    for (auto it = fs::directory_iterator(side, ec); !ec && it != fs::directory_iterator();
         it.increment(ec))
        if (it->is_regular_file(ec) && isInterfaceFile(it->path().filename().string())) return true;
    return false;
}

void carryInterfaceFiles(const fs::path& settingsFolder, const fs::path& imageFolder) {
    std::error_code ec;
    // What the Book carried before goes, so that a picture the author
    // removed is not shown by the next reader.
    fs::remove(imageFolder / "qzdinid", ec);
    fs::remove_all(imageFolder / kIconFolder, ec);
    // Paths are collected first and removed afterwards, so nothing is deleted while the directory
    // is being iterated.
    std::vector<fs::path> old;
    for (auto it = fs::directory_iterator(imageFolder, ec); !ec && it != fs::directory_iterator();
         it.increment(ec))
        if (it->is_regular_file(ec) && isInterfaceFile(it->path().filename().string()))
            old.push_back(it->path());
    for (const fs::path& p : old) fs::remove(p, ec);
    // This check comes after the clearing, so a settings folder without interface files leaves the
    // image with none.
    if (!hasInterfaceFiles(settingsFolder)) return;
    fs::create_directories(imageFolder, ec);
    const auto copy = fs::copy_options::overwrite_existing;
    if (fs::is_regular_file(settingsFolder / "qzdinid", ec))
        fs::copy_file(settingsFolder / "qzdinid", imageFolder / "qzdinid", copy, ec);
    const fs::path side = settingsFolder / "qzdinid.files";
    // Only top-level files of the side folder with interface names are copied, and they go flat
    // into the image folder. A separate error_code per file keeps a failed copy from ending the
    // iteration.
    for (auto it = fs::directory_iterator(side, ec); !ec && it != fs::directory_iterator();
         it.increment(ec)) {
        const std::string name = it->path().filename().string();
        std::error_code e;
        if (it->is_regular_file(e) && isInterfaceFile(name))
            fs::copy_file(it->path(), imageFolder / name, copy, e);
    }
    // Every regular file in "btpic" is copied whatever its name; subfolders in it are skipped.
    if (fs::is_directory(side / kIconFolder, ec)) {
        fs::create_directories(imageFolder / kIconFolder, ec);
        for (auto it = fs::directory_iterator(side / kIconFolder, ec);
             !ec && it != fs::directory_iterator(); it.increment(ec)) {
            std::error_code e;
            if (it->is_regular_file(e))
                fs::copy_file(it->path(), imageFolder / kIconFolder / it->path().filename(), copy,
                              e);
        }
    }
}

}  // namespace qz::store
