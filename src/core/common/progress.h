// How long work reports how far it got and learns that it should stop. The
// working thread updates it; any other thread may read it or cancel.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>

namespace qz {

class Progress {
  public:
    struct State {
        std::uint64_t done = 0;
        std::uint64_t total = 0;  // 0: not known
        std::string text;
        bool cancelled = false;
    };

    // Called on the working thread after updates, at most every `every`
    // (and at every new range or text): for a front end that draws on the
    // same thread, such as the CLI's progress line.
    void setObserver(std::function<void(const State&)> observer,
                     std::chrono::milliseconds every = std::chrono::milliseconds(100)) {
        observer_ = std::move(observer);
        every_ = every;
    }

    void setRange(std::uint64_t total) {
        {
            std::lock_guard lock(m_);
            state_.total = total;
            state_.done = 0;
        }
        notify(true);
    }
    void step(std::uint64_t n = 1) {
        {
            std::lock_guard lock(m_);
            state_.done += n;
        }
        notify(false);
    }
    void setText(std::string text) {
        {
            std::lock_guard lock(m_);
            state_.text = std::move(text);
        }
        notify(true);
    }
    void cancel() { cancelled_.store(true, std::memory_order_relaxed); }
    bool cancelled() const { return cancelled_.load(std::memory_order_relaxed); }

    State state() const {
        std::lock_guard lock(m_);
        State s = state_;
        s.cancelled = cancelled();
        return s;
    }

  private:
    void notify(bool now) {
        if (!observer_) return;
        const auto t = std::chrono::steady_clock::now();
        if (!now && t - last_ < every_) return;
        last_ = t;
        observer_(state());
    }

    mutable std::mutex m_;
    State state_;
    std::atomic<bool> cancelled_{false};
    std::function<void(const State&)> observer_;
    std::chrono::milliseconds every_{100};
    std::chrono::steady_clock::time_point last_{};
};

}  // namespace qz
