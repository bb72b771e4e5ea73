// The core's questions as modal message boxes with the program's caption,
// shown on the GUI thread whichever thread asks.
#pragma once

#include <QString>
#include <QStringList>
#include <QWidget>
#include <atomic>
#include <functional>
#include <memory>

#include "common/prompter.h"

namespace qz::app {

class QtPrompter : public Prompter {
  public:
    QtPrompter(QWidget* parent, QString caption) : parent_(parent), caption_(std::move(caption)) {}

    void message(std::string_view text) override;
    Answer ask(std::string_view text, Buttons buttons) override;
    std::optional<std::string> input(std::string_view prompt, std::string_view initial) override;
    std::optional<std::string> password(std::string_view caption,
                                        bool* remember = nullptr) override;
    void progress(std::string_view text) override;

    // Where progress texts go (the progress panel).
    std::function<void(const QString&)> onProgress;
    // Set by tests: every message is recorded and every question answered
    // by this instead of a dialog.
    std::function<Answer(const QString& text, Buttons)> script;
    // Set by tests: typed passwords, taken in order (none left: given up).
    std::optional<QStringList> passwords;
    bool rememberPasswords = false;  // tests: the "保存密码" box ticked
    // The Book's notice for its password panels (plain text); empty: none.
    std::function<QString()> passwordNotice;
    QStringList shown;

    // The window is going: questions from workers, waiting or to come, are
    // answered as cancelled without a dialog, so that their threads end.
    void abandonWaits() { abandoned_->store(true); }

  private:
    Answer askHere(std::string_view text, Buttons buttons);

    QWidget* parent_;
    QString caption_;
    std::shared_ptr<std::atomic<bool>> abandoned_ = std::make_shared<std::atomic<bool>>(false);
};

}  // namespace qz::app
