/*
 * Tests the registration of an installed program as the desktop's default handler, and the quoting
 * of its path for a desktop entry's Exec line. RegistrationTest lays out a program under a
 * temporary prefix and hands registerAsDefault a CommandRunner that records each command line in
 * `calls` and answers the default query as told. Its tests check the order of the commands (menu
 * install first, then the default, then the query last), that only an answer naming qzdoc.desktop
 * counts as success, and that builds not in an install layout, or carrying an embedded Book, run
 * no command at all. The last test runs the real xdg-utils inside a private home.
 */
#include "platform/desktop_registration.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

#include "format/data_file.h"
#include "format/embedded_book.h"
#include "support/bytes.h"
#include "support/temp_dir.h"

namespace qz::platform {
namespace {

namespace fs = std::filesystem;

// Cases trace the desktop-entry rules: a space wraps the whole argument in double quotes; a quote,
// dollar or backquote gets a backslash that is itself doubled for the string level, so a\"b is
// written as "a\\\"b"; a lone backslash becomes four; a percent is doubled to %% without quoting;
// non-ASCII text passes unchanged.
TEST(DesktopRegistration, ExecArgumentsAreQuotedAsDesktopEntriesWant) {
    struct Case {
        std::string argument, written;
    };
    const Case cases[] = {
        {"/usr/bin/qzdoc", "/usr/bin/qzdoc"},
        {"/opt/my apps/qzdoc", "\"/opt/my apps/qzdoc\""},
        {"/opt/a\"b/qzdoc", "\"/opt/a\\\\\"b/qzdoc\""},
        {"/opt/$x`y/qzdoc", "\"/opt/\\\\$x\\\\`y/qzdoc\""},
        {"/opt/a\\b/qzdoc", "\"/opt/a\\\\\\\\b/qzdoc\""},
        {"/opt/100%/qzdoc", "/opt/100%%/qzdoc"},
        {"/opt/文书/qzdoc", "/opt/文书/qzdoc"},
    };
    // The raw argument is streamed on failure so the failing case can be told apart.
    for (const auto& c : cases) EXPECT_EQ(desktopExecArgument(c.argument), c.written) << c.argument;
}

class RegistrationTest : public ::testing::Test {
  protected:
    // An installed program below a prefix whose name needs quoting.
    fs::path install() {
        // The space in "my prefix" forces a quoted Exec argument, which RegistersThroughXdgUtils
        // then looks for in the written entry.
        const fs::path prefix = dir / "my prefix";
        fs::create_directories(prefix / "bin");
        fs::create_directories(prefix / "share/applications");
        fs::create_directories(prefix / "share/mime/packages");
        test::writeFile(prefix / "bin/qzdoc", "#!/bin/sh\n");
        // owner_all includes the execute bit, so the script is an executable file like an
        // installed program.
        fs::permissions(prefix / "bin/qzdoc", fs::perms::owner_all);
        // The files named by QZ_DESKTOP_ENTRY and QZ_MIME_PACKAGE are copied byte for byte into
        // the prefix's share folders, the layout that installedFiles(program) accepts.
        std::ifstream entry(QZ_DESKTOP_ENTRY), mime(QZ_MIME_PACKAGE);
        test::writeFile(prefix / "share/applications/qzdoc.desktop",
                        std::string(std::istreambuf_iterator<char>(entry), {}));
        test::writeFile(prefix / "share/mime/packages/qzdoc.xml",
                        std::string(std::istreambuf_iterator<char>(mime), {}));
        // The program's own path is returned, not the prefix.
        return prefix / "bin/qzdoc";
    }
    // Answers like xdg-utils; `failing` fails, `answer` is the default
    // the query reports.
    CommandRunner fake(const std::string& failing = "", const std::string& answer = "") {
        // `this` is captured so every runner built here appends to the same `calls`; `failing` and
        // `answer` are copied so the runner outlives the arguments.
        return [this, failing, answer](const std::string& program,
                                       const std::vector<std::string>& args) {
            // Program and arguments are joined with single spaces, so expectations compare whole
            // command lines as strings.
            std::string line = program;
            for (const auto& a : args) line += " " + a;
            calls.push_back(line);
            // rfind(failing, 0) == 0 is a prefix test: "xdg-mime default" matches "xdg-mime
            // default qzdoc.desktop application/x-qzd", which then exits 1; an empty `failing`
            // matches nothing.
            if (!failing.empty() && line.rfind(failing, 0) == 0) return CommandResult{1, "no"};
            // The trailing newline imitates command output; the passing case with "qzdoc.desktop"
            // shows registerAsDefault accepts it.
            if (line.find("query default") != std::string::npos)
                return CommandResult{0, answer + "\n"};
            return CommandResult{0, ""};
        };
    }

