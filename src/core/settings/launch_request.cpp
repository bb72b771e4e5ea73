#include "settings/launch_request.h"

#include "text/gbk_bytes.h"

namespace qz::settings {
namespace {

// The command line is UTF-8 (paths as the system gives them): fold ASCII
// letters byte by byte, which never touches a multi-byte character.
std::string lowerUtf8(std::string_view s) {
    std::string out(s);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
}

std::string shortenKey(std::string s, std::size_t qzdAt) {
    // For a command line with ".qzd" at qzdAt (0-based): the 63 characters
    // before it; else the last 63.
    if (qzdAt != std::string::npos) {
        std::size_t start = qzdAt >= kMaxInstanceKey ? qzdAt - kMaxInstanceKey : 0;
        return s.substr(start, kMaxInstanceKey);
    }
    return s.substr(s.size() - kMaxInstanceKey);
}

}  // namespace

std::string commandLineOf(std::string_view executable, const std::vector<std::string>& args) {
    std::string line = "\"" + std::string(executable) + "\"";
    for (const auto& a : args) line += " " + a;
    return line;
}

LaunchRequest parseCommandLine(std::string_view commandLine, std::string_view executable) {
    LaunchRequest r;
    const std::string original(text::trim(commandLine));
    std::string s = lowerUtf8(original);
    const std::size_t qzd = s.find(".qzd");
    if (qzd != std::string::npos) {
        r.titleArgument = std::string(text::trim(std::string_view(original).substr(qzd + 4)));
        s = s.substr(0, qzd + 4);
    }
    if (s.size() > executable.size() + 5 && s.size() >= 64) s = shortenKey(s, qzd);
    r.key = s;
    r.helpBook =
        r.key.find(kHelpTitle) != std::string::npos && r.key.find(".qzd") != std::string::npos;

    // The Book path: after the executable's path and its closing quote or
    // blank, up to the end of the first ".qzd".
    std::size_t from = executable.size() + 1;
    if (!original.empty() && original.front() == '"') from += 1;
    if (qzd != std::string::npos && qzd + 4 > from) {
        std::string path(text::trim(std::string_view(original).substr(from, qzd + 4 - from)));
        if (!path.empty() && path.front() == '"') path.erase(0, 1);
        r.bookPath = path;
        r.startedWithBook = lowerUtf8(path).find(".qzd") != std::string::npos;
    }
    return r;
}

std::optional<std::string> instanceName(const LaunchRequest& request, std::string_view commandLine,
                                        std::string_view executable) {
    if (executable.find("qzdocusoft") != std::string_view::npos) return std::string("qzdocusoft");
    std::string s = lowerUtf8(text::trim(commandLine));
    if (std::size_t qzd = s.find(".qzd"); qzd != std::string::npos) s = s.substr(0, qzd + 4);
    if (s.size() <= executable.size() + 5) return std::nullopt;
    if (executable.find("qzuserbook") != std::string_view::npos) return std::string("qzuserbook");
    return request.key;
}

std::string handOffMessage(std::string_view title) {
    return std::string(title) + std::string(kHandOffMarker);
}

std::string handOffTitle(std::string_view message) {
    std::size_t at = message.find(kHandOffMarker);
    // The marker at position 2 or later (1-based): the text before it.
    if (at != std::string_view::npos && at >= 1)
        return std::string(text::trim(message.substr(0, at)));
    return std::string(message);
}

}  // namespace qz::settings
