// Program entry: hand the request to a running instance of the same Book,
// or start the program.
#include <unistd.h>
#include <QApplication>
#include <QSessionManager>
#include <QTimer>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <memory>

#include "app/about_box.h"
#include "app/collector_window.h"
#include "app/desktop_look.h"
#include "app/main_window.h"
#include "app/single_instance.h"
#include "app/start_check.h"
#include "format/book_options.h"
#include "platform/platform_info.h"
#include "platform/web_engine_setup.h"
#include "settings/launch_request.h"

int main(int argc, char** argv) {
    using namespace qz;
    std::error_code ec;
    const std::string exe = std::filesystem::read_symlink("/proc/self/exe", ec).string();
    std::vector<std::string> args(argv + 1, argv + argc);
    if (args.size() == 1 && args[0] == "--version") {
        std::fputs(app::aboutText(exe).toLocal8Bit().constData(), stdout);
        return 0;
    }
    const auto check = std::find(args.begin(), args.end(), "--check-start");
    const bool checkStart = check != args.end();
    if (checkStart) args.erase(check);
    const settings::LaunchRequest request = settings::requestFromArguments(args);
    const settings::InstanceKeys keys = settings::instanceKeys(request, exe);

    if (!platform::hasDisplay()) {
        std::fprintf(stderr, "%s\n", platform::noDisplayMessage().toLocal8Bit().constData());
        return 3;
    }
    // A save past a file-size limit fails and keeps the old Book; the
    // signal would end the program instead.
    std::signal(SIGXFSZ, SIG_IGN);
    platform::prepareWebEngine();
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("qzdoc"));
    QLocale::setDefault(QLocale(QLocale::Chinese, QLocale::China));
    app::useDesktopLook(app);

    // Another instance serves this Book: it comes forward, shows the
    // Directory asked for, and this process ends.
    if (keys.seek && app::SingleInstance::handOff(
                         QString::fromStdString(*keys.seek),
                         QString::fromStdString(settings::handOffMessage(request.titleArgument))))
        return 0;

    QApplication::setQuitOnLastWindowClosed(false);
    app::CollectorWindow collector;  // first, hidden
    app::MainWindow window(app::AppPaths::standard());
    collector.attach(window);
    std::unique_ptr<app::StartCheck> startCheck;
    if (checkStart) startCheck = std::make_unique<app::StartCheck>(window);
    if (!window.startUp(request)) return checkStart ? 1 : 0;
    // A start that fails once its Book's opening job ended ends the same way.
    QObject::connect(
        &window, &app::MainWindow::startFailed, &app,
        [checkStart] { QCoreApplication::exit(checkStart ? 1 : 0); }, Qt::QueuedConnection);
    if (startCheck) startCheck->finishWhenShown();
    // A Reader build shows the icon it carries.
    if (const QIcon icon = app::buildIcon(exe); !icon.isNull()) QApplication::setWindowIcon(icon);

    // This instance answers to the Book it has open, whichever it opens
    // later; the special executables keep their fixed name.
    app::SingleInstance instance;
    QObject::connect(&instance, &app::SingleInstance::messageReceived, &window,
                     &app::MainWindow::showDirectoryTitled);
    const bool fixedName = keys.listen && (keys.listen != keys.seek || request.helpBook);
    if (keys.listen) instance.listen(QString::fromStdString(*keys.listen));
    if (!fixedName) {
        auto follow = [&instance, &window] {
            const auto& path = window.book().path();
            if (!path.empty())
                instance.listen(QString::fromStdString(settings::bookInstanceKey(path)));
        };
        follow();
        QObject::connect(&window, &app::MainWindow::bookChanged, &instance, follow);
    }
    QObject::connect(&app, &QGuiApplication::commitDataRequest, &window,
                     [&window](QSessionManager& manager) {
                         if (!window.mayEndSession()) manager.cancel();
                     });
    // The program ends with the main window; the collector only hides.
    QObject::connect(&window, &app::MainWindow::closed, &app, [&collector] {
        if (collector.isVisible()) collector.savePosition();
        QTimer::singleShot(50, qApp, &QCoreApplication::quit);
    });
    window.show();
    // The collector comes back when it was open last time, as the Book allows.
    const auto& book = window.book();
    if (store::collectorAtStart(book.header(), book.settings(), book.readingMode(),
                                std::filesystem::exists(collector.positionFile())))
        collector.showWindow();
    return QApplication::exec();
}
