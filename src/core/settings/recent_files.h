// The recently opened Books ("重新打开(&R)"): nine entries, most recent
// first, kept in "reopenf1.re" up to the terminator line "end", and the
// ring of 30 slots of every recorded path in the ini file.
#pragma once

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace qz::settings {

class RecentFiles {
  public:
    static constexpr std::size_t kEntries = 9;
    static constexpr int kHistorySlots = 30;

    // `listFile` is "reopenf1.re", `iniFile` "qzdinipz.ini". Paths are the
    // stored GBK texts.
    RecentFiles(std::filesystem::path listFile, std::filesystem::path iniFile);

    // Reads the list (start-up) and rebuilds it without recording.
    void load();
    // Mode 1 after a Book was opened or saved puts `path` first; mode 0
    // only refreshes. Every recorded path also goes into the history ring.
    void record(std::string_view path, int mode, bool readingMode);
    // Empties the list (the history ring is kept).
    void clear();

    // The entries the menu shows, in order.
    const std::vector<std::string>& entries() const { return shown_; }
    // Menu caption of entry n (1-based): "&" + n + " " + path.
    std::string caption(std::size_t n) const;

    // Replaced by tests: whether a listed file still exists.
    std::function<bool(const std::string&)> exists;

  private:
    void rebuild(bool readingMode);

    std::filesystem::path listFile_;
    std::filesystem::path iniFile_;
    std::vector<std::string> entries_;  // up to nine, "" for empty slots
    std::vector<std::string> shown_;
};

}  // namespace qz::settings
