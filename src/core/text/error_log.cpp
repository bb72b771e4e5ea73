/*
 * Formats error log lines with a local timestamp and appends them, creating the folder first and
 * swallowing every failure.
 */
#include "text/error_log.h"

#include <cstdio>
#include <fstream>
#include <system_error>

namespace qz::text {

std::string errorLogLine(std::string_view message, std::time_t when) {
    std::tm tm{};
    localtime_r(&when, &tm);
    char stamp[80];
    // tm_year counts from 1900 and tm_mon from 0, hence the offsets; six int fields in this format
    // stay well under 80 bytes.
    std::snprintf(stamp, sizeof stamp, "%04d-%02d-%02d %02d:%02d:%02d", tm.tm_year + 1900,
                  tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec);
    std::string line(message);
    line += "  ";
    line += stamp;
    return line;
}

void appendErrorLog(const std::filesystem::path& logFile, std::string_view message) {
    appendErrorLog(logFile, message, std::time(nullptr));
}

void appendErrorLog(const std::filesystem::path& logFile, std::string_view message,
                    std::time_t when) {
    try {
        std::error_code ec;
        if (logFile.has_parent_path())
            std::filesystem::create_directories(logFile.parent_path(), ec);
        // Binary append keeps the CR LF exactly as written; a failed open simply returns.
        std::ofstream out(logFile, std::ios::binary | std::ios::app);
        if (!out) return;
        std::string line = errorLogLine(message, when);
        line += "\r\n";
        out.write(line.data(), static_cast<std::streamsize>(line.size()));
    } catch (...) {
        // The log is the last resort: nothing may escape from it.
    }
}

}  // namespace qz::text
