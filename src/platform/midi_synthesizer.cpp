/*
 * Makes MIDI clips playable by rendering each one to a WAV file with fluidsynth and a General MIDI
 * sound font. findMidiSynthesizer resolves the program and the first font that exists, and
 * midiRenderArguments turns both into a command line. MidiRendering starts that process at once.
 * It reports through done at most once, via end, whether the process finished, failed to start, or
 * was stopped by the watch timer for running too long or writing too much. A rendering that fails
 * or is destroyed before ending deletes its WAV file.
 */
#include "platform/midi_synthesizer.h"

#include <QProcess>
#include <QStandardPaths>
#include <QStringList>
#include <QTimer>

#include <algorithm>
#include <cctype>

namespace qz::platform {

namespace fs = std::filesystem;

namespace {
constexpr int kWatchMs = 250;
}  // namespace

// Each byte is folded through unsigned char so that tolower never sees a negative value.
// "Song.MID" matches; "song.mid.txt" does not.
bool isMidiFile(const fs::path& file) {
    std::string ext = file.extension().string();
    std::transform(ext.begin(), ext.end(), ext.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return ext == ".mid" || ext == ".midi" || ext == ".rmi";
}

std::vector<fs::path> systemSoundFonts() {
    // default-GM is the alternative the installed fonts agree on; the
    // others are there when the alternatives link is missing.
    return {"/usr/share/sounds/sf2/default-GM.sf2", "/usr/share/sounds/sf2/FluidR3_GM.sf2",
            "/usr/share/sounds/sf2/TimGM6mb.sf2", "/usr/share/sounds/sf3/default-GM.sf3",
            "/usr/share/sounds/sf3/MuseScore_General.sf3"};
}

Result<MidiSynthesizer> findMidiSynthesizer(const std::string& program,
                                            const std::vector<fs::path>& soundFonts) {
    MidiSynthesizer s;
    const fs::path given(program);
    std::error_code ec;
    // A name with a folder ("./fs", "/opt/bin/fluidsynth") is used only if it is an existing
    // regular file, with no PATH search; a bare name is searched on PATH.
    if (given.has_parent_path()) {
        if (fs::is_regular_file(given, ec)) s.program = given;
    } else {
        const QString found = QStandardPaths::findExecutable(QString::fromStdString(program));
        if (!found.isEmpty()) s.program = found.toStdString();
    }
    // The fonts are tried in the order given and the first regular file wins, so the list's order
    // is the preference.
    for (const fs::path& font : soundFonts)
        if (fs::is_regular_file(font, ec)) {
            s.soundFont = font;
            break;
        }
    // When both are absent, the user gets one combined sentence; otherwise the message names only
    // the part that is missing.
    if (s.program.empty() && s.soundFont.empty())
        return makeError(ErrorCode::Missing,
                         "没有安装 MIDI 合成器 fluidsynth 和 General MIDI 音色库");
    if (s.program.empty()) return makeError(ErrorCode::Missing, "没有安装 MIDI 合成器 fluidsynth");
    if (s.soundFont.empty()) return makeError(ErrorCode::Missing, "没有安装 General MIDI 音色库");
    return s;
}

std::vector<std::string> midiRenderArguments(const MidiSynthesizer& synthesizer,
                                             const fs::path& midi, const fs::path& wav) {
    // Options first: fluidsynth reads every later argument as a sound font
    // or a MIDI file. The paths are absolute, so none reads as an option.
    return {"-n",
            "-i",
            "-q",
            "-g",
            "0.6",
            "-r",
            "44100",
            "-T",
            "wav",
            "-F",
            fs::absolute(wav).string(),
            fs::absolute(synthesizer.soundFont).string(),
            fs::absolute(midi).string()};
}

MidiRendering::MidiRendering(const MidiSynthesizer& synthesizer, const fs::path& midi,
                             const fs::path& wav, Done done, int timeoutMs, std::uint64_t maxBytes)
    : wav_(wav),
      done_(std::move(done)),
      process_(std::make_unique<QProcess>()),
      watch_(std::make_unique<QTimer>()),
      timeoutMs_(timeoutMs),
      maxBytes_(maxBytes) {
    QStringList args;
    for (const auto& a : midiRenderArguments(synthesizer, midi, wav))
        args << QString::fromStdString(a);
    process_->setProgram(QString::fromStdString(synthesizer.program.string()));
    process_->setArguments(args);
    process_->setProcessChannelMode(QProcess::MergedChannels);
    // Success needs a normal exit, code 0 and a WAV file larger than 44 bytes. Anything else
    // reports up to 300 characters of fluidsynth's merged output. Using process_ as the context
    // object ties the connection's lifetime to the process.
    QObject::connect(
        process_.get(), &QProcess::finished, process_.get(),
        [this](int code, QProcess::ExitStatus how) {
            std::error_code ec;
            if (how == QProcess::NormalExit && code == 0 && fs::file_size(wav_, ec) > 44 && !ec) {
                end(Ok{});
                return;
            }
            const std::string said = process_->readAll().trimmed().left(300).toStdString();
            end(makeError(ErrorCode::Io,
                          "fluidsynth 没有生成音频" + (said.empty() ? "" : "：" + said)));
        });
    // Only a failed start is handled here. A crash ends with QProcess::finished and CrashExit, and
    // the handler above reports it.
    QObject::connect(process_.get(), &QProcess::errorOccurred, process_.get(),
                     [this](QProcess::ProcessError e) {
                         if (e == QProcess::FailedToStart)
                             end(makeError(ErrorCode::Missing, "fluidsynth 无法启动"));
                     });
    // The clip's length is only known once rendered: a watch on the time
    // and the file's size stops one that would fill the disk.
    watch_->setInterval(kWatchMs);
    // Time is counted in ticks, not read from a clock: with the default 120000 ms limit the 480th
    // tick of 250 ms stops the run. A size that cannot be read yet, for example before the file
    // exists, does not count against maxBytes_.
    QObject::connect(watch_.get(), &QTimer::timeout, watch_.get(), [this] {
        elapsedMs_ += kWatchMs;
        std::error_code ec;
        const auto size = fs::file_size(wav_, ec);
        if (elapsedMs_ >= timeoutMs_ || (!ec && size > maxBytes_)) {
            // Disconnecting first keeps the kill's finished signal from calling end with an Io
            // error, so the caller sees Refused.
            process_->disconnect();
            process_->kill();
            process_->waitForFinished(3000);
            end(makeError(ErrorCode::Refused, "MIDI 音乐太长，无法播放"));
        }
    });
    watch_->start();
    process_->start();
}

// Killing here happens after disconnecting, so done never runs from the destructor. The WAV file
// is removed only when end never ran; after end, a successful file is kept and a failed one is
// already gone.
MidiRendering::~MidiRendering() {
    watch_->stop();
    if (process_->state() != QProcess::NotRunning) {
        process_->disconnect();
        process_->kill();
        process_->waitForFinished(3000);
    }
    if (!ended_) {
        std::error_code ec;
        fs::remove(wav_, ec);
    }
}

// end is the only caller of done_, and ended_ makes every later call a no-op. The partial WAV is
// removed before done sees a failure.
void MidiRendering::end(const Status& outcome) {
    if (ended_) return;
    ended_ = true;
    watch_->stop();
    if (!outcome) {
        std::error_code ec;
        fs::remove(wav_, ec);
    }
    if (done_) done_(outcome);
}

}  // namespace qz::platform