    test::TempDir dir;
    // Keeps every command of every run until cleared, so indexes count across calls.
    std::vector<std::string> calls;
};

// Only the installed program registers, and only a success the desktop
// confirms is one.
TEST_F(RegistrationTest, SaysDoneOnlyWhenTheDesktopAgrees) {
    const fs::path program = install();
    ASSERT_TRUE(installedFiles(program));
    EXPECT_TRUE(registerAsDefault(program, fake("", "qzdoc.desktop")).ok());
    ASSERT_GE(calls.size(), 3u);
    EXPECT_EQ(calls[0].rfind("xdg-desktop-menu install --mode user --novendor ", 0), 0u);
    EXPECT_EQ(calls[calls.size() - 2], "xdg-mime default qzdoc.desktop application/x-qzd");
    EXPECT_EQ(calls.back(), "xdg-mime query default application/x-qzd");

    // Every command exits 0 here; the query naming another entry alone turns the run into Io.
    EXPECT_EQ(registerAsDefault(program, fake("", "other.desktop")).error().code, ErrorCode::Io);
    calls.clear();
    EXPECT_EQ(registerAsDefault(program, fake("xdg-mime default")).error().code, ErrorCode::Io);
    // The failed default is the last call recorded, so no query follows a failed step.
    EXPECT_EQ(calls.back(), "xdg-mime default qzdoc.desktop application/x-qzd");
    EXPECT_EQ(registerAsDefault(program,
                                [](const std::string&, const std::vector<std::string>&) {
                                    return CommandResult{};  // xdg-utils missing
                                })
                  .error()
                  .code,
              ErrorCode::Io);
}

TEST_F(RegistrationTest, BuildsAndReaderBuildsNeverRegister) {
    calls.clear();
    test::writeFile(dir / "qzdoc", "built here");
    // A file straight in the temporary folder has no share folders beside it, so it is not
    // installed.
    EXPECT_FALSE(installedFiles(dir / "qzdoc"));
    EXPECT_EQ(registerAsDefault(dir / "qzdoc", fake("", "qzdoc.desktop")).error().code,
              ErrorCode::Refused);
    // An installed program with a Book inside is a Reader build.
    const fs::path program = install();
    {
        auto file = store::DataFile::open(program, store::DataFile::Mode::ReadWrite);
        ASSERT_TRUE(file.ok());
        // The Book starts at the program's old end; the footer records that offset together with
        // the ReaderBook kind.
        const auto start = file->size();
        ASSERT_TRUE(file->append(test::randomBytes(3000)));
        ASSERT_TRUE(store::appendFooter(*file, store::EmbeddedKind::ReaderBook, start).ok());
    }
    EXPECT_EQ(registerAsDefault(program, fake("", "qzdoc.desktop")).error().code,
              ErrorCode::Refused);
    // `calls` was cleared at the start, so this proves neither refusal ran a command.
    EXPECT_TRUE(calls.empty());
}

// With the real xdg-utils, in a home of its own: the user's entry starts
// this program by its quoted path and the default names it.
TEST_F(RegistrationTest, RegistersThroughXdgUtils) {
    // std::system returns nonzero when either command -v fails, so the test skips unless both
    // tools exist.
    if (std::system("command -v xdg-mime >/dev/null && command -v xdg-desktop-menu >/dev/null"))
        GTEST_SKIP() << "xdg-utils are not installed";
    const fs::path program = install();
    const fs::path home = dir / "home";
    fs::create_directories(home);
    // The variables below send the real tools' writes into the temporary home and keep the user's
    // own desktop settings out; they stay set for the rest of this test process.
    setenv("HOME", home.c_str(), 1);
    setenv("XDG_DATA_HOME", (home / "data").c_str(), 1);
    setenv("XDG_CONFIG_HOME", (home / "config").c_str(), 1);
    setenv("XDG_DATA_DIRS", "/usr/share", 1);
    unsetenv("XDG_CURRENT_DESKTOP");
    unsetenv("DESKTOP_SESSION");
    std::string log;
    // Each real command's program, first argument, exit code and output are logged so a failure
    // shows which step broke.
    auto done = registerAsDefault(program, [&](const std::string& p,
                                               const std::vector<std::string>& args) {
        auto r = runCommand(p, args);
        log += p + " " + (args.empty() ? "" : args[0]) + " -> " + std::to_string(r.exitCode) +
               " " + r.output + "\n";
        return r;
    });
    ASSERT_TRUE(done.ok()) << done.error().message << log;
    std::ifstream entry(home / "data/applications/qzdoc.desktop");
    const std::string text(std::istreambuf_iterator<char>(entry), {});
    EXPECT_NE(text.find("Exec=\"" + program.string() + "\" %f\n"), std::string::npos) << text;
    // The listing of the home is only for the failure message of the next check.
    for (const auto& e : fs::recursive_directory_iterator(home)) log += e.path().string() + "\n";
    EXPECT_TRUE(fs::exists(home / "data/mime/packages/qzdoc.xml")) << log;
}

}  // namespace
}  // namespace qz::platform
