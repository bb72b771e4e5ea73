#include "settings/launch_request.h"

#include "format/data_file.h"
#include "text/gbk_bytes.h"

namespace qz::settings {
LaunchRequest requestFromArguments(const std::vector<std::string>& args) {
    LaunchRequest r;
    if (args.empty()) return r;
    r.bookPath = std::string(text::trim(args[0]));
    std::string title;
    for (std::size_t i = 1; i < args.size(); ++i) {
        if (!title.empty()) title += ' ';
        title += args[i];
    }
    r.titleArgument = std::string(text::trim(title));
    r.startedWithBook = !r.bookPath.empty();
    const std::string lower = text::lowerAsciiBytes(r.bookPath);
    r.helpBook =
        lower.find(kHelpTitle) != std::string::npos && lower.find(".qzd") != std::string::npos;
    return r;
}

std::string bookInstanceKey(const std::filesystem::path& bookPath) {
    if (auto id = store::identityOf(bookPath))
        return "book:" + std::to_string(id->device) + ":" + std::to_string(id->inode);
    // Not there (yet): its absolute, lower-cased text.
    std::error_code ec;
    const auto absolute = std::filesystem::absolute(bookPath, ec).lexically_normal();
    return "path:" + text::lowerAsciiBytes(ec ? bookPath.string() : absolute.string());
}

InstanceKeys instanceKeys(const LaunchRequest& request, std::string_view executable) {
    InstanceKeys k;
    if (!request.startedWithBook) return k;
    k.seek = request.helpBook ? std::string(kHelpTitle) : bookInstanceKey(request.bookPath);
    if (executable.find("qzdocusoft") != std::string_view::npos)
        k.listen = "qzdocusoft";
    else if (executable.find("qzuserbook") != std::string_view::npos)
        k.listen = "qzuserbook";
    else
        k.listen = k.seek;
    return k;
}

std::string handOffMessage(std::string_view title) {
    // No title: the message asks for nothing (the marker alone would be
    // read as a title of its own).
    if (title.empty()) return {};
    return std::string(title) + std::string(kHandOffMarker);
}

std::string handOffTitle(std::string_view message) {
    // The marker the sender appended (the last one: a title may hold the
    // marker itself), at position 2 or later (1-based): the text before it.
    std::size_t at = message.rfind(kHandOffMarker);
    if (at != std::string_view::npos && at >= 1)
        return std::string(text::trim(message.substr(0, at)));
    return std::string(message);
}

}  // namespace qz::settings
