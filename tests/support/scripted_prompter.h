// A Prompter that answers from a script and records what it was told.
#pragma once

#include <deque>
#include <string>
#include <vector>

#include "common/prompter.h"

namespace qz::test {

class ScriptedPrompter : public Prompter {
  public:
    void answer(Answer a) { answers_.push_back(a); }
    void message(std::string_view text) override { messages.emplace_back(text); }
    Answer ask(std::string_view text, Buttons) override {
        questions.emplace_back(text);
        if (answers_.empty()) return Answer::Cancel;
        Answer a = answers_.front();
        answers_.pop_front();
        return a;
    }
    std::optional<std::string> input(std::string_view, std::string_view) override {
        return std::nullopt;
    }
    // Typed passwords, taken in order; none left: the user gives up.
    std::optional<std::string> password(std::string_view, bool* remember) override {
        if (remember) *remember = rememberPasswords;
        if (passwords.empty()) return std::nullopt;
        std::string p = passwords.front();
        passwords.pop_front();
        return p;
    }
    std::deque<std::string> passwords;
    bool rememberPasswords = false;

    std::vector<std::string> messages;
    std::vector<std::string> questions;

  private:
    std::deque<Answer> answers_;
};

}  // namespace qz::test
