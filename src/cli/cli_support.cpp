/*
 * Backs the shared command-line plumbing: a prompter that never waits for an answer, the work
 * root, a progress bar, checked standard output, escaping for the terminal, GBK conversion and
 * argument parsing. writeOut and finishOutput share file-level state: the first failed write is
 * kept, later writes are skipped, and finishOutput turns it into exit 1 with its errno. parseArgs
 * keeps flags in the order given, and Args::has and Args::value return the first match.
 */
#include "cli/cli_support.h"

#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <system_error>

#include "book/work_folder.h"
#include "settings/app_folders.h"
#include "text/gbk_codec.h"

namespace qz::cli {

void CliPrompter::message(std::string_view text) {
    std::fprintf(stderr, "%.*s\n", static_cast<int>(text.size()), text.data());
}

// ask answers at once from --yes. OK-style buttons get Ok or Cancel, others Yes or No; for
// example, a Yes/No question without --yes gets No.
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

// Echo is turned off only when standard input is a terminal; piped input is read as it is. The
// terminal is restored before the nullopt return on end of input, and a trailing \r from CRLF
// input is dropped.
std::optional<std::string> CliPrompter::password(std::string_view caption, bool*) {
    const bool terminal = ::isatty(STDIN_FILENO) == 1;
    termios old{};
    if (terminal) {
        std::fprintf(stderr, "%.*s 密码: ", static_cast<int>(caption.size()), caption.data());
        std::fflush(stderr);
        ::tcgetattr(STDIN_FILENO, &old);
        termios quiet = old;
        quiet.c_lflag &= static_cast<tcflag_t>(~ECHO);
        ::tcsetattr(STDIN_FILENO, TCSANOW, &quiet);
    }
    std::string line;
    const bool got = static_cast<bool>(std::getline(std::cin, line));
    if (terminal) {
        ::tcsetattr(STDIN_FILENO, TCSANOW, &old);
        std::fputc('\n', stderr);
    }
    if (!got) return std::nullopt;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    return line;
}

// The folders are ensured before stale session folders are removed, so the root exists when it is
// scanned.
std::filesystem::path workRoot() {
    const auto folders = settings::AppFolders::standard();
    folders.ensure();
    store::removeStaleWorkFolders(folders.workRoot);
    return folders.workRoot;
}

// With no terminal on standard error no observer is set, so updates draw nothing, drawn_ stays
// false and the destructor writes nothing.
TerminalProgress::TerminalProgress() {
    if (::isatty(STDERR_FILENO) != 1) return;
    progress_.setObserver([this](const Progress::State& s) {
        constexpr int kWidth = 30;
        // done is clamped to total, and a zero total gives an empty bar at 0%. With done 45 of 60:
        // filled = 30*45/60 = 22 (truncated), percent = 75.
        const int filled =
            s.total ? static_cast<int>(kWidth * std::min(s.done, s.total) / s.total) : 0;
        const int percent =
            s.total ? static_cast<int>(100 * std::min(s.done, s.total) / s.total) : 0;
        // \r goes back to the line start and \033[K erases what is left, so a shorter text leaves
        // no characters of the last one.
        std::fprintf(stderr, "\r[%s%s] %3d%% %s\033[K", std::string(filled, '#').c_str(),
                     std::string(kWidth - filled, '-').c_str(), percent, s.text.c_str());
        std::fflush(stderr);
        drawn_ = true;
    });
}

TerminalProgress::~TerminalProgress() {
    if (drawn_) std::fputs("\r\033[K", stderr);
}

namespace {
// The errno of the first failure is kept; later failures do not replace it.
bool outputFailed = false;
int outputErrno = 0;
}  // namespace

bool writeOut(std::string_view bytes) {
    if (outputFailed) return false;
    if (!bytes.empty() && std::fwrite(bytes.data(), 1, bytes.size(), stdout) != bytes.size()) {
        outputFailed = true;
        outputErrno = errno;
    }
    return !outputFailed;
}

int finishOutput(int code) {
    // Buffered output can fail only at the flush, even after every fwrite succeeded; errno is
    // taken here only when no earlier failure was recorded.
    if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
        if (!outputFailed) outputErrno = errno;
        outputFailed = true;
    }
    if (!outputFailed) return code;
    std::fprintf(stderr, "qzdoc-cli: cannot write the output: %s\n",
                 std::strerror(outputErrno ? outputErrno : EIO));
    return kFailed;
}

std::string forTerminal(std::string_view utf8) {
    // isatty is asked once per process, on the first call.
    static const bool terminal = ::isatty(STDOUT_FILENO) == 1;
    if (!terminal) return std::string(utf8);
    std::string out;
    auto escape = [&](unsigned c) {
        char hex[8];
        // For example, ESC becomes \x1B, and the bytes C2 85 become \x85.
        std::snprintf(hex, sizeof hex, c > 0xFF ? "\\u%04X" : "\\x%02X", c);
        out += hex;
    };
    for (std::size_t i = 0; i < utf8.size(); ++i) {
        const auto c = static_cast<unsigned char>(utf8[i]);
        const auto next = i + 1 < utf8.size() ? static_cast<unsigned char>(utf8[i + 1]) : 0u;
        if (c < 0x20 || c == 0x7F) {
            escape(c);
        } else if (c == 0xC2 && next >= 0x80 && next <= 0x9F) {
            escape(next);  // C1 controls, U+0080 to U+009F
            ++i;
        } else {
            out.push_back(static_cast<char>(c));
        }
    }
    return out;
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
        // A lone "-" is positional. A flag missing from `valued` gets an empty value, and a valued
        // flag as the last word fails the whole parse.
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
    // from_chars takes no sign or space, and the whole text must be digits: "12x", "" and values
    // too large for size_t give nullopt.
    auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    if (ec != std::errc{} || end != s.data() + s.size()) return std::nullopt;
    return v;
}

int failWith(const Error& e) {
    if (e.shown) return kFailed;  // the prompter printed it already
    // Without a message, the error code's name is shown.
    if (!e.message.empty())
        std::fprintf(stderr, "qzdoc-cli: %s\n", e.message.c_str());
    else
        std::fprintf(stderr, "qzdoc-cli: refused (%s)\n", errorName(e.code));
    return kFailed;
}

}  // namespace qz::cli
