/*
 * Hands programs, files and addresses to detached processes, with arguments passed as a list and
 * not through a shell. Files and addresses go to xdg-mime and xdg-open only after their type
 * handler or scheme has been checked.
 */
#include "platform/program_launcher.h"

#include <QMimeDatabase>
#include <QProcess>
#include <QString>
#include <QUrl>

namespace qz::platform {

bool startProgram(const std::filesystem::path& program) {
    return startProgram(program, {});
}

bool startProgram(const std::filesystem::path& program, const std::vector<std::string>& arguments) {
    QStringList args;
    for (const auto& a : arguments) args << QString::fromStdString(a);
    // The program's own folder becomes its working directory; the result says only whether the
    // start succeeded, not how the program ended.
    return QProcess::startDetached(QString::fromStdString(program.string()), args,
                                   QString::fromStdString(program.parent_path().string()));
}

bool openWithDesktop(const std::filesystem::path& file) {
    const QString path = QString::fromStdString(file.string());
    const QString type = QMimeDatabase().mimeTypeForFile(path).name();
    QProcess query;
    query.start(QStringLiteral("xdg-mime"),
                {QStringLiteral("query"), QStringLiteral("default"), type});
    // A failed xdg-mime query, one that takes over 3 s, or an empty answer means no handler is
    // named, and false is returned without trying xdg-open.
    if (!query.waitForFinished(3000) || query.exitCode() != 0 ||
        query.readAllStandardOutput().trimmed().isEmpty())
        return false;
    return QProcess::startDetached(QStringLiteral("xdg-open"), {path});
}

bool openAddress(const std::string& address) {
    // fromUserInput turns a bare host into an http address; any scheme other than http or https is
    // then refused.
    const QUrl url = QUrl::fromUserInput(QString::fromStdString(address));
    if (!url.isValid() ||
        (url.scheme() != QStringLiteral("http") && url.scheme() != QStringLiteral("https")))
        return false;
    return QProcess::startDetached(QStringLiteral("xdg-open"), {url.toString(QUrl::FullyEncoded)});
}

bool openOtherAddress(const std::string& address) {
    // Schemes are compared in lower case, so HTTP: is refused like http:; an address without a
    // scheme gives false.
    const QUrl url(QString::fromStdString(address), QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    if (!url.isValid() || scheme.isEmpty() || scheme == QStringLiteral("http") ||
        scheme == QStringLiteral("https") || scheme == QStringLiteral("file"))
        return false;
    return QProcess::startDetached(QStringLiteral("xdg-open"), {url.toString(QUrl::FullyEncoded)});
}

}  // namespace qz::platform
