// MIDI clips rendered to sound by fluidsynth: finding it and its sound
// font, the argument list, and a rendering stopped when it runs too long
// or writes too much.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QEventLoop>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <fstream>
#include <memory>
#include <optional>

#include "platform/midi_synthesizer.h"

using namespace qz;
using platform::MidiRendering;
using platform::MidiSynthesizer;
namespace fs = std::filesystem;

namespace {

// Renderings run from an event loop of the application.
class QtApplication : public ::testing::Environment {
  public:
    // QCoreApplication keeps references to argc and argv, so they are static and outlive the
    // application.
    void SetUp() override {
        static int argc = 1;
        static char name[] = "test_midi_synthesizer";
        static char* argv[] = {name, nullptr};
        app_ = std::make_unique<QCoreApplication>(argc, argv);
    }
    // Destroys the application after the last test.
    void TearDown() override { app_.reset(); }

  private:
    std::unique_ptr<QCoreApplication> app_;
};
// Registering at static initialisation makes gtest create the application before any test runs;
// gtest owns and deletes the environment.
[[maybe_unused]] auto* const kApplication = ::testing::AddGlobalTestEnvironment(new QtApplication);

// C, E, G quavers: a valid type-0 file of one track.
const unsigned char kChord[] = {0x4d, 0x54, 0x68, 0x64, 0x00, 0x00, 0x00, 0x06, 0x00, 0x00,
                                0x00, 0x01, 0x00, 0x60, 0x4d, 0x54, 0x72, 0x6b, 0x00, 0x00,
                                0x00, 0x1c, 0x00, 0x90, 0x3c, 0x64, 0x60, 0x80, 0x3c, 0x00,
                                0x00, 0x90, 0x40, 0x64, 0x60, 0x80, 0x40, 0x00, 0x00, 0x90,
                                0x43, 0x64, 0x60, 0x80, 0x43, 0x00, 0x00, 0xff, 0x2f, 0x00};

// The temporary stream is flushed and closed at the end of the statement, so the file is whole
// before anything reads it.
void write(const fs::path& p, std::string_view bytes) {
    std::ofstream(p, std::ios::binary)
        .write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// A stand-in synthesizer: a script that takes fluidsynth's arguments and
// runs `body` with $out the file it was told to write.
fs::path stub(const fs::path& folder, const std::string& body) {
    const fs::path p = folder / "fake-synth";
    // The loop shifts through every argument and, on -F, keeps the next one as $out; then `body`
    // runs. With "-n -i -F /s/o.wav font in.mid", out becomes /s/o.wav.
    write(p, "#!/bin/sh\nwhile [ $# -gt 0 ]; do [ \"$1\" = -F ] && out=\"$2\"; shift; done\n" +
                 body + "\n");
    // Without the execute bit the script could not be started as a program.
    fs::permissions(p, fs::perms::owner_all);
    return p;
}

// Runs a rendering to its end (or `limitMs`); its outcome.
std::optional<Status> render(const MidiSynthesizer& s, const fs::path& midi, const fs::path& wav,
                             int timeoutMs = MidiRendering::kTimeoutMs,
                             std::uint64_t maxBytes = MidiRendering::kMaxBytes,
                             int limitMs = 30000) {
    // Stays empty if the rendering never reports before `limitMs`.
    std::optional<Status> outcome;
    QEventLoop loop;
    MidiRendering r(
        s, midi, wav,
        [&](const Status& st) {
            outcome = st;
            // The quit is queued for the next pass of the loop instead of quitting inside the
            // rendering's callback.
            QTimer::singleShot(0, &loop, &QEventLoop::quit);
        },
        timeoutMs, maxBytes);
    // Bounds the wait: when this fires first, `outcome` is still empty and the caller sees no
    // answer.
    QTimer::singleShot(limitMs, &loop, &QEventLoop::quit);
    // The loop drives the rendering's process and timers; `r` is destroyed only when the function
    // returns.
    loop.exec();
    return outcome;
}

}  // namespace

TEST(MidiSynthesizer, TellsMidiFilesByExtension) {
    const struct {
        const char* name;
        bool midi;
    } cases[] = {{"a.mid", true},      {"B.MID", true},  {"c.midi", true}, {"d.rmi", true},
                 {"e.mid.mp3", false}, {"f.mp3", false}, {"mid", false},   {"g.wav", false}};
    // Only the last extension counts and case is ignored: B.MID is MIDI, e.mid.mp3 is not, and a
    // bare "mid" has no extension.
    for (const auto& c : cases) EXPECT_EQ(platform::isMidiFile(c.name), c.midi) << c.name;
}

// /bin/sh serves as a program that exists; the expected messages name fluidsynth, the sound font,
// or both when both are missing.
TEST(MidiSynthesizer, SaysWhatIsMissing) {
    const QTemporaryDir dir;
    const fs::path font = fs::path(dir.path().toStdString()) / "gm.sf2";
    write(font, "sfbk");
    const fs::path noFont = fs::path(dir.path().toStdString()) / "none.sf2";
    const struct {
        const char* program;
        fs::path font;
        bool ok;
        const char* says;
    } cases[] = {
        {"/bin/sh", font, true, ""},
        {"qz-no-such-synthesizer", font, false, "fluidsynth"},
        {"/bin/sh", noFont, false, "音色库"},
        {"qz-no-such-synthesizer", noFont, false, "fluidsynth 和 General MIDI 音色库"},
    };
    for (const auto& c : cases) {
        // The missing font is listed first; the success case still returns the existing one, so
        // missing candidates are skipped.
        const auto found = platform::findMidiSynthesizer(c.program, {noFont, c.font});
        ASSERT_EQ(found.ok(), c.ok) << c.program;
        if (c.ok) {
            EXPECT_EQ(found->soundFont, font);
        } else {
            EXPECT_EQ(found.error().code, ErrorCode::Missing);
            EXPECT_NE(found.error().message.find(c.says), std::string::npos)
                << found.error().message;
        }
    }
}

TEST(MidiSynthesizer, OptionsComeBeforeTheFiles) {
    const auto args = platform::midiRenderArguments({"/usr/bin/fluidsynth", "/fonts/gm.sf2"},
                                                    "/s/in.mid", "/s/o.wav");
    ASSERT_GE(args.size(), 4u);
    // Every argument after the sound font is read as a file to play.
    EXPECT_EQ(args[args.size() - 2], "/fonts/gm.sf2");
    // The MIDI file must be last, right after the sound font, since everything after the font is
    // played.
    EXPECT_EQ(args.back(), "/s/in.mid");
    const auto f = std::find(args.begin(), args.end(), "-F");
    ASSERT_NE(f, args.end());
    // The output path has to follow -F directly; the script in stub() relies on that too.
    EXPECT_EQ(*(f + 1), "/s/o.wav");
    for (const char* quiet : {"-n", "-i"})
        EXPECT_NE(std::find(args.begin(), args.end(), quiet), args.end()) << quiet;
}

TEST(MidiSynthesizer, RendersAClipToWav) {
    const auto synthesizer = platform::findMidiSynthesizer();
    // The default search may find nothing on this machine, so the test skips with the reason.
    if (!synthesizer) GTEST_SKIP() << synthesizer.error().message;
    const QTemporaryDir dir;
    const fs::path folder = dir.path().toStdString();
    write(folder / "c.mid", std::string_view(reinterpret_cast<const char*>(kChord), sizeof kChord));
    const auto outcome = render(*synthesizer, folder / "c.mid", folder / "c.wav");
    // An empty outcome means no callback arrived within the 30 s limit.
    ASSERT_TRUE(outcome && outcome->ok()) << (outcome ? outcome->error().message : "no answer");
    std::ifstream in(folder / "c.wav", std::ios::binary);
    std::string head(12, '\0');
    in.read(head.data(), 12);
    // A WAV file starts with "RIFF", a four-byte size, then "WAVE", so bytes 0–3 and 8–11 are
    // checked.
    EXPECT_EQ(head.substr(0, 4), "RIFF");
    EXPECT_EQ(head.substr(8, 4), "WAVE");
}

// A clip that never ends, or one that would fill the disk, is stopped and
// leaves no file; a synthesizer that writes nothing is a failure too.
TEST(MidiSynthesizer, StopsRunawayRenderings) {
    const QTemporaryDir dir;
    const fs::path folder = dir.path().toStdString();
    // Only the last case's script could read this file, and none does.
    write(folder / "c.mid", "MThd");
    const struct {
        const char* body;
        int timeoutMs;
        std::uint64_t maxBytes;
        ErrorCode code;
    } cases[] = {
        {"exec sleep 30", 600, MidiRendering::kMaxBytes, ErrorCode::Refused},
        {"exec yes 0123456789 > \"$out\"", MidiRendering::kTimeoutMs, 1u << 20, ErrorCode::Refused},
        {"exit 0", MidiRendering::kTimeoutMs, MidiRendering::kMaxBytes, ErrorCode::Io},
        {"echo bad font >&2; exit 1", MidiRendering::kTimeoutMs, MidiRendering::kMaxBytes,
         ErrorCode::Io},
    };
    for (const auto& c : cases) {
        // The script ignores its sound font, so any existing path serves.
        const MidiSynthesizer s{stub(folder, c.body), folder / "c.mid"};
        // Every case writes to the same o.wav, so each must remove what it wrote before the next
        // starts.
        const fs::path wav = folder / "o.wav";
        const auto outcome = render(s, folder / "c.mid", wav, c.timeoutMs, c.maxBytes);
        ASSERT_TRUE(outcome) << c.body;
        ASSERT_FALSE(outcome->ok()) << c.body;
        EXPECT_EQ(outcome->error().code, c.code) << c.body;
        EXPECT_FALSE(fs::exists(wav)) << c.body;
    }
}

// Destroyed while it runs: the synthesizer stops and the half-made file goes.
TEST(MidiSynthesizer, DestroyedRenderingLeavesNothing) {
    const QTemporaryDir dir;
    const fs::path folder = dir.path().toStdString();
    // exec replaces the shell with sleep, so stopping the process stops the sleep too, after "x"
    // was written.
    const MidiSynthesizer s{stub(folder, "echo x > \"$out\"; exec sleep 30"), folder / "c.mid"};
    const fs::path wav = folder / "o.wav";
    bool called = false;
    {
        MidiRendering r(s, folder / "c.mid", wav, [&](const Status&) { called = true; });
        QEventLoop loop;
        // Half a second lets the script start and write its file before `r` is destroyed at the
        // end of the block.
        QTimer::singleShot(500, &loop, &QEventLoop::quit);
        loop.exec();
    }
    // Destruction ends the rendering without reporting through the callback.
    EXPECT_FALSE(called);
    EXPECT_FALSE(fs::exists(wav));
}
