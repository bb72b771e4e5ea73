// The main of benchmarks that need widgets.
#pragma once

#include <benchmark/benchmark.h>

#include <QApplication>

#include "app/desktop_look.h"
#include "platform/web_engine_setup.h"

namespace qz::bench {

// The main of a benchmark that needs widgets: offscreen unless told
// otherwise.
inline int runWithWidgets(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    platform::prepareWebEngine();  // as the program does, also as root
    QApplication app(argc, argv);
    app::useDesktopLook(app);  // the fonts the program uses
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

}  // namespace qz::bench
