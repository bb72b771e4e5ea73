// Reporting failures: the error text with its step and tag, the error log,
// and the deferred messages that a failing operation leaves for the 600 ms
// timer.
#pragma once

#include <QObject>
#include <QString>
#include <QTimer>
#include <filesystem>
#include <functional>

class QWidget;

namespace qz::app {

// The text `report` (the kept `showerror`) shows: "出错J " + step + short tag + "，请联系!E-mail:"
// + contact + "!", a long tag on a line of its own, then the version.
QString errorText(int step, const QString& tag, const QString& contact, const QString& version);

class ErrorReporter : public QObject {
    Q_OBJECT
  public:
    ErrorReporter(QWidget* window, std::filesystem::path log, QString caption, QString version);

    void setContact(QString contact) { contact_ = std::move(contact); }
    // Logs the error and shows it; `done` hides the progress and enables
    // the window again.
    void report(int step, const QString& tag);
    // Appends a line to the log only.
    void logError(const QString& text);

    // A failing operation sets a code; the message comes 600 ms later.
    void defer(int code);
    static QString deferredText(int code);

    std::function<void()> done;
    // Tests read what would have been shown instead of a message box.
    std::function<void(const QString&)> shower;

  private:
    void show(const QString& text);

    QWidget* window_;
    std::filesystem::path log_;
    QString caption_, version_, contact_;
    int pending_ = 0;
    QTimer timer_;
};

}  // namespace qz::app
