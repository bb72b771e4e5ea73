// Background music and video: the media switch ("视频、音乐开(&B)"), the
// media panel above the Page, video in the Page area, and the clip of the
// Directory shown (its own or borrowed) played with Qt Multimedia from a
// private copy extracted in pieces out of the Book.
#pragma once

#include <QObject>
#include <QPointer>
#include <QUrl>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>

#include "common/result.h"
#include "platform/midi_synthesizer.h"

class QAction;
class QAudioOutput;
class QBoxLayout;
class QFrame;
class QLabel;
class QMediaPlayer;
class QMenu;
class QSlider;
class QToolBar;
class QWidget;

namespace qz::app {

class BookSession;
class PageDisplay;
class PageLinks;
class VideoSurface;

class MediaController : public QObject {
    Q_OBJECT
  public:
    // The panel goes into `column` just before `page` (the Page area).
    MediaController(BookSession& session, PageDisplay& page, PageLinks& links, QBoxLayout& column,
                    QObject* parent = nullptr);
    ~MediaController() override;

    // "视频、音乐开(&B)" and "在主窗口中播放视频".
    void fillMenu(QMenu& menu);
    // The button "音乐、视频开/关".
    void fillToolBar(QToolBar& bar);
    // The switch's twin "视频、音乐开(&Y)", among the reader's commands.
    void fillReaderMenu(QMenu& menu);

    // Directory `index` is shown now: its media (or the one it borrows)
    // starts when the switch is on; a borrowed clip already playing goes on.
    void directoryShown(long index);
    // The switch: on plays the current Directory's media (or says it has
    // none), off stops it.
    void setOn(bool on);
    void toggle() {
        setOn(!on_);
        showCaptions();  // the check marks, also when the switch refused
    }
    bool isOn() const { return on_; }
    // Plays a file or a web address; `video` picks the layout. A MIDI
    // file is rendered to sound first (see platform/midi_synthesizer.h);
    // meanwhile, and when no synthesizer is installed, the panel says so.
    void play(const QUrl& source, bool video);
    // Stops and lets go of the clip; the switch goes off.
    void stop();

    QMediaPlayer& player() { return *player_; }
    VideoSurface& video() { return *video_; }
    QWidget& panel();
    QAction* switchAction() const { return switch_; }
    QAction* twinSwitchAction() const { return twin_; }
    QAction* switchButton() const { return button_; }
    QAction* videoInPageAreaAction() const { return inPageArea_; }
    // The Directory whose media plays (-1 none).
    long playingDirectory() const { return playing_; }
    // The private copy playing (empty for a link or an address).
    const std::filesystem::path& extractedFile() const { return extracted_; }
    // What the panel says about a clip it cannot play yet or at all
    // (empty when the clip simply plays).
    QString notice() const;

    // Where MIDI clips find their synthesizer (replaceable for tests).
    std::function<Result<platform::MidiSynthesizer>()> findMidiSynthesizer = [] {
        return platform::findMidiSynthesizer();
    };

  private:
    // Plays the media of main-tree Directory `source`; false when it has none
    // that can be played.
    bool playDirectory(std::size_t source);
    void removeExtracted();
    void playMidi(const QUrl& source);
    void cancelRendering();
    void say(const QString& notice);
    void showCaptions();
    void endOfClip();
    std::uint8_t bookSetting(std::size_t at) const;
    std::uint8_t softwareSetting(std::size_t at) const;
    bool movesOnAtEnd() const;

    BookSession& s_;
    PageDisplay& page_;
    PageLinks& links_;
    QMediaPlayer* player_ = nullptr;
    QAudioOutput* audio_ = nullptr;
    QFrame* panel_ = nullptr;
    VideoSurface* video_ = nullptr;
    QSlider* position_ = nullptr;
    QLabel* title_ = nullptr;
    QLabel* notice_ = nullptr;
    QAction* switch_ = nullptr;
    QAction* twin_ = nullptr;    // "视频、音乐开(&Y)"
    QAction* button_ = nullptr;  // the tool bar's
    QAction* inPageArea_ = nullptr;
    bool on_ = false;
    bool videoInPage_ = false;
    bool playingVideo_ = false;
    long playing_ = -1;
    int extractions_ = 0;
    std::filesystem::path extracted_;
    std::filesystem::path rendered_;  // the sound of a MIDI clip
    std::unique_ptr<platform::MidiRendering> rendering_;
    int renderings_ = 0;                   // tells a rendering's late answer from the current one
    std::filesystem::path sessionFolder_;  // of the Book the clip came from
};

}  // namespace qz::app
