// MIDI clips made audible: the media player decodes recorded sound only, so
// a MIDI clip is first rendered to a WAV file by fluidsynth with a General
// MIDI sound font, started with an argument list (no shell sees a path).
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "common/result.h"

class QProcess;
class QTimer;

namespace qz::platform {

struct MidiSynthesizer {
    std::filesystem::path program;
    std::filesystem::path soundFont;
};

// Whether `file` is a MIDI clip by its extension (".mid", ".midi", ".rmi").
bool isMidiFile(const std::filesystem::path& file);

// The General MIDI sound fonts Debian's packages install, best first.
std::vector<std::filesystem::path> systemSoundFonts();

// `program` looked up on PATH (when it has no folder) and the first of
// `soundFonts` that exists; Missing with a sentence for the user naming
// what is not installed.
Result<MidiSynthesizer> findMidiSynthesizer(
    const std::string& program = "fluidsynth",
    const std::vector<std::filesystem::path>& soundFonts = systemSoundFonts());

// The arguments that render `midi` into the WAV file `wav`, faster than it
// plays, without listening for MIDI input or reading commands.
std::vector<std::string> midiRenderArguments(const MidiSynthesizer& synthesizer,
                                             const std::filesystem::path& midi,
                                             const std::filesystem::path& wav);

// One rendering, started at once and run by the event loop of the thread
// that made it. `done` runs once, from that loop, with the outcome; it must
// not destroy the rendering (schedule that). Destroying the rendering
// before then stops the synthesizer and `done` never runs. A clip that
// takes longer than `timeoutMs` or writes more than `maxBytes` (a hostile
// clip can last for days) is stopped and its file removed.
class MidiRendering {
  public:
    using Done = std::function<void(const Status&)>;
    static constexpr int kTimeoutMs = 120000;
    static constexpr std::uint64_t kMaxBytes = 512ull << 20;  // about 50 minutes

    MidiRendering(const MidiSynthesizer& synthesizer, const std::filesystem::path& midi,
                  const std::filesystem::path& wav, Done done, int timeoutMs = kTimeoutMs,
                  std::uint64_t maxBytes = kMaxBytes);
    ~MidiRendering();
    MidiRendering(const MidiRendering&) = delete;
    MidiRendering& operator=(const MidiRendering&) = delete;

  private:
    void end(const Status& outcome);

    std::filesystem::path wav_;
    Done done_;
    std::unique_ptr<QProcess> process_;
    std::unique_ptr<QTimer> watch_;
    int elapsedMs_ = 0;
    int timeoutMs_;
    std::uint64_t maxBytes_;
    bool ended_ = false;
};

}  // namespace qz::platform
