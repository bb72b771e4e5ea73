// The error log: one line per entry, the message, two blanks and the local
// time "yyyy-mm-dd hh:nn:ss". Writing it must never raise a second error.
#pragma once

#include <ctime>
#include <filesystem>
#include <string>
#include <string_view>

namespace qz::text {

// The line for `message` at `when` (local time), without the line break.
std::string errorLogLine(std::string_view message, std::time_t when);

// Appends the line with CR LF; every failure is ignored.
void appendErrorLog(const std::filesystem::path& logFile, std::string_view message);
void appendErrorLog(const std::filesystem::path& logFile, std::string_view message,
                    std::time_t when);

}  // namespace qz::text
