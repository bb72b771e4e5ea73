// Program entry: hand the request to a running instance of the same Book,
// or start the program.
#include <QApplication>
#include <QSessionManager>
#include <QTimer>
#include <csignal>
#include <cstdio>
#include <filesystem>

#include "app/collector_window.h"
#include "app/desktop_look.h"
#include "app/main_window.h"
#include "app/single_instance.h"
#include "platform/platform_info.h"
#include "settings/launch_request.h"

int main(int argc, char** argv) {
    using namespace qz;
    std::error_code ec;
    const std::string exe = std::filesystem::read_symlink("/proc/self/exe", ec).string();
    std::vector<std::string> args(argv + 1, argv + argc);
    const std::string line = settings::commandLineOf(exe, args);
    const settings::LaunchRequest request = settings::parseCommandLine(line, exe);
    const auto name = settings::instanceName(request, line, exe);
    const QString key = request.helpBook
                            ? QString::fromUtf8(settings::kHelpTitle.data(),
                                                static_cast<qsizetype>(settings::kHelpTitle.size()))
                            : QString::fromStdString(name.value_or(""));

    if (!platform::hasDisplay()) {
        std::fprintf(stderr, "%s\n", platform::noDisplayMessage().toLocal8Bit().constData());
        return 3;
    }
    // A save past a file-size limit fails and keeps the old Book; the
    // signal would end the program instead.
    std::signal(SIGXFSZ, SIG_IGN);
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("qzdoc"));
    QLocale::setDefault(QLocale(QLocale::Chinese, QLocale::China));
    app::useDesktopLook(app);

    // Another instance serves this Book: it comes forward, shows the
    // Directory asked for, and this process ends.
    if (name && !key.isEmpty() &&
        app::SingleInstance::handOff(
            key, QString::fromStdString(settings::handOffMessage(request.titleArgument))))
        return 0;

    QApplication::setQuitOnLastWindowClosed(false);
    app::CollectorWindow collector;  // first, hidden: its closing ends the program
    app::MainWindow window(app::AppPaths::standard());
    if (!window.startUp(request)) return 0;

    app::SingleInstance instance;
    if (name && !key.isEmpty()) {
        instance.listen(key);
        QObject::connect(&instance, &app::SingleInstance::messageReceived, &window,
                         &app::MainWindow::showDirectoryTitled);
    }
    QObject::connect(&app, &QGuiApplication::commitDataRequest, &window,
                     [&window](QSessionManager& manager) {
                         if (!window.mayEndSession()) manager.cancel();
                     });
    QObject::connect(&window, &app::MainWindow::closed, &collector,
                     [&collector] { QTimer::singleShot(50, &collector, &QWidget::close); });
    window.show();
    return QApplication::exec();
}
