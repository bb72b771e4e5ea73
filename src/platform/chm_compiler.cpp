/*
 * Builds the ChmCompiler callback that runs the CHM compiler in a prepared project folder and
 * gathers its merged output and exit code into a CompileOutcome. The returned lambda keeps its own
 * copy of the program name, and each call starts a new process. It polls that process for
 * completion and for cancellation. When the compiler is missing, fails to start or is cancelled,
 * exitCode keeps its default.
 */
#include "platform/chm_compiler.h"

#include <QProcess>
#include <QStandardPaths>
#include <QString>

namespace qz::platform {

publish::ChmCompiler chmCompiler(std::string program) {
    return [program](const std::filesystem::path& folder, const std::string& project,
                     Progress* progress) {
        publish::CompileOutcome outcome;
        QString exe = QString::fromStdString(program);
        // A bare name is searched on PATH, and an empty result means it was not found.
        if (!exe.contains(QLatin1Char('/'))) exe = QStandardPaths::findExecutable(exe);
        if (exe.isEmpty()) {
            outcome.output = "chmcmd 未安装 (Debian: apt-get install fp-utils)";
            return outcome;
        }
        QProcess p;
        p.setProcessChannelMode(QProcess::MergedChannels);
        p.setWorkingDirectory(QString::fromStdString(folder.string()));
        p.start(exe, {QString::fromStdString(project)});
        if (!p.waitForStarted(10000)) {
            outcome.output = p.errorString().toStdString();
            return outcome;
        }
        QByteArray out;
        // The compiler reads every page: a large Book takes minutes. It
        // is asked every tenth of a second whether the user stopped it.
        while (!p.waitForFinished(100)) {
            out += p.readAll();
            // waitForFinished also returns false once the process is gone, so the state check ends
            // the loop.
            if (p.state() == QProcess::NotRunning) break;
            if (progress && progress->cancelled()) {
                p.kill();
                p.waitForFinished(5000);
                outcome.output = "cancelled";
                return outcome;
            }
        }
        out += p.readAll();
        outcome.output = out.trimmed().toStdString();
        // A crashed compiler reports -1.
        outcome.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
        return outcome;
    };
}

}  // namespace qz::platform
