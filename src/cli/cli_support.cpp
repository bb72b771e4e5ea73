#include "cli/cli_support.h"

#include <charconv>
#include <cstdlib>
#include <system_error>

#include "text/gbk_codec.h"

namespace qz::cli {

void CliPrompter::message(std::string_view text) {
    last_ = std::string(text);
    std::fprintf(stderr, "%.*s\n", static_cast<int>(text.size()), text.data());
}

Answer CliPrompter::ask(std::string_view text, Buttons buttons) {
    std::fprintf(stderr, "%.*s [%s]\n", static_cast<int>(text.size()), text.data(),
                 yes_ ? "yes: --yes" : "no: pass --yes to agree");
    const bool ok = buttons == Buttons::Ok || buttons == Buttons::OkCancel;
    if (yes_) return ok ? Answer::Ok : Answer::Yes;
    return ok ? Answer::Cancel : Answer::No;
}

void CliPrompter::progress(std::string_view text) {
    if (verbose_) std::fprintf(stderr, "%.*s\n", static_cast<int>(text.size()), text.data());
}

std::filesystem::path workRoot() {
    std::filesystem::path base;
    if (const char* x = std::getenv("XDG_CACHE_HOME"); x && *x)
        base = x;
    else if (const char* h = std::getenv("HOME"); h && *h)
        base = std::filesystem::path(h) / ".cache";
    else
        base = std::filesystem::temp_directory_path();
    std::filesystem::path root = base / "qztmp1";
    std::error_code ec;
    std::filesystem::create_directories(root, ec);
    std::filesystem::permissions(root, std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::replace, ec);
    return root;
}

std::optional<std::string> toGbk(std::string_view utf8) {
    auto r = text::utf8ToGbk(utf8);
    if (!r.ok) {
        std::fprintf(stderr, "qzdoc-cli: '%.*s' has characters a Book cannot store (GBK)\n",
                     static_cast<int>(utf8.size()), utf8.data());
        return std::nullopt;
    }
    return r.text;
}

std::string toUtf8(std::string_view gbk) {
    return text::gbkToUtf8Lossy(gbk);
}

bool Args::has(std::string_view flag) const {
    for (const auto& f : flags)
        if (f.first == flag) return true;
    return false;
}

std::optional<std::string> Args::value(std::string_view flag) const {
    for (const auto& f : flags)
        if (f.first == flag) return f.second;
    return std::nullopt;
}

std::optional<Args> parseArgs(int argc, char** argv, int from,
                              const std::vector<std::string>& valued) {
    Args a;
    for (int i = from; i < argc; ++i) {
        std::string arg = argv[i];
        if (arg.size() > 1 && arg[0] == '-') {
            bool takes = false;
            for (const auto& v : valued) takes = takes || v == arg;
            if (takes) {
                if (i + 1 >= argc) {
                    std::fprintf(stderr, "qzdoc-cli: %s needs a value\n", arg.c_str());
                    return std::nullopt;
                }
                a.flags.emplace_back(arg, argv[++i]);
            } else {
                a.flags.emplace_back(arg, "");
            }
        } else {
            a.positional.push_back(arg);
        }
    }
    return a;
}

std::optional<std::size_t> parseIndex(std::string_view s) {
    std::size_t v = 0;
    auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    if (ec != std::errc{} || end != s.data() + s.size()) return std::nullopt;
    return v;
}

int failWith(const CliPrompter& prompter, const Error& e) {
    if (!e.message.empty() && e.message == prompter.lastMessage()) return kFailed;
    if (!e.message.empty())
        std::fprintf(stderr, "qzdoc-cli: %s\n", e.message.c_str());
    else
        std::fprintf(stderr, "qzdoc-cli: refused (%s)\n", e.code.c_str());
    return kFailed;
}

}  // namespace qz::cli
