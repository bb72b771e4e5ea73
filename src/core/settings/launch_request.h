// What a start of the program asks for: the Book to open, the Directory
// title to show, and the names under which running instances are found.
// An instance serving a Book answers to the Book file's identity (device
// and inode), so that every spelling of its path (relative, through a
// link, in other letter case where the file system folds it) finds it, and
// an instance that has opened another Book since no longer answers to the
// old one. Sender and receiver compute names with the same functions.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qz::settings {

inline constexpr std::string_view kHelpTitle = "使用帮助";

struct LaunchRequest {
    std::string bookPath;       // the first argument; empty: none
    std::string titleArgument;  // the other arguments, joined by blanks
    bool startedWithBook = false;
    bool helpBook = false;  // the Book is the help Book ("使用帮助" and ".qzd")
};

// The request of a start from its argument list (the program's own path
// left out): the first argument names the Book, the rest the Directory.
LaunchRequest requestFromArguments(const std::vector<std::string>& args);

// The name an instance serving `bookPath` answers to.
std::string bookInstanceKey(const std::filesystem::path& bookPath);

// For a start: the name to look for a running instance under (`seek`) and
// the name this instance answers to once started (`listen`). Without a
// Book neither is set: every such start makes a new instance. Executables
// whose path holds "qzdocusoft" or "qzuserbook" listen under that name,
// which no Book's name equals: they always start anew.
struct InstanceKeys {
    std::optional<std::string> seek, listen;
};
InstanceKeys instanceKeys(const LaunchRequest& request, std::string_view executable);

// The hand-off: the title travels inside the message itself, marked as the
// original did on the clipboard. No title gives an empty message.
inline constexpr std::string_view kHandOffMarker = "!!!qzd!!!index";
std::string handOffMessage(std::string_view title);
// The title a received message asks for (empty: nothing to show).
std::string handOffTitle(std::string_view message);

}  // namespace qz::settings
