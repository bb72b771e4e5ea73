#include "app/app_paths.h"

#include <QCoreApplication>
#include <QStandardPaths>

#include <system_error>

namespace qz::app {

namespace fs = std::filesystem;

AppPaths AppPaths::standard() {
    AppPaths p;
    auto folder = [](QStandardPaths::StandardLocation where) {
        return fs::path(QStandardPaths::writableLocation(where).toStdString());
    };
    if (qEnvironmentVariableIsSet("QZDOC_HOME")) {
        fs::path home = qEnvironmentVariable("QZDOC_HOME").toStdString();
        p.settingsFolder = home / "config" / "QZebookset";
        p.workRoot = home / "cache" / "qztmp1";
        p.errorLog = home / "data" / "qzerror.txt";
    } else {
        p.settingsFolder = folder(QStandardPaths::GenericConfigLocation) / "QZebookset";
        p.workRoot = folder(QStandardPaths::GenericCacheLocation) / "qztmp1";
        p.errorLog = folder(QStandardPaths::GenericDataLocation) / "qzdoc" / "qzerror.txt";
    }
    p.programFolder = QCoreApplication::applicationDirPath().toStdString();
    return p;
}

void AppPaths::ensure() const {
    std::error_code ec;
    fs::create_directories(settingsFolder, ec);
    fs::create_directories(workRoot, ec);
    fs::permissions(workRoot, fs::perms::owner_all, fs::perm_options::replace, ec);
    fs::create_directories(errorLog.parent_path(), ec);
}

}  // namespace qz::app
