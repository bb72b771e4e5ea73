// Office documents to PDF through one LibreOffice kept running for the
// session: started in the background when a Book with Office Pages opens,
// so that showing such a Page costs the conversion alone, not LibreOffice's
// start. A small Python program (LibreOffice's own UNO bridge) drives it;
// where the bridge is missing or fails, the one-shot conversion of
// document_converter.h does the work as before.
//
// Conversions are also kept across sessions in a cache folder, keyed by the
// document's content, so a Page shown again in a later session costs a
// hash and a link. Pages of protected Books are never kept there.
#pragma once

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <thread>

#include "common/result.h"

namespace qz::platform {

class OfficeService {
  public:
    // `work`: where the profile and the lock live (the work root);
    // `cache`: the folder of kept conversions, at most `cacheLimit` bytes.
    OfficeService(std::filesystem::path work, std::filesystem::path cache,
                  std::uint64_t cacheLimit = 512ull << 20);
    ~OfficeService();
    OfficeService(const OfficeService&) = delete;
    OfficeService& operator=(const OfficeService&) = delete;

    // Starts LibreOffice on a thread of its own, if it is not running.
    void warmUp();
    // Writes the PDF of `source` to `pdf`. `keep`: the result may be kept
    // in the cache (and taken from it). Safe from any thread.
    Status convert(const std::filesystem::path& source, const std::filesystem::path& pdf,
                   const std::atomic<bool>& stop, bool keep, int timeoutMs = 120000);

    // Whether the running LibreOffice did the last conversion (tests).
    bool warm() const { return warm_; }

  private:
    struct Helper;
    // With mutex_ held.
    bool ensureHelper();
    Status convertWithHelper(const std::filesystem::path& source, const std::filesystem::path& pdf,
                             const std::atomic<bool>& stop, int timeoutMs);
    std::filesystem::path cached(const std::string& key) const;
    void keepInCache(const std::string& key, const std::filesystem::path& pdf);

    std::filesystem::path work_, cache_;
    std::uint64_t cacheLimit_;
    std::mutex mutex_;
    std::unique_ptr<Helper> helper_;  // guarded by mutex_
    bool helperFailed_ = false;       // the bridge is missing: not tried again
    int profileLock_ = -1;
    std::filesystem::path profile_;
    std::thread warming_;
    std::atomic<bool> warm_{false};
};

}  // namespace qz::platform
