// "设置成默认打开方式" from its menu: success is said only when the
// registration worked.

#include <QtTest>

#include "app/controllers/shell_integration.h"
#include "app/desktop_look.h"
#include "gui_fixture.h"
#include "platform/desktop_registration.h"

using namespace qz;
using test::Fixture;

// Every slot builds its own Fixture and window, and the desktop look is applied once for the whole
// application first.
class ShellIntegrationTest : public QObject {
    Q_OBJECT
  private slots:
    void initTestCase() { app::useDesktopLook(*QCoreApplication::instance()); }
    void saysDoneOnlyWhenRegistered();
};

void ShellIntegrationTest::saysDoneOnlyWhenRegistered() {
    Fixture f;
    QVERIFY(f.window->startUp({}));
    // The action is found by its exact visible text; if several match, the last one found is kept.
    QAction* entry = nullptr;
    for (auto* a : f.window->findChildren<QAction*>())
        if (a->text() == QStringLiteral("设置成默认打开方式")) entry = a;
    QVERIFY(entry);
    auto* shell = f.window->findChild<app::ShellIntegration*>();
    QVERIFY(shell);
    std::filesystem::path asked;
    // The lambda below captures outcome by reference, so the reassignment further down changes
    // what the second trigger returns without installing a new registrar.
    Status outcome = makeError(ErrorCode::Io, "设置默认打开方式失败: xdg-mime default");
    // The registrar is replaced, so the menu entry never runs a real registration here; it only
    // records the program path it was given.
    shell->registrar = [&](const std::filesystem::path& program) {
        asked = program;
        return outcome;
    };
    entry->trigger();
    // The menu passes the running executable's own path to the registrar.
    QCOMPARE(QString::fromStdString(asked.string()), QCoreApplication::applicationFilePath());
    QCOMPARE(f.window->prompter().shown.last(),
             QStringLiteral("设置默认打开方式失败: xdg-mime default"));
    // A failed registration must not also report success.
    QVERIFY(!f.window->prompter().shown.contains(QStringLiteral("设置成功！")));
    outcome = Ok{};
    entry->trigger();
    QCOMPARE(f.window->prompter().shown.last(), QStringLiteral("设置成功！"));
    // The test program is no installed one: the real registration refuses.
    shell->registrar = [](const std::filesystem::path& p) {
        // The fake command runner answers every command with exit code 0 and a desktop-file line,
        // so no real command runs.
        return platform::registerAsDefault(p,
                                           [](const std::string&, const std::vector<std::string>&) {
                                               return platform::CommandResult{0, "qzdoc.desktop\n"};
                                           });
    };
    // Called directly rather than through the menu, so the returned status can be checked as well
    // as the message shown.
    QVERIFY(!shell->setAsDefault());
    QCOMPARE(f.window->prompter().shown.last(),
             QStringLiteral("请先安装程序，再设置成默认打开方式"));
}

QTEST_MAIN(ShellIntegrationTest)
#include "shell_integration_test.moc"
