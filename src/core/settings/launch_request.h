// What a start of the program asks for: the instance key that decides
// whether a running instance serves the request, the Directory title to
// show, and the Book path. Sender and receiver compute it with the same
// function, so they always agree.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qz::settings {

inline constexpr std::size_t kMaxInstanceKey = 63;
inline constexpr std::string_view kHelpTitle = "使用帮助";

struct LaunchRequest {
    std::string key;            // lower-cased, at most 63 bytes; empty: none
    std::string titleArgument;  // text after the first ".qzd"
    std::string bookPath;       // the Book named on the command line
    bool startedWithBook = false;
    bool helpBook = false;  // the key names the help Book ("使用帮助" and ".qzd")
};

// The command line as one text: the executable's path in quotes, then the
// arguments separated by blanks.
std::string commandLineOf(std::string_view executable, const std::vector<std::string>& args);

// Splits a command line. The key and the search are lower-cased (ASCII);
// the Book path and the title keep their letter case, since Linux paths
// and Directory titles are case-sensitive.
LaunchRequest parseCommandLine(std::string_view commandLine, std::string_view executable);

// The name the running instance answers to: "qzdocusoft" for such an
// executable, else the key when a real argument is present; nullopt means
// "no group": every start makes a new instance.
std::optional<std::string> instanceName(const LaunchRequest& request, std::string_view commandLine,
                                        std::string_view executable);

// The hand-off: the title travels inside the message itself, marked as the
// original did on the clipboard.
inline constexpr std::string_view kHandOffMarker = "!!!qzd!!!index";
std::string handOffMessage(std::string_view title);
// The title a received message asks for (empty: nothing to show).
std::string handOffTitle(std::string_view message);

}  // namespace qz::settings
