#include "platform/program_launcher.h"

#include <QProcess>
#include <QString>

namespace qz::platform {

bool startProgram(const std::filesystem::path& program) {
    return QProcess::startDetached(QString::fromStdString(program.string()), {},
                                   QString::fromStdString(program.parent_path().string()));
}

}  // namespace qz::platform
