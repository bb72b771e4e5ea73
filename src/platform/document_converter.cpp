/*
 * Converts office documents by running LibreOffice's soffice once per request, found on PATH, with
 * a caller-chosen profile folder and an argument list. The shared convert routine makes a scratch
 * folder beside the target and starts soffice. It polls soffice until it ends, a deadline passes
 * or the stop flag turns true, then moves the produced file onto the target. The scratch folder is
 * removed on every path out. convertToPdf, convertDocument and documentText only choose the filter
 * and extension, and documentText also reads back and deletes the text file.
 */
#include "platform/document_converter.h"

#include <QDeadlineTimer>
#include <QProcess>
#include <QStandardPaths>
#include <QUrl>

#include "text/atomic_file.h"

namespace qz::platform {

namespace fs = std::filesystem;

namespace {
// Looked up again on every call, so an install or removal while the program runs is noticed; empty
// when soffice is not on PATH.
QString soffice() {
    return QStandardPaths::findExecutable(QStringLiteral("soffice"));
}
}  // namespace

bool officeConverterAvailable() {
    return !soffice().isEmpty();
}

std::filesystem::path officeProgram() {
    return soffice().toStdString();
}

namespace {

// LibreOffice's conversion of `source` by `filter` ("pdf", "txt:..."),
// its output (named after the source with `extension`) moved to `target`.
Status convert(const fs::path& source, const fs::path& target, const fs::path& profile,
               const QString& filter, const char* extension, int timeoutMs,
               const std::atomic<bool>* stop, const QString& inputFilter = {}) {
    const QString program = soffice();
    if (program.isEmpty()) return makeError(ErrorCode::Missing, "LibreOffice is not installed");
    // LibreOffice names its output after the source, in a folder we choose.
    std::error_code ec;
    // The scratch folder is the target's name plus ".converting": for target /d/a.pdf it is
    // /d/a.pdf.converting. Clearing it first means the file looked for below can only come from
    // this run. Errors from both calls are ignored, because a missing folder shows up as a failed
    // conversion.
    const fs::path out = target.parent_path() / (target.filename().string() + ".converting");
    fs::remove_all(out, ec);
    fs::create_directories(out, ec);
    QProcess p;
    p.setProgram(program);
    QStringList arguments = {
        QStringLiteral("--headless"), QStringLiteral("--norestore"),
        QStringLiteral("-env:UserInstallation=") +
            QUrl::fromLocalFile(QString::fromStdString(profile.string())).toString()};
    if (!inputFilter.isEmpty()) arguments << QStringLiteral("--infilter=") + inputFilter;
    arguments << QStringLiteral("--convert-to") << filter << QStringLiteral("--outdir")
              << QString::fromStdString(out.string()) << QString::fromStdString(source.string());
    p.setArguments(arguments);
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start();
    if (!p.waitForStarted(10000)) {
        fs::remove_all(out, ec);
        return makeError(ErrorCode::Missing, "LibreOffice could not be started");
    }
    // Waiting in 200 ms slices lets a stop request be seen within about that time even when the
    // deadline is far away.
    QDeadlineTimer deadline(timeoutMs);
    while (!p.waitForFinished(200)) {
        if ((stop && *stop) || deadline.hasExpired()) {
            p.kill();
            p.waitForFinished(5000);
            fs::remove_all(out, ec);
            // When the flag is set and the deadline has also passed, the caller gets Cancelled
            // rather than the timeout error.
            return stop && *stop ? makeError(ErrorCode::Cancelled)
                                 : makeError(ErrorCode::Io, "LibreOffice took too long");
        }
    }
    // The output is named after the source's stem: source report.docx with extension ".pdf" gives
    // OUT/report.pdf. An exit code of zero without this file still counts as a failure.
    const fs::path made = out / (source.stem().string() + extension);
    if (p.exitCode() != 0 || !fs::is_regular_file(made, ec)) {
        const std::string said = p.readAll().trimmed().toStdString();
        fs::remove_all(out, ec);
        return makeError(ErrorCode::Io, "LibreOffice did not convert the document: " + said);
    }
    std::error_code moved;
    // The scratch folder is a sibling of the target, so the rename stays within one folder.
    fs::rename(made, target, moved);
    fs::remove_all(out, ec);
    if (moved) return makeError(ErrorCode::Write, "cannot write " + target.string());
    return Ok{};
}

}  // namespace

Status convertToPdf(const fs::path& source, const fs::path& target, const fs::path& profile,
                    int timeoutMs, const std::atomic<bool>* stop) {
    return convert(source, target, profile, QStringLiteral("pdf"), ".pdf", timeoutMs, stop);
}

Status convertDocument(const fs::path& source, const fs::path& target, const fs::path& profile,
                       const std::string& filter, const std::string& extension, int timeoutMs,
                       const std::string& inputFilter, const std::atomic<bool>* stop) {
    return convert(source, target, profile, QString::fromStdString(filter), extension.c_str(),
                   timeoutMs, stop, QString::fromStdString(inputFilter));
}

std::optional<std::string> documentText(const fs::path& source, const fs::path& profile,
                                        int timeoutMs, const std::atomic<bool>* stop) {
    // The text goes beside the source with ".txt" added (a.docx gives a.docx.txt). Any failure of
    // convert, cancellation included, yields nullopt.
    const fs::path out = source.parent_path() / (source.filename().string() + ".txt");
    if (!convert(source, out, profile, QStringLiteral("txt:Text (encoded):UTF8"), ".txt", timeoutMs,
                 stop))
        return std::nullopt;
    // Reading is capped at 256u << 20 bytes, 256 MiB. Whatever readWholeFile yields is returned
    // after the temporary file is removed.
    auto text = text::readWholeFile(out, 256u << 20);
    std::error_code ec;
    fs::remove(out, ec);
    return text;
}

}  // namespace qz::platform
