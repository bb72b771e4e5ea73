/*
 * Turns failures into user messages: a formatted error line is logged and then shown at once, or a
 * numeric code is shown after a delay. The report path logs, shows, then calls done. The defer
 * path stores the code and starts a 600 ms single-shot timer, whose timeout shows deferredText and
 * calls done without logging. A second defer before the timeout overwrites pending_ and restarts
 * the timer, so only the last code is shown. show goes to the shower hook when one is set,
 * otherwise to a message box.
 */
#include "app/error_reporter.h"

#include <QMessageBox>
#include <QWidget>

#include "app/gbk_text.h"
#include "text/error_log.h"

namespace qz::app {

// Worked example: step 7, tag "ab", contact "x", version "v" gives "出错J 7ab，请联系!E-mail:x!\nv". A
// step of 0 or below adds no number. A tag of five or more characters moves after the contact part
// onto its own line.
QString errorText(int step, const QString& tag, const QString& contact, const QString& version) {
    QString text = QStringLiteral("出错J ");
    if (step > 0) text += QString::number(step);
    if (tag.size() < 5) text += tag;
    // Without a contact address the line asks for contact only.
    text += contact.isEmpty() ? QStringLiteral("，请联系!")
                              : QStringLiteral("，请联系!E-mail:") + contact + QStringLiteral("!");
    if (tag.size() >= 5) text += QStringLiteral("\n") + tag;
    text += QStringLiteral("\n") + version;
    return text;
}

ErrorReporter::ErrorReporter(QWidget* window, std::filesystem::path log, QString caption,
                             QString version)
    : window_(window),
      log_(std::move(log)),
      caption_(std::move(caption)),
      version_(std::move(version)) {
    timer_.setSingleShot(true);
    timer_.setInterval(600);
    connect(&timer_, &QTimer::timeout, this, [this] {
        // The pending code is cleared before show runs. A defer made while the message box's own
        // event loop is running then keeps its new code instead of having it wiped afterwards.
        int code = pending_;
        pending_ = 0;
        show(deferredText(code));
        // done is an optional std::function, so it is called only when set.
        if (done) done();
    });
}

void ErrorReporter::logError(const QString& text) {
    // The log is a GBK file like every text file of the program; it is
    // only read, so what GBK lacks takes a stand-in.
    text::appendErrorLog(log_, toGbkStandIn(text));
}

void ErrorReporter::report(int step, const QString& tag) {
    // The contact comes from setContact. Until that is called it is empty, and the line ends with
    // the shorter contact phrase.
    QString text = errorText(step, tag, contact_, version_);
    logError(text);
    show(text);
    if (done) done();
}

void ErrorReporter::defer(int code) {
    pending_ = code;
    timer_.start();
}

// Static, so the texts can be checked without the timer. An unlisted code becomes errorText with
// the code as its step and nothing else. For example, 5 gives "出错J 5，请联系!\n", ending in a newline
// because the version is empty.
QString ErrorReporter::deferredText(int code) {
    switch (code) {
        case 3:
            return QStringLiteral("输入密码错误!!!");
        case 14:
            return QStringLiteral("密码修改成功!");
        case 15:
            return QStringLiteral("输入打开文档密码错误!");
        case 17:
            return QStringLiteral("文件格式错误！");
        case 18:
            return QStringLiteral("输入的密码与主文件密码不一致！");
        case 19:
            return QStringLiteral("选择的主文件的升级密码不能为空！");
        case 20:
            return QStringLiteral("升级文件最多不能超过20个！");
        case 21:
            return QStringLiteral("先选择升级的主文件！");
        case 22:
            return QStringLiteral("数据文件已被删除！");
        case 23:
            return QStringLiteral("主文件要是浏览打开模式！");
        case 25:
            return QStringLiteral("保存数据出错，可能是数据文件被删除！");
        case 28:
            return QStringLiteral("保存数据出错！");
        case 32:
            return QStringLiteral("保存数据出错32！");
        case 46:
            return QStringLiteral("请下载最新版使用！");
        default:
            return errorText(code, QString(), QString(), QString());
    }
}

void ErrorReporter::show(const QString& text) {
    // When a shower is set, no dialog opens at all, so both the report and the timer path run
    // without a visible window.
    if (shower) {
        shower(text);
        return;
    }
    QMessageBox::information(window_, caption_, text);
}

}  // namespace qz::app
