#include "app/media/media_controller.h"

#include <QAction>
#include <QAudioDevice>
#include <QAudioOutput>
#include <QBoxLayout>
#include <QFrame>
#include <QLabel>
#include <QMediaDevices>
#include <QMediaPlayer>
#include <QMenu>
#include <QSlider>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>

#include "app/controllers/page_links.h"
#include "app/media/video_surface.h"
#include "app/session/book_session.h"
#include "app/viewer/page_display.h"
#include "book/media_items.h"
#include "format/media_type.h"
#include "pages/link_files.h"
#include "pages/navigation.h"
#include "settings/carried_settings.h"
#include "text/gbk_codec.h"

namespace qz::app {

namespace fs = std::filesystem;

namespace {

// The Book's media settings, bytes of its settings block.
constexpr std::size_t kOnAtStart = 304;     // "3.启动时音乐或视频开"
constexpr std::size_t kShowPlayer = 376;    // "4.播放背景音乐时显示进度条"
constexpr std::size_t kFollow = 552;        // "5.到有/无音乐目录音乐自动开/关"
constexpr std::size_t kNoLoop = 553;        // "6.音乐不进行循环播放"
constexpr std::size_t kAdvanceAtEnd = 603;  // "6.1 音乐播放结束后，跳转到下一目录"
// The software settings (the Book's copies in reading mode), bytes of the
// settings record.
constexpr std::size_t kVideoInPageArea = 1018;  // "50.启动时视频默认在主窗体播放"
constexpr std::size_t kVideoMovesOn = 1129;     // "37.2 swf播放完后跳转下一目录"
constexpr int kAudioPanelHeight = 70;
constexpr int kVideoPanelHeight = 217;

const QString kOnCaption = QStringLiteral("视频、音乐开(&B)");
const QString kOffCaption = QStringLiteral("视频、音乐关(&B)");
const QString kTwinOnCaption = QStringLiteral("视频、音乐开(&Y)");
const QString kTwinOffCaption = QStringLiteral("视频、音乐关(&Y)");

}  // namespace

MediaController::MediaController(BookSession& session, PageDisplay& page, PageLinks& links,
                                 QBoxLayout& column, QObject* parent)
    : QObject(parent), s_(session), page_(page), links_(links) {
    // Debian's Qt picks GStreamer first, which lacks the decoders; FFmpeg
    // plays every format the Book stores. Chosen before the first player.
    if (qEnvironmentVariableIsEmpty("QT_MEDIA_BACKEND")) qputenv("QT_MEDIA_BACKEND", "ffmpeg");
    player_ = new QMediaPlayer(this);
    audio_ = new QAudioOutput(this);
    // Sound only where there is a device: the FFmpeg backend writes to a
    // sink that never opened otherwise, and crashes.
    auto* devices = new QMediaDevices(this);
    auto useDevice = [this] {
        const bool any = !QMediaDevices::audioOutputs().isEmpty();
        player_->setAudioOutput(any ? audio_ : nullptr);
        if (any) audio_->setDevice(QMediaDevices::defaultAudioOutput());
    };
    useDevice();
    connect(devices, &QMediaDevices::audioOutputsChanged, this, useDevice);

    panel_ = new QFrame;
    panel_->setObjectName(QStringLiteral("mediaPanel"));
    panel_->setFrameShape(QFrame::StyledPanel);
    auto* layout = new QVBoxLayout(panel_);
    layout->setContentsMargins(2, 2, 2, 2);
    layout->setSpacing(2);
    video_ = new VideoSurface(panel_);
    player_->setVideoSink(video_->sink());
    layout->addWidget(video_, 1);
    auto* row = new QHBoxLayout;
    auto* pause = new QToolButton(panel_);
    pause->setText(QStringLiteral("暂停"));
    connect(pause, &QToolButton::clicked, this, [this] {
        if (player_->playbackState() == QMediaPlayer::PlayingState)
            player_->pause();
        else
            player_->play();
    });
    connect(player_, &QMediaPlayer::playbackStateChanged, pause, [pause](auto state) {
        pause->setText(state == QMediaPlayer::PlayingState ? QStringLiteral("暂停")
                                                           : QStringLiteral("播放"));
    });
    title_ = new QLabel(panel_);
    position_ = new QSlider(Qt::Horizontal, panel_);
    connect(player_, &QMediaPlayer::durationChanged, position_,
            [this](qint64 ms) { position_->setRange(0, static_cast<int>(ms)); });
    connect(player_, &QMediaPlayer::positionChanged, position_, [this](qint64 ms) {
        if (!position_->isSliderDown()) position_->setValue(static_cast<int>(ms));
    });
    connect(position_, &QSlider::sliderMoved, player_,
            [this](int ms) { player_->setPosition(ms); });
    notice_ = new QLabel(panel_);
    notice_->setObjectName(QStringLiteral("mediaNotice"));
    notice_->setWordWrap(true);
    notice_->hide();
    row->addWidget(pause);
    row->addWidget(title_);
    row->addWidget(notice_, 1);
    row->addWidget(position_, 1);
    layout->addLayout(row);
    panel_->hide();
    column.insertWidget(column.indexOf(&page), panel_);

    connect(player_, &QMediaPlayer::mediaStatusChanged, this, [this](auto status) {
        // Left to the event loop: advancing shows another Directory, which
        // may start another clip.
        if (status == QMediaPlayer::EndOfMedia)
            QTimer::singleShot(0, this, &MediaController::endOfClip);
    });

    switch_ = new QAction(kOnCaption, this);
    switch_->setObjectName(QStringLiteral("mediaSwitch"));
    switch_->setToolTip(QStringLiteral("音乐、视频开/关"));
    connect(switch_, &QAction::triggered, this, &MediaController::toggle);
    // The switch's twin in the reader's menu and the tool bar's button say
    // the same; each of them turns the one switch.
    twin_ = new QAction(kTwinOnCaption, this);
    twin_->setObjectName(QStringLiteral("mediaSwitchTwin"));
    twin_->setToolTip(QStringLiteral("音乐、视频开/关"));
    connect(twin_, &QAction::triggered, this, &MediaController::toggle);
    button_ = new QAction(QStringLiteral("♪"), this);
    button_->setObjectName(QStringLiteral("mediaSwitchButton"));
    button_->setToolTip(QStringLiteral("音乐、视频开/关"));
    connect(button_, &QAction::triggered, this, &MediaController::toggle);
    // A trigger flips the check mark at once; the switch may refuse (no
    // media), so the marks follow the switch, not the click.
    for (QAction* a : {switch_, twin_, button_}) a->setCheckable(true);
    inPageArea_ = new QAction(QStringLiteral("在主窗口中播放视频"), this);
    inPageArea_->setCheckable(true);
    // A clip of a Book that went stops with it.
    connect(&s_, &BookSession::closed, this, &MediaController::stop);
    connect(&s_, &BookSession::opened, this, [this] {
        if (on_ && s_.book().session().folder() != sessionFolder_) stop();
        // Where video plays, as the settings that apply to this Book say.
        inPageArea_->setChecked(softwareSetting(kVideoInPageArea) != 0);
        // The Book may want its media on from the start: the first
        // Directory shown with media plays.
        if (!on_ && bookSetting(kOnAtStart) != 0) {
            on_ = true;
            showCaptions();
        }
    });
}

MediaController::~MediaController() {
    player_->stop();
    removeExtracted();
}

QWidget& MediaController::panel() {
    return *panel_;
}

void MediaController::fillMenu(QMenu& menu) {
    menu.addAction(switch_);
    menu.addAction(inPageArea_);
}

void MediaController::fillToolBar(QToolBar& bar) {
    bar.addAction(button_);
}

void MediaController::fillReaderMenu(QMenu& menu) {
    menu.addAction(twin_);
}

std::uint8_t MediaController::bookSetting(std::size_t at) const {
    const auto& bytes = s_.book().settings().bytes();
    return at < bytes.size() ? bytes[at] : 0;
}

std::uint8_t MediaController::softwareSetting(std::size_t at) const {
    const auto& book = s_.book();
    const settings::SoftwareSettings s =
        book.readingMode() ? settings::readingSettings(s_.softwareSettings(), book.settings())
                           : s_.softwareSettings();
    return at < s.bytes().size() ? s.bytes()[at] : 0;
}

bool MediaController::movesOnAtEnd() const {
    // Flash movies moved on when they ended; here video does.
    return bookSetting(kAdvanceAtEnd) != 0 ||
           (playingVideo_ && softwareSetting(kVideoMovesOn) != 0);
}

void MediaController::showCaptions() {
    switch_->setText(on_ ? kOffCaption : kOnCaption);
    twin_->setText(on_ ? kTwinOffCaption : kTwinOnCaption);
    for (QAction* a : {switch_, twin_, button_}) a->setChecked(on_);
}

void MediaController::removeExtracted() {
    std::error_code ec;
    if (!rendered_.empty()) fs::remove(rendered_, ec);
    rendered_.clear();
    if (extracted_.empty()) return;
    fs::remove(extracted_, ec);
    extracted_.clear();
}

QString MediaController::notice() const {
    return notice_->text();
}

void MediaController::say(const QString& notice) {
    notice_->setText(notice);
    notice_->setVisible(!notice.isEmpty());
    position_->setVisible(notice.isEmpty());
}

void MediaController::cancelRendering() {
    ++renderings_;
    rendering_.reset();
}

void MediaController::stop() {
    cancelRendering();
    say({});
    player_->stop();
    player_->setSource(QUrl());
    video_->clear();
    panel_->hide();
    if (videoInPage_) page_.show();
    videoInPage_ = false;
    removeExtracted();
    playing_ = -1;
    on_ = false;
    showCaptions();
}

void MediaController::setOn(bool on) {
    if (!on) {
        stop();
        return;
    }
    const auto& t = s_.book().tree();
    if (t.main().empty()) return;
    const long current = t.current();
    const auto source =
        current >= 0 ? store::mediaSource(t, static_cast<std::size_t>(current)) : std::nullopt;
    if (!source || !playDirectory(*source)) {
        stop();
        s_.prompter().message("该目录没有背景音乐或视频");
        return;
    }
}

void MediaController::directoryShown(long index) {
    const auto& t = s_.book().tree();
    if (index < 0 || static_cast<std::size_t>(index) >= t.main().size()) return;
    const auto& record = t.main()[static_cast<std::size_t>(index)].record;
    const auto source = store::mediaSource(t, static_cast<std::size_t>(index));
    const bool follow = bookSetting(kFollow) != 0;
    if (!source) {
        // A borrowing Directory with nothing to borrow ends the clip; so
        // does any Directory without media when music follows Directories.
        if (on_ && (record.precedingMediaFlag() != 0 || follow)) {
            stop();
        } else if (videoInPage_) {
            // Another Directory's Page is shown: the video moves above it.
            videoInPage_ = false;
            page_.show();
            panel_->setFixedHeight(kVideoPanelHeight);
        }
        return;
    }
    // Borrowed media already playing goes on.
    if (static_cast<long>(*source) == playing_) {
        // Video in the Page area keeps it.
        if (videoInPage_) page_.hide();
        return;
    }
    if (!store::isPlayableMediaType(t.main()[*source].record.musicType())) return;
    if (on_ || follow) (void)playDirectory(*source);
}

bool MediaController::playDirectory(std::size_t source) {
    auto& book = s_.book();
    const auto& record = book.tree().main()[source].record;
    const std::uint8_t type = record.musicType();
    if (record.musicLength() == 0 || !store::isPlayableMediaType(type)) return false;
    QUrl url;
    bool video = store::playsAsVideo(type);
    if (type == store::media::kOutsideLink) {
        auto link = store::readMediaLink(book, record);
        if (!link) return false;
        const std::string path = text::gbkToUtf8(*link).text;
        video = store::playsAsVideo(store::mediaTypeForName(path));
        if (store::isWebAddress(path)) {
            url = QUrl::fromUserInput(QString::fromStdString(path));
        } else {
            const auto found = pages::getexistsfile(path, "music", page_.linkPlaces(book));
            if (!found) return false;
            url = QUrl::fromLocalFile(QString::fromStdString(found->string()));
        }
        removeExtracted();
    } else {
        // A private copy written in pieces: the clip is never whole in memory.
        player_->stop();
        player_->setSource(QUrl());
        removeExtracted();
        const fs::path target =
            book.session().folder() /
            ("bgmtmp" + std::to_string(++extractions_) + std::string(store::mediaExtension(type)));
        if (!store::extractMedia(book, record, target)) return false;
        extracted_ = target;
        url = QUrl::fromLocalFile(QString::fromStdString(target.string()));
    }
    sessionFolder_ = book.session().folder();
    play(url, video);
    playing_ = static_cast<long>(source);
    return true;
}

void MediaController::playMidi(const QUrl& source) {
    player_->stop();
    player_->setSource(QUrl());
    video_->clear();
    video_->hide();
    if (videoInPage_) page_.show();
    videoInPage_ = false;
    cancelRendering();
    if (!rendered_.empty()) {
        std::error_code ec;
        fs::remove(rendered_, ec);
        rendered_.clear();
    }
    on_ = true;
    showCaptions();
    const QString name = source.fileName();
    title_->setText(name);
    // The panel speaks while the clip is made audible and when it cannot
    // be, whether or not the Book shows the player.
    panel_->setFixedHeight(kAudioPanelHeight);
    panel_->show();
    const auto synthesizer = findMidiSynthesizer();
    if (!synthesizer) {
        say(QStringLiteral("无法播放MIDI音乐：") +
            QString::fromStdString(synthesizer.error().message) +
            QStringLiteral("（Debian 软件包 fluidsynth 和 fluid-soundfont-gm）"));
        return;
    }
    // The sound is private to the session, like the clip it is made of.
    const fs::path folder = s_.book().session().folder();
    if (folder.empty()) {
        say(QStringLiteral("无法播放MIDI音乐：没有打开的文书"));
        return;
    }
    say(QStringLiteral("正在合成MIDI音乐…"));
    const fs::path wav = folder / ("bgmtmp" + std::to_string(++extractions_) + ".wav");
    const int ticket = ++renderings_;
    rendering_ = std::make_unique<platform::MidiRendering>(
        *synthesizer, fs::path(source.toLocalFile().toStdString()), wav,
        [this, ticket, wav, name](const Status& outcome) {
            // Later, from the event loop: the rendering is still inside
            // its own process's signal.
            QTimer::singleShot(0, this, [this, ticket, wav, name, outcome] {
                if (ticket != renderings_) {
                    std::error_code ec;
                    fs::remove(wav, ec);
                    return;
                }
                rendering_.reset();
                if (!outcome) {
                    say(QStringLiteral("无法播放MIDI音乐：") +
                        QString::fromStdString(outcome.error().message));
                    return;
                }
                say({});
                play(QUrl::fromLocalFile(QString::fromStdString(wav.string())), false);
                rendered_ = wav;
                title_->setText(name);
            });
        });
}

void MediaController::play(const QUrl& source, bool video) {
    if (source.isLocalFile() && platform::isMidiFile(source.toLocalFile().toStdString())) {
        playMidi(source);
        return;
    }
    cancelRendering();
    say({});
    player_->stop();
    video_->clear();
    // Looping unless the Book says otherwise or moves on at the end.
    playingVideo_ = video;
    const bool once = bookSetting(kNoLoop) != 0 || movesOnAtEnd();
    player_->setLoops(once ? QMediaPlayer::Once : QMediaPlayer::Infinite);
    player_->setSource(source);
    title_->setText(source.fileName());
    if (videoInPage_ && !(video && inPageArea_->isChecked())) page_.show();
    videoInPage_ = video && inPageArea_->isChecked();
    if (videoInPage_) {
        // The clip takes the Page area.
        page_.hide();
        panel_->setMinimumHeight(0);
        panel_->setMaximumHeight(QWIDGETSIZE_MAX);
        panel_->show();
    } else if (video) {
        panel_->setFixedHeight(kVideoPanelHeight);
        panel_->show();
    } else {
        video_->hide();
        panel_->setFixedHeight(kAudioPanelHeight);
        panel_->setVisible(bookSetting(kShowPlayer) != 0);
    }
    video_->setVisible(video);
    player_->play();
    on_ = true;
    showCaptions();
}

void MediaController::endOfClip() {
    if (!on_ || !movesOnAtEnd()) return;
    pages::Navigation next;
    next.action = pages::Navigation::Action::NextDirectory;
    (void)links_.follow(next);
}

}  // namespace qz::app
