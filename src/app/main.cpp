// Program entry of the qzdoc GUI.
#include <QApplication>
#include <cstdio>

#include "app/main_window.h"
#include "platform/platform_info.h"

int main(int argc, char** argv) {
    if (!qz::platform::hasDisplay()) {
        std::fprintf(stderr, "%s\n", qz::platform::noDisplayMessage().toLocal8Bit().constData());
        return 3;
    }
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("qzdoc"));
    qz::app::MainWindow window;
    window.show();
    return QApplication::exec();
}
