/*
 * Keeps the reopen list. entries_ holds the loaded or recorded paths; rebuild filters them into
 * shown_ by dropping blanks, the terminator and files the exists hook no longer finds, then writes
 * shown_ back unless in reading mode. record also advances a 30-slot ring in the ini file for
 * every path it sees.
 */
#include "settings/recent_files.h"

#include <algorithm>
#include <system_error>

#include "text/atomic_file.h"
#include "text/gbk_bytes.h"
#include "text/gbk_codec.h"
#include "text/ini_file.h"
#include "text/line_list.h"

namespace qz::settings {

namespace {
constexpr std::string_view kEnd = "end";
}

RecentFiles::RecentFiles(std::filesystem::path listFile, std::filesystem::path iniFile)
    : listFile_(std::move(listFile)), iniFile_(std::move(iniFile)) {
    exists = [](const std::string& gbk) {
        std::error_code ec;
        return std::filesystem::exists(text::gbkToPath(gbk), ec);
    };
}

void RecentFiles::load() {
    entries_.clear();
    if (auto bytes = text::readWholeFile(listFile_, 1 << 20)) {
        for (const auto& line : text::splitLines(*bytes)) {
            // Reading stops at nine lines or at the terminator, whichever comes first; any lines
            // after that are ignored.
            if (entries_.size() == kEntries || line == kEnd) break;
            entries_.emplace_back(text::trim(line));
        }
    }
    rebuild(true);  // nothing to write at start-up
}

void RecentFiles::record(std::string_view rawPath, int mode, bool readingMode) {
    // Paths on Linux are case-sensitive: entries keep their case.
    const std::string path(text::trim(rawPath));
    if (mode == 1 && text::containsNoCase(path, ".exe")) return;

    // The history ring: the next slot after the last used one, 30 wraps to 1.
    text::IniFile ini = text::IniFile::load(iniFile_);
    // Ring step: a stored saopnum of 30 gives 31, which wraps to 1, and a missing value reads as 0
    // and gives 1.
    int slot = ini.readInt("saopfile", "saopnum", 0) + 1;
    if (slot > kHistorySlots || slot < 1) slot = 1;
    ini.setInt("saopfile", "saopnum", slot);
    ini.setValue("saopfile", std::to_string(slot), path);
    ini.save(iniFile_);

    // The path is always removed first, so the list holds no duplicates; in mode 0 or in reading
    // mode it is dropped and not put back.
    std::erase(entries_, path);
    if (mode == 1 && !readingMode) {
        entries_.insert(entries_.begin(), path);
        if (entries_.size() > kEntries) entries_.resize(kEntries);
    }
    rebuild(readingMode);
}

void RecentFiles::rebuild(bool readingMode) {
    shown_.clear();
    for (const auto& e : entries_)
        if (!e.empty() && e != kEnd && exists(e)) shown_.push_back(e);
    entries_ = shown_;
    if (readingMode) return;
    std::vector<std::string> lines = shown_;
    // The terminator is written only when the list is short of nine, which matches load stopping
    // at nine lines without one.
    if (lines.size() < kEntries) lines.emplace_back(kEnd);
    text::writeFileAtomically(listFile_, text::joinLines(lines));
}

void RecentFiles::clear() {
    entries_.clear();
    shown_.clear();
    text::writeFileAtomically(listFile_, "");
}

std::string RecentFiles::caption(std::size_t n) const {
    if (n == 0 || n > shown_.size()) return {};
    return "&" + std::to_string(n) + " " + shown_[n - 1];
}

}  // namespace qz::settings
