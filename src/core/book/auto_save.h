// The automatic-save timer's rule; the GUI owns the timer and asks this on
// every tick. A period of 11,000 ms or less means "hold off" (index runs
// set it so); otherwise a Book with Directories and no data error is saved
// and the period goes back to the configured minutes.
#pragma once

namespace qz::store {

class AutoSaveTimer {
  public:
    static constexpr int kHoldOffMs = 11000;

    explicit AutoSaveTimer(int minutes = 0) { setMinutes(minutes); }

    // 0 minutes switches automatic saving off.
    void setMinutes(int minutes) {
        minutes_ = minutes < 0 ? 0 : minutes;
        periodMs_ = minutes_ * 60000;
    }
    bool enabled() const { return minutes_ > 0; }
    int periodMs() const { return periodMs_; }
    // Others may shorten the period to hold saves off for a while.
    void setPeriodMs(int ms) { periodMs_ = ms; }

    // True when this tick must run the Save command.
    bool tick(bool hasDirectories, bool dataError) {
        if (!enabled() || periodMs_ <= kHoldOffMs || !hasDirectories || dataError) return false;
        periodMs_ = minutes_ * 60000;
        return true;
    }

  private:
    int minutes_ = 0;
    int periodMs_ = 0;
};

}  // namespace qz::store
