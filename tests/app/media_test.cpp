// Background music and video: the "音乐&&视频" tab, the media switch,
// borrowing, video in the Page area and advancing at the end of a clip.
// The player's state is tested, not the sound.

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QDialog>
#include <QLineEdit>
#include <QMediaPlayer>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QTabWidget>
#include <QTimer>
#include <QtTest>

#include <fstream>

#include "app/desktop_look.h"
#include "app/media/media_controller.h"
#include "app/media/video_surface.h"
#include "book/media_items.h"
#include "format/media_type.h"
#include "gui_fixture.h"
#include "platform/midi_synthesizer.h"

using namespace qz;
using test::Fixture;

namespace {

const QString kMedia = QStringLiteral(QZ_MEDIA_DIR);

// C, E, G quavers: a valid type-0 MIDI file of one track.
QByteArray chord() {
    static const unsigned char bytes[] = {
        0x4d, 0x54, 0x68, 0x64, 0x00, 0x00, 0x00, 0x06, 0x00, 0x00, 0x00, 0x01, 0x00,
        0x60, 0x4d, 0x54, 0x72, 0x6b, 0x00, 0x00, 0x00, 0x1c, 0x00, 0x90, 0x3c, 0x64,
        0x60, 0x80, 0x3c, 0x00, 0x00, 0x90, 0x40, 0x64, 0x60, 0x80, 0x40, 0x00, 0x00,
        0x90, 0x43, 0x64, 0x60, 0x80, 0x43, 0x00, 0x00, 0xff, 0x2f, 0x00};
    return QByteArray(reinterpret_cast<const char*>(bytes), sizeof bytes);
}

std::string fileBytes(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Fills the "音乐&&视频" tab of the properties panel of the current
// Directory and presses its "确定", as the user would.
void useMediaTab(Fixture& f, const QString& path, bool playNow, bool preceding = false) {
    QTimer::singleShot(0, [=] {
        auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        QVERIFY(dialog);
        auto* tabs = dialog->findChild<QTabWidget*>();
        QWidget* tab = nullptr;
        for (int i = 0; i < tabs->count(); ++i)
            if (tabs->tabText(i) == QStringLiteral("音乐&&视频")) tab = tabs->widget(i);
        QVERIFY(tab && tab->isEnabled());
        tab->findChild<QCheckBox*>(QStringLiteral("hasMedia"))->setChecked(!path.isEmpty());
        tab->findChild<QLineEdit*>(QStringLiteral("mediaPath"))->setText(path);
        tab->findChild<QCheckBox*>(QStringLiteral("playNow"))->setChecked(playNow);
        tab->findChild<QCheckBox*>(QStringLiteral("precedingMedia"))->setChecked(preceding);
        tab->findChild<QPushButton*>(QStringLiteral("ok"))->click();
        dialog->accept();
    });
    f.window->treeControl().properties();
}

}  // namespace

class MediaTest : public QObject {
    Q_OBJECT
  private slots:
    void initTestCase() { app::useDesktopLook(*QCoreApplication::instance()); }
    void aBookWithAnMp3AndAnMp4PlaysThem();
    void videoTakesThePageAreaAndTheEndMovesOn();
    void theTwinItemAndTheButtonTurnTheOneSwitch();
    void aMidiClipPlaysThroughTheSynthesizer();
    void aMissingSynthesizerIsSaidInThePanel();
};

void MediaTest::aBookWithAnMp3AndAnMp4PlaysThem() {
    Fixture f;
    QVERIFY(f.window->startUp({}));
    f.addDirectories({"歌", "影", "借", "无"});
    auto& media = f.window->media();
    auto& player = media.player();
    const auto& main = f.window->book().tree().main();

    // "22.导入后进行播放": the MP3 plays at once, from a private copy.
    QVERIFY(f.show(0));
    useMediaTab(f, kMedia + "/tone.mp3", true);
    QCOMPARE(main[0].record.musicType(), store::media::kMp3);
    QVERIFY(main[0].record.isv() == 3 || main[0].record.isv() == 4);
    QTRY_COMPARE(player.playbackState(), QMediaPlayer::PlayingState);
    QVERIFY(media.isOn());
    QCOMPARE(media.switchAction()->text(), QStringLiteral("视频、音乐关(&B)"));
    QCOMPARE(media.twinSwitchAction()->text(), QStringLiteral("视频、音乐关(&Y)"));
    QVERIFY(media.switchAction()->isChecked() && media.twinSwitchAction()->isChecked() &&
            media.switchButton()->isChecked());
    QCOMPARE(media.playingDirectory(), 0L);
    QCOMPARE(fileBytes(media.extractedFile()), fileBytes((kMedia + "/tone.mp3").toStdString()));
    QCOMPARE(media.extractedFile().parent_path(), f.window->book().session().folder());
    QVERIFY(player.error() == QMediaPlayer::NoError);

    // The MP4 of the next Directory plays when it is shown: frames are drawn.
    QVERIFY(f.show(1));
    useMediaTab(f, kMedia + "/clip.mp4", false);
    QCOMPARE(main[1].record.musicType(), store::media::kMp4);
    QVERIFY(f.showAgain(1, 3));
    QCOMPARE(media.playingDirectory(), 1L);
    QTRY_VERIFY(media.video().framesShown() > 0);
    QVERIFY(!media.panel().isHidden());
    QVERIFY(player.error() == QMediaPlayer::NoError);

    // A Directory borrowing it goes on with the same clip, not restarted.
    QVERIFY(f.show(2));
    useMediaTab(f, QString(), false, true);
    QCOMPARE(main[2].record.precedingMediaFlag(), 1);
    const QUrl source = player.source();
    QVERIFY(f.showAgain(2, 1));
    QCOMPARE(media.playingDirectory(), 1L);
    QCOMPARE(player.source(), source);

    // Off: stopped, the panel goes, the private copy too.
    const auto copy = media.extractedFile();
    media.switchAction()->trigger();
    QVERIFY(!media.isOn());
    QCOMPARE(player.playbackState(), QMediaPlayer::StoppedState);
    QVERIFY(media.panel().isHidden());
    QVERIFY(!std::filesystem::exists(copy));
    QCOMPARE(media.switchAction()->text(), QStringLiteral("视频、音乐开(&B)"));
    QCOMPARE(media.twinSwitchAction()->text(), QStringLiteral("视频、音乐开(&Y)"));
    QVERIFY(!media.switchAction()->isChecked() && !media.twinSwitchAction()->isChecked() &&
            !media.switchButton()->isChecked());
    // Off, showing a Directory with media plays nothing.
    QVERIFY(f.show(0));
    QCOMPARE(player.playbackState(), QMediaPlayer::StoppedState);

    // On where there is nothing to play: said, and the switch stays off,
    // its marks too (the twin's click flipped its own at first).
    QVERIFY(f.show(3));
    media.switchAction()->trigger();
    QVERIFY(!media.isOn());
    media.twinSwitchAction()->trigger();
    QVERIFY(!media.isOn());
    QVERIFY(!media.switchAction()->isChecked() && !media.twinSwitchAction()->isChecked() &&
            !media.switchButton()->isChecked());
    QVERIFY(f.window->prompter().shown.contains(QStringLiteral("该目录没有背景音乐或视频")));

    // A name merely holding ".mp3" is no media: it never plays.
    const QString notMusic = f.put("x.mp3.txt", "text");
    useMediaTab(f, notMusic, true);
    QCOMPARE(main[3].record.musicType(), store::media::kNone);
    QVERIFY(!media.isOn());

    // The media travels with the Book: saved, reopened, played; this Book
    // has its media on from the start ("3.启动时音乐或视频开").
    f.window->book().settings().bytes()[304] = 1;
    const auto path = f.file("media.qzd");
    QVERIFY(f.saveAndClose(path));
    QVERIFY(!media.isOn());
    QVERIFY(Fixture::done(f.window->files().open(path)));
    QVERIFY(media.isOn());
    QVERIFY(f.show(1));
    QCOMPARE(media.playingDirectory(), 1L);
    QTRY_VERIFY(media.video().framesShown() > 0);
}

void MediaTest::videoTakesThePageAreaAndTheEndMovesOn() {
    Fixture f;
    QVERIFY(f.window->startUp({}));
    f.addDirectories({"影", "后"});
    auto& media = f.window->media();
    auto& book = f.window->book();
    auto taken = store::applyMediaTab(
        book, 0, {.hasMedia = true, .path = (kMedia + "/clip.mp4").toStdString()}, true);
    QVERIFY(taken && *taken == store::MediaTaken::Stored);
    // "6.1 音乐播放结束后，跳转到下一目录".
    book.settings().bytes()[603] = 1;
    media.videoInPageAreaAction()->setChecked(true);
    QVERIFY(f.show(0));
    media.switchAction()->trigger();
    QVERIFY(media.isOn());
    QVERIFY(f.window->pageDisplay().isHidden());
    QVERIFY(!media.panel().isHidden());
    QTRY_VERIFY(media.video().framesShown() > 0);
    // The one-second clip ends: the next Directory is shown, with its Page.
    QTRY_COMPARE_WITH_TIMEOUT(book.tree().current(), 1L, 15000);
    QTRY_VERIFY(!f.window->pageDisplay().isHidden());
}

// "视频、音乐开(&Y)" sits among the reader's commands ("打印(&P)"); it, the
// first item and the tool bar's button turn one switch and show its state.
void MediaTest::theTwinItemAndTheButtonTurnTheOneSwitch() {
    Fixture f;
    QVERIFY(f.window->startUp({}));
    f.addDirectories({"歌", "空"});
    auto& media = f.window->media();
    QVERIFY(store::applyMediaTab(f.window->book(), 0,
                                 {.hasMedia = true, .path = (kMedia + "/tone.mp3").toStdString()},
                                 true));
    QVERIFY(f.showAgain(0, 1));
    QMenu* readerMenu = nullptr;
    for (QAction* a : f.window->menuBar()->actions())
        if (a->text() == QStringLiteral("打印(&P)")) readerMenu = a->menu();
    QVERIFY(readerMenu && readerMenu->actions().contains(media.twinSwitchAction()));
    QAction* const all[] = {media.switchAction(), media.twinSwitchAction(), media.switchButton()};
    // Each of them, in turn, switches on and then off; all three follow.
    for (QAction* pressed : all) {
        for (bool on : {true, false}) {
            pressed->trigger();
            QCOMPARE(media.isOn(), on);
            for (QAction* a : all) QCOMPARE(a->isChecked(), on);
            QCOMPARE(media.twinSwitchAction()->text(),
                     on ? QStringLiteral("视频、音乐关(&Y)") : QStringLiteral("视频、音乐开(&Y)"));
        }
    }
    QTRY_COMPARE(media.player().playbackState(), QMediaPlayer::StoppedState);
}

// A Book with a MIDI clip: rendered to sound in the session folder and
// played; the sound goes when the switch goes off.
void MediaTest::aMidiClipPlaysThroughTheSynthesizer() {
    if (const auto s = platform::findMidiSynthesizer(); !s)
        QSKIP(qPrintable(QString::fromStdString(s.error().message)));
    Fixture f;
    QVERIFY(f.window->startUp({}));
    f.addDirectories({"曲", "后"});
    auto& media = f.window->media();
    auto& player = media.player();
    QVERIFY(f.show(0));
    useMediaTab(f, f.put("chord.mid", chord()), true);
    QCOMPARE(f.window->book().tree().main()[0].record.musicType(), store::media::kMidi);
    QVERIFY(media.isOn());
    QTRY_COMPARE_WITH_TIMEOUT(player.playbackState(), QMediaPlayer::PlayingState, 20000);
    QVERIFY(player.error() == QMediaPlayer::NoError);
    const QString wav = player.source().toLocalFile();
    QVERIFY(wav.endsWith(QStringLiteral(".wav")));
    QCOMPARE(std::filesystem::path(wav.toStdString()).parent_path(),
             f.window->book().session().folder());
    QVERIFY(media.notice().isEmpty());
    QCOMPARE(media.playingDirectory(), 0L);
    media.switchAction()->trigger();
    QCOMPARE(player.playbackState(), QMediaPlayer::StoppedState);
    QVERIFY(!QFile::exists(wav));
}

// Without a synthesizer the panel says what is missing instead of staying
// silent; the next clip that can play plays and the words go.
void MediaTest::aMissingSynthesizerIsSaidInThePanel() {
    Fixture f;
    QVERIFY(f.window->startUp({}));
    f.addDirectories({"曲", "歌"});
    auto& media = f.window->media();
    media.findMidiSynthesizer = [] {
        return platform::findMidiSynthesizer("qz-no-such-synthesizer");
    };
    QVERIFY(f.show(0));
    useMediaTab(f, f.put("chord.mid", chord()), true);
    QVERIFY(media.isOn());
    QVERIFY(!media.panel().isHidden());
    QVERIFY2(media.notice().contains(QStringLiteral("fluidsynth")), qPrintable(media.notice()));
    QVERIFY(media.notice().contains(QStringLiteral("无法播放MIDI音乐")));
    QCOMPARE(media.player().playbackState(), QMediaPlayer::StoppedState);
    QVERIFY(f.show(1));
    useMediaTab(f, kMedia + "/tone.mp3", true);
    QTRY_COMPARE(media.player().playbackState(), QMediaPlayer::PlayingState);
    QVERIFY(media.notice().isEmpty());
}

QTEST_MAIN(MediaTest)
#include "media_test.moc"
