/*
 * Checks that an error log line is the message, two blanks and a formatted time, and that
 * appending writes CRLF-ended lines and skips a log it cannot open. The fixture sets TZ to UTC
 * around each test so the expected times are fixed, then restores the earlier value or unsets it.
 */
#include "text/error_log.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "support/temp_dir.h"

namespace qz::text {
namespace {

class ErrorLog : public ::testing::Test {
  protected:
    void SetUp() override {
        const char* tz = std::getenv("TZ");
        if (tz) savedTz_ = tz;
        setenv("TZ", "UTC", 1);
        // tzset makes the C library reread TZ; without it the change might not affect time
        // formatting.
        tzset();
    }
    void TearDown() override {
        if (savedTz_)
            setenv("TZ", savedTz_->c_str(), 1);
        else
            unsetenv("TZ");
        tzset();
    }
    std::optional<std::string> savedTz_;
};

TEST_F(ErrorLog, LineIsMessageTwoBlanksAndTime) {
    // 2026-03-05 07:08:09 UTC
    EXPECT_EQ(errorLogLine("\xB3\xF6\xB4\xED op", 1772694489),
              "\xB3\xF6\xB4\xED op  2026-03-05 07:08:09");
}

TEST_F(ErrorLog, AppendsLinesAndIgnoresFailures) {
    test::TempDir dir;
    auto log = dir / "qzerror.txt";
    // Times are seconds since the epoch: 0 and 60 come out one minute apart.
    appendErrorLog(log, "one", 0);
    appendErrorLog(log, "two", 60);
    EXPECT_EQ(test::readFile(log), "one  1970-01-01 00:00:00\r\ntwo  1970-01-01 00:01:00\r\n");
    // A log that cannot be opened is silently skipped.
    std::filesystem::create_directories(dir / "blocked");
    // A folder cannot be opened as a file, so the call must return quietly without throwing.
    appendErrorLog(dir / "blocked", "lost");
    SUCCEED();
}

}  // namespace
}  // namespace qz::text
