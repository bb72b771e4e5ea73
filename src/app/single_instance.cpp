#include "app/single_instance.h"

#include <unistd.h>
#include <QCryptographicHash>
#include <QLocalSocket>

namespace qz::app {

namespace {
// Far longer than any Directory title.
constexpr qint64 kLongestMessage = 64 << 10;
}  // namespace

QString instanceSocketName(const QString& key) {
    QByteArray hash =
        QCryptographicHash::hash(key.toUtf8(), QCryptographicHash::Sha256).toHex().left(24);
    return QStringLiteral("qzdoc-%1-%2").arg(::getuid()).arg(QString::fromLatin1(hash));
}

bool SingleInstance::handOff(const QString& key, const QString& message, int timeoutMs) {
    QLocalSocket socket;
    socket.connectToServer(instanceSocketName(key));
    if (!socket.waitForConnected(timeoutMs)) return false;
    QByteArray payload = message.toUtf8();
    socket.write(payload + '\n');
    socket.flush();
    socket.waitForBytesWritten(timeoutMs);
    socket.disconnectFromServer();
    return true;
}

bool SingleInstance::listen(const QString& key) {
    server_ = std::make_unique<QLocalServer>();
    server_->setSocketOptions(QLocalServer::UserAccessOption);
    const QString name = instanceSocketName(key);
    if (!server_->listen(name)) {
        // A socket left by a crashed instance: nobody answers on it. One
        // that answers belongs to a live instance and is left alone.
        QLocalSocket probe;
        probe.connectToServer(name);
        if (probe.waitForConnected(200)) return false;
        QLocalServer::removeServer(name);
        if (!server_->listen(name)) return false;
    }
    connect(server_.get(), &QLocalServer::newConnection, this, [this] {
        while (QLocalSocket* s = server_->nextPendingConnection()) {
            connect(s, &QLocalSocket::readyRead, this, [this, s] {
                if (!s->canReadLine()) {
                    // A message is a Directory title: a sender whose line
                    // runs on past any title is cut off, not buffered.
                    if (s->bytesAvailable() > kLongestMessage) s->abort();
                    return;
                }
                QString message = QString::fromUtf8(s->readLine()).trimmed();
                emit messageReceived(message);
            });
            connect(s, &QLocalSocket::disconnected, s, &QObject::deleteLater);
        }
    });
    return true;
}

}  // namespace qz::app
