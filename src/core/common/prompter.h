// How the core asks the user something or tells them something. The GUI
// answers with dialogs, the CLI with its flags, tests with a script. Texts
// are UTF-8.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace qz {

enum class Buttons { Ok, OkCancel, YesNo, YesNoCancel };
enum class Answer { Ok, Cancel, Yes, No };

class Prompter {
  public:
    virtual ~Prompter() = default;
    // A message box with an OK button.
    virtual void message(std::string_view text) = 0;
    virtual Answer ask(std::string_view text, Buttons buttons) = 0;
    // A line of input; nullopt when cancelled.
    virtual std::optional<std::string> input(std::string_view prompt, std::string_view initial) = 0;
    // A password, typed without being shown; nullopt when the user gives up.
    // With `remember`, the user may also ask for it to be remembered
    // ("保存密码") and the answer is put there.
    virtual std::optional<std::string> password(std::string_view caption,
                                                bool* remember = nullptr) {
        (void)remember;
        return input(caption, "");
    }
    // Progress of a long operation; the default ignores it.
    virtual void progress(std::string_view /*text*/) {}
};

// Answers every question with a fixed answer and records nothing: for
// callers that have decided beforehand (the CLI's --yes, batch work).
class FixedPrompter : public Prompter {
  public:
    explicit FixedPrompter(Answer answer) : answer_(answer) {}
    void message(std::string_view text) override { last_ = std::string(text); }
    Answer ask(std::string_view, Buttons) override { return answer_; }
    std::optional<std::string> input(std::string_view, std::string_view) override {
        return std::nullopt;
    }
    const std::string& lastMessage() const { return last_; }

  private:
    Answer answer_;
    std::string last_;
};

}  // namespace qz
