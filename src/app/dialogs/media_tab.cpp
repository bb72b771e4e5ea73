/*
 * Builds the 音乐&&视频 tab for one Directory. The media box, outside-link box and borrowing box start
 * from the Directory's record, while the path and the other boxes start empty. The tab's 确定 copies
 * every widget into a store::MediaTab and passes it to store::applyMediaTab. Errors and refused
 * files are reported through the prompter. A newly stored, playable file can be played at once
 * through the hooks.
 */
#include "app/dialogs/media_tab.h"

#include <QCheckBox>
#include <QFileDialog>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>

#include "book/media_items.h"
#include "format/media_type.h"

namespace qz::app {

QWidget* makeMediaTab(store::OpenBook& book, std::size_t index, Prompter& prompter,
                      MediaTabHooks hooks) {
    const auto& r = book.tree().main()[index].record;
    auto* page = new QWidget;
    auto* form = new QFormLayout(page);
    auto* has = new QCheckBox(QStringLiteral("20.当前目录视频、音乐"), page);
    has->setObjectName(QStringLiteral("hasMedia"));
    // Ticked only when the record's music length is above zero, so a Directory without media
    // starts unticked.
    has->setChecked(r.musicLength() > 0);
    auto* path = new QLineEdit(page);
    path->setObjectName(QStringLiteral("mediaPath"));
    path->setPlaceholderText(QStringLiteral("文件或网址"));
    auto* browse = new QPushButton(QStringLiteral("浏览"), page);
    // A cancelled file dialog returns an empty string and leaves both the path and the tick as
    // they were; a chosen file also ticks the media box.
    QObject::connect(browse, &QPushButton::clicked, page, [page, path, has] {
        const QString chosen = QFileDialog::getOpenFileName(
            page, QStringLiteral("选择音乐或视频"), QString(),
            QStringLiteral("音乐、视频 (*.mp3 *.mid *.wav *.wma *.mp4 *.avi *.wmv *.mpg *.mpeg "
                           "*.asf *.rm *.rmvb);;所有文件 (*)"));
        if (chosen.isEmpty()) return;
        path->setText(chosen);
        has->setChecked(true);
    });
    auto* row = new QHBoxLayout;
    row->addWidget(path, 1);
    row->addWidget(browse);
    auto* outside = new QCheckBox(QStringLiteral("21.文件为外部链接"), page);
    outside->setObjectName(QStringLiteral("outsideLink"));
    outside->setChecked(r.musicType() == store::media::kOutsideLink);
    auto* playNow = new QCheckBox(QStringLiteral("22.导入后进行播放"), page);
    playNow->setObjectName(QStringLiteral("playNow"));
    auto* preceding = new QCheckBox(QStringLiteral("23.调用前面目录的音乐"), page);
    preceding->setObjectName(QStringLiteral("precedingMedia"));
    preceding->setChecked(r.precedingMediaFlag() != 0);
    auto* subtree = new QCheckBox(QStringLiteral("24.包括子目录设置"), page);
    subtree->setObjectName(QStringLiteral("mediaSubtree"));
    auto* ok = new QPushButton(QStringLiteral("确定"), page);
    ok->setObjectName(QStringLiteral("ok"));
    // The widgets, the index and the hooks are copied into the lambda, while the book and the
    // prompter are held by reference.
    QObject::connect(ok, &QPushButton::clicked, page, [=, &book, &prompter] {
        store::MediaTab tab;
        tab.hasMedia = has->isChecked();
        tab.path = path->text().trimmed().toStdString();
        tab.outsideLink = outside->isChecked();
        tab.playNow = playNow->isChecked();
        tab.precedingMedia = preceding->isChecked();
        tab.subtree = subtree->isChecked();
        // Without a wordWrap hook the word-wrap choice counts as on.
        auto taken =
            store::applyMediaTab(book, index, tab, hooks.wordWrap ? hooks.wordWrap() : true);
        // On an error or a refusal the typed path is kept, so it can be corrected and confirmed
        // again.
        if (!taken) {
            prompter.message(taken.error().message);
            return;
        }
        if (*taken == store::MediaTaken::Refused) {
            prompter.message("文件不存在: " + tab.path);
            return;
        }
        // The music type is read back from the record after applyMediaTab, so the check below sees
        // the type just stored.
        path->clear();
        const auto type = book.tree().main()[index].record.musicType();
        // Playing needs all four: the result Stored (not any other MediaTaken value), 22 ticked, a
        // playable type and a playNow hook.
        if (*taken == store::MediaTaken::Stored && tab.playNow &&
            store::isPlayableMediaType(type) && hooks.playNow)
            hooks.playNow(index);
    });
    form->addRow(has);
    form->addRow(QStringLiteral("文件"), row);
    for (QWidget* w : std::initializer_list<QWidget*>{outside, playNow, preceding, subtree, ok})
        form->addRow(w);
    return page;
}

}  // namespace qz::app
