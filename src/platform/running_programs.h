// Programs started for executable Pages. Showing such a Page again while
// its program runs brings that program forward instead of starting it a
// second time. 300 slots; a slot is free again once its file is gone or
// its process has ended.
#pragma once

#include <cstddef>
#include <filesystem>
#include <vector>

namespace qz::platform {

class RunningPrograms {
  public:
    static constexpr std::size_t kSlots = 300;
    enum class Outcome { Started, BroughtForward, Failed, Full };

    // The process of the program of `file` while it runs, else 0.
    long processOf(const std::filesystem::path& file) const;
    bool running(const std::filesystem::path& file) const { return processOf(file) != 0; }
    // Brings the running program of `file` forward, or starts it in its
    // own folder: a program of this system directly, anything else (a
    // Windows program) through the desktop's program for its type.
    Outcome open(const std::filesystem::path& file);

  private:
    struct Slot {
        std::filesystem::path file;
        long pid = 0;
    };
    std::vector<Slot> slots_;
};

// Whether `file` is a program of this system (an ELF file).
bool isNativeProgram(const std::filesystem::path& file);

}  // namespace qz::platform
