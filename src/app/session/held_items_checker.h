// Decodes the items of an opened Book's file on a background thread a
// moment after it opens, so that the first save copies them without
// decoding them again (see store::verifyHeldItems). Damage found here is
// left for that save to name: it fails there as it always did.
#pragma once

#include <QObject>
#include <QTimer>

#include <atomic>
#include <memory>
#include <thread>

namespace qz::app {

class BookSession;

class HeldItemsChecker : public QObject {
    Q_OBJECT
  public:
    explicit HeldItemsChecker(BookSession& session);
    ~HeldItemsChecker() override;

    // Starts over for the Book open now (after a delay, so the first Page
    // shows at full speed).
    void restart();
    void stop();

  private:
    void begin();

    BookSession& session_;
    QTimer delay_;
    std::shared_ptr<std::atomic<bool>> stop_;
    std::jthread worker_;
};

}  // namespace qz::app
