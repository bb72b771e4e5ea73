/*
 * Remembers up to kSlots started programs by file and process id; a slot is free again once its
 * file vanishes or its process ends. open either brings a running program's window forward or
 * starts the file: native programs directly, detached with null streams, and anything else through
 * the desktop.
 */
#include "platform/running_programs.h"

#include <signal.h>

#include <QProcess>
#include <cerrno>
#include <fstream>

#include "platform/program_launcher.h"
#include "platform/window_placement.h"

namespace qz::platform {

namespace fs = std::filesystem;

namespace {

bool alive(long pid) {
    // Signal 0 only probes; EPERM means the process exists under another user, so it still counts
    // as alive.
    return pid > 0 && (::kill(static_cast<pid_t>(pid), 0) == 0 || errno == EPERM);
}

bool taken(const fs::path& file, long pid) {
    std::error_code ec;
    return !file.empty() && fs::exists(file, ec) && alive(pid);
}

}  // namespace

bool isNativeProgram(const fs::path& file) {
    char magic[4] = {};
    std::ifstream in(file, std::ios::binary);
    // Only the four ELF magic bytes are checked; a file shorter than that fails the read.
    return in.read(magic, 4) && magic[0] == 0x7f && magic[1] == 'E' && magic[2] == 'L' &&
           magic[3] == 'F';
}

long RunningPrograms::processOf(const fs::path& file) const {
    for (const Slot& s : slots_)
        if (s.file == file && taken(s.file, s.pid)) return s.pid;
    return 0;
}

RunningPrograms::Outcome RunningPrograms::open(const fs::path& file) {
    Slot* free = nullptr;
    for (Slot& s : slots_) {
        if (s.file == file && taken(s.file, s.pid)) {
            bringForward(findWindowByProcess(s.pid));
            return Outcome::BroughtForward;
        }
        // The first stale slot is remembered while the scan goes on, so a running match later in
        // the list still wins.
        if (!free && !taken(s.file, s.pid)) free = &s;
    }
    if (!free) {
        if (slots_.size() >= kSlots) return Outcome::Full;
        free = &slots_.emplace_back();
    }
    if (!isNativeProgram(file)) {
        // No process of ours to follow: the desktop's program takes it.
        return openWithDesktop(file) ? Outcome::Started : Outcome::Failed;
    }
    std::error_code ec;
    // Adds the owner's execute bit; an error here is ignored and shows up, if at all, as a failed
    // start.
    fs::permissions(file, fs::perms::owner_exec, fs::perm_options::add, ec);
    // On its own: no terminal of ours for it to read or write.
    QProcess process;
    process.setProgram(QString::fromStdString(file.string()));
    process.setWorkingDirectory(QString::fromStdString(file.parent_path().string()));
    process.setStandardInputFile(QProcess::nullDevice());
    process.setStandardOutputFile(QProcess::nullDevice());
    process.setStandardErrorFile(QProcess::nullDevice());
    qint64 pid = 0;
    if (!process.startDetached(&pid)) return Outcome::Failed;
    *free = {file, static_cast<long>(pid)};
    return Outcome::Started;
}

}  // namespace qz::platform
