// What every qzdoc-cli command shares: the work folder, the prompter that
// answers from flags, text conversion for the terminal and exit codes.
#pragma once

#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/progress.h"
#include "common/prompter.h"
#include "common/result.h"

namespace qz::cli {

enum Exit : int { kOk = 0, kFailed = 1, kUsage = 2 };

// Messages go to stderr; questions are answered yes with --yes, else no.
class CliPrompter : public Prompter {
  public:
    explicit CliPrompter(bool yes) : yes_(yes) {}
    void message(std::string_view text) override;
    Answer ask(std::string_view text, Buttons buttons) override;
    std::optional<std::string> input(std::string_view, std::string_view) override {
        return std::nullopt;
    }
    // From the terminal without echo, or a line of standard input; never
    // from the command line, where other users could read it.
    std::optional<std::string> password(std::string_view caption,
                                        bool* remember = nullptr) override;
    void setVerbose(bool on) { verbose_ = on; }
    void progress(std::string_view text) override;

  private:
    bool yes_;
    bool verbose_ = false;
};

// The per-user work root, the GUI's own ("qztmp1" below the cache folder,
// or below QZDOC_HOME), created 0700; session folders of killed runs found
// there are removed.
std::filesystem::path workRoot();

// A one-line progress bar on standard error while a long operation runs,
// drawn only when standard error is a terminal; the line is cleared at the
// end.
class TerminalProgress {
  public:
    TerminalProgress();
    ~TerminalProgress();
    TerminalProgress(const TerminalProgress&) = delete;
    TerminalProgress& operator=(const TerminalProgress&) = delete;
    Progress* get() { return &progress_; }

  private:
    Progress progress_;
    bool drawn_ = false;
};

// Standard output, checked: every write and the final flush. A failed
// write (a full disk, a closed pipe) makes the command fail.
bool writeOut(std::string_view bytes);
// Ends a command: flushes standard output and turns a failed write into
// exit 1 with the reason.
int finishOutput(int code);

// A title for the terminal: control characters (which could retitle or
// reprogram it) are shown as \xHH when standard output is a terminal, and
// passed through when it is a pipe or a file.
std::string forTerminal(std::string_view utf8);

// GBK for the core from a UTF-8 argument; nullopt (with a message) when the
// text has no GBK form.
std::optional<std::string> toGbk(std::string_view utf8);
std::string toUtf8(std::string_view gbk);

// Parsed arguments: positional words and --flags (with or without values).
struct Args {
    std::vector<std::string> positional;
    std::vector<std::pair<std::string, std::string>> flags;
    bool has(std::string_view flag) const;
    std::optional<std::string> value(std::string_view flag) const;
};
// Flags that take a value are listed in `valued`.
std::optional<Args> parseArgs(int argc, char** argv, int from,
                              const std::vector<std::string>& valued);

std::optional<std::size_t> parseIndex(std::string_view s);

// Reports a failure once: not when the core told the user already.
int failWith(const Error& e);

}  // namespace qz::cli
