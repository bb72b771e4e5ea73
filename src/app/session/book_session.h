// One open Book and what goes with it for the window: the Book itself, the
// remembered passwords, the software settings, and the one busy state.
//
// Long work runs as a Job started here; while one runs the session is busy
// and every entry point (menus, keys, drops, the hand-off of a second
// start, timers) asks the session first: what must wait is queued until
// the job ends (whenIdle), what makes no sense then is refused with a
// message (mayStart, mayEdit). Nothing runs inside a job's wait.
#pragma once

#include <QObject>
#include <QString>

#include <deque>
#include <filesystem>
#include <functional>
#include <memory>

#include "app/app_paths.h"
#include "app/session/input_hold.h"
#include "app/session/job.h"
#include "book/open_book.h"
#include "book/remembered_passwords.h"
#include "common/prompter.h"
#include "settings/software_settings.h"
#include "tree/tree_settings.h"

namespace qz::app {

class HeldItemsChecker;

class BookSession : public QObject {
    Q_OBJECT
  public:
    // The message of an action refused while a job runs.
    static constexpr const char* kBusy = "正在进行其他操作，请稍后再试";

    BookSession(store::BookContext context, const std::filesystem::path& rememberedFile,
                AppPaths paths = {}, QObject* parent = nullptr);
    ~BookSession() override;

    store::OpenBook& book() { return *book_; }
    const store::OpenBook& book() const { return *book_; }
    store::RememberedPasswords& remembered() { return *remembered_; }
    settings::SoftwareSettings& softwareSettings() { return softwareSettings_; }
    const settings::SoftwareSettings& softwareSettings() const { return softwareSettings_; }
    Prompter& prompter() { return *prompter_; }
    const AppPaths& paths() const { return paths_; }
    // How the tree is edited and shown (from the settings and the Book's mode).
    tree::TreeSettings& treeSettings() { return treeSettings_; }
    QString programName() const { return QStringLiteral("qzdoc"); }

    bool isBusy() const { return job_ != nullptr || waits_ > 0; }
    // The running job (nullptr when idle).
    Job* job() const { return job_.get(); }

    // Starts `job`; `done` runs on the GUI thread once it finished, after
    // which the session is idle again and queued work runs. Refused with
    // the busy message while another job runs (false).
    bool start(std::unique_ptr<Job> job, std::function<void(Job&)> done = {});
    // Runs `work` now when idle, else once the running job ended.
    void whenIdle(std::function<void()> work);
    // For entry points that start work: true when idle, else the user is
    // told and false.
    bool mayStart();
    // For entry points that change the Book: true unless a running job
    // keeps edits out (then the user is told).
    bool mayEdit();
    // "全部目录调用模板": every Directory of the open Book uses the web
    // template. A change of the Book like any other (undone by not saving
    // it); false when the Book cannot be changed now.
    bool useTemplateEverywhere();
    // While the window waits for an answer it cannot have at once (the web
    // editor's page), the session counts as busy: queued work, timers and
    // other jobs wait or are refused, and keys and clicks are held back
    // until the wait ends.
    class Wait {
      public:
        explicit Wait(BookSession& s) : s_(s) { ++s_.waits_; }
        ~Wait() { s_.endWait(); }
        Wait(const Wait&) = delete;
        Wait& operator=(const Wait&) = delete;

      private:
        BookSession& s_;
        InputHold hold_;
    };
    // Cancels the running job, if any.
    void cancel();
    // Cancels the running job and waits for its worker, without its
    // continuation (the window is going).
    void shutDown();

    // What the controllers announce after they changed the session.
    void announceOpened() { emit opened(); }
    void announceClosed() { emit closed(); }
    void announceCurrent(long index) { emit currentChanged(index); }
    void announceModified() { emit modified(); }
    // Before the tree changes or the current Directory is left: what is
    // typed beside the Page (the summary) is stored first.
    void settleTyping() { emit settling(); }

  signals:
    // Another Book is open now (opened, made, saved under a new name).
    void opened();
    void closed();
    void currentChanged(long index);
    // The Book's contents or change state changed.
    void modified();
    void busyChanged(bool busy);
    void settling();

  private:
    void ended();
    void endWait();
    // Queued work, in order, until one of them starts another job.
    void runQueued();

    Prompter* prompter_;
    AppPaths paths_;
    tree::TreeSettings treeSettings_;
    std::unique_ptr<store::RememberedPasswords> remembered_;  // before the Book, which uses it
    std::unique_ptr<store::OpenBook> book_;
    settings::SoftwareSettings softwareSettings_;
    std::unique_ptr<Job> job_;
    std::function<void(Job&)> done_;
    std::deque<std::function<void()>> queued_;
    int waits_ = 0;
    HeldItemsChecker* heldCheck_ = nullptr;  // a child: decodes the held file in the background
};

}  // namespace qz::app
