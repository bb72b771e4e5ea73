// One instance per Book: a local socket named after the instance key. A
// second start with the same key connects, hands its Directory title over
// inside the message (the clipboard of a process that ends at once does
// not survive on X11 or Wayland, and the user's clipboard stays untouched)
// and ends.
#pragma once

#include <QLocalServer>
#include <QObject>
#include <QString>
#include <memory>

namespace qz::app {

// The socket name of an instance key: per user, a hash of the key.
QString instanceSocketName(const QString& key);

class SingleInstance : public QObject {
    Q_OBJECT
  public:
    // Tries to reach a running instance under `key`; true when it took the
    // message (this process should then end).
    static bool handOff(const QString& key, const QString& message, int timeoutMs = 1000);

    // Starts listening under `key`.
    bool listen(const QString& key);

  signals:
    // A second start asked this instance to come forward and show `message`.
    void messageReceived(const QString& message);

  private:
    std::unique_ptr<QLocalServer> server_;
};

}  // namespace qz::app
