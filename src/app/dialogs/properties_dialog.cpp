/*
 * Builds 目录属性设置 for one Directory as six tabs, each filled once from the Directory's record when
 * the dialog is built. Four tabs get a hidden 确定 from withOk, which placeOk shows below their
 * rows. Its lambda reads the widgets and hands a tab struct to the PropertiesEditor. The media tab
 * comes from makeMediaTab with its own button, and the info tab only shows values. The
 * other-settings tab also stores the run program, compared with runProgram_ to skip unchanged
 * text.
 */
#include "app/dialogs/properties_dialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>

#include "app/dialogs/media_tab.h"
#include "app/gbk_text.h"
#include "app/models/tree_icons.h"
#include "tree/icons.h"
#include "tree/location_trail.h"

namespace qz::app {

namespace {

// A chooser of icon numbers 0..25 ("初始" = 0) showing the icons.
QComboBox* iconChooser(QWidget* parent, TreeIcons& icons, int number) {
    // Item position equals icon number: item 0 is 初始 and items 1..25 show icons, so currentIndex()
    // is handed back as the number. Out-of-range numbers clamp: 30 shows as 25 and -1 as 初始.
    auto* box = new QComboBox(parent);
    box->addItem(QStringLiteral("初始"));
    for (int n = 1; n <= 25; ++n)
        box->addItem(icons.single(tree::iconFromNumber(n)), QString::number(n));
    box->setCurrentIndex(std::clamp(number, 0, 25));
    return box;
}

// Creates the page's form and an apply button; the click lambda holds its own copy of apply, so it
// stays valid after this call returns.
QFormLayout* withOk(QWidget* page, std::function<void()> apply) {
    auto* form = new QFormLayout(page);
    auto* ok = new QPushButton(QStringLiteral("确定"), page);
    QObject::connect(ok, &QPushButton::clicked, page, [apply] { apply(); });
    // The button goes last: added by the caller once the rows are in.
    ok->setObjectName(QStringLiteral("ok"));
    // Kept hidden until placeOk puts it below the rows the caller adds next.
    ok->hide();
    return form;
}

// Must follow withOk on the same page: the button is found among the page's children by its object
// name "ok".
void placeOk(QWidget* page, QFormLayout* form) {
    auto* ok = page->findChild<QPushButton*>(QStringLiteral("ok"));
    ok->show();
    form->addRow(ok);
}

}  // namespace

PropertiesDialog::PropertiesDialog(store::OpenBook& book, tree::PropertiesEditor& editor,
                                   TreeIcons& icons, std::size_t index, Prompter& prompter,
                                   QWidget* parent)
    : QDialog(parent), book_(book), editor_(editor), prompter_(prompter), index_(index) {
    setWindowTitle(QStringLiteral("目录属性设置"));
    const auto& record = book.tree().main()[index].record;
    // The link text is read once here; when there is none, the other-settings tab gets an empty
    // string.
    auto link = book.readLinkText(index);
    auto* layout = new QVBoxLayout(this);
    auto* tabs = new QTabWidget(this);
    layout->addWidget(tabs);
    tabs->addTab(iconsTab(record, icons), QStringLiteral("目录图标"));
    // Both hooks read wordWrap and playMedia through this when they run, so values assigned to
    // these public members after construction still take effect.
    tabs->addTab(makeMediaTab(book, index, prompter,
                              {[this] { return wordWrap; },
                               [this](std::size_t i) {
                                   if (playMedia) playMedia(i);
                               }}),
                 QStringLiteral("音乐&&视频"));
    tabs->addTab(pageTurnTab(record), QStringLiteral("翻页设置"));
    tabs->addTab(pdfTab(record), QStringLiteral("PDF设置"));
    tabs->addTab(otherTab(record, link ? *link : std::string()), QStringLiteral("其它设置"));
    tabs->addTab(infoTab(index), QStringLiteral("目录信息"));
}

QWidget* PropertiesDialog::iconsTab(const store::DirectoryRecord& r, TreeIcons& icons) {
    auto* page = new QWidget;
    auto* icon = iconChooser(page, icons, tree::numberFromIcon(r.icon()));
    auto* selIcon = iconChooser(page, icons, tree::numberFromIcon(r.selectedIcon()));
    icon->setObjectName(QStringLiteral("icon"));
    selIcon->setObjectName(QStringLiteral("selectedIcon"));
    auto* same = new QCheckBox(QStringLiteral("5.与显示图标一样"), page);
    auto* sub = new QCheckBox(QStringLiteral("2.包括子目录图标"), page);
    // The two boxes start unticked on every opening; the chooser indexes are handed over as icon
    // numbers.
    auto* form = withOk(page, [=, this] {
        (void)editor_.applyIcons(
            {icon->currentIndex(), selIcon->currentIndex(), same->isChecked(), sub->isChecked()});
    });
    form->addRow(QStringLiteral("图标"), icon);
    form->addRow(QStringLiteral("选中图标"), selIcon);
    form->addRow(same);
    form->addRow(sub);
    placeOk(page, form);
    return page;
}

QWidget* PropertiesDialog::pageTurnTab(const store::DirectoryRecord& r) {
    auto* page = new QWidget;
    auto* mode = new QComboBox(page);
    mode->addItems({QStringLiteral("41.默认方式"), QStringLiteral("42.强制半页显示"),
                    QStringLiteral("43.强制全页显示")});
    // Stored modes above 2 show as 43.强制全页显示.
    mode->setCurrentIndex(std::min<int>(r.pageTurnMode(), 2));
    auto* modeSub = new QCheckBox(QStringLiteral("44.子目录进行相同的设置"), page);
    auto* name = new QCheckBox(QStringLiteral("46.翻页图片上显示目录名"), page);
    name->setChecked(r.nameOnPageTurnPicture());
    auto* nameSub = new QCheckBox(QStringLiteral("47.子目录进行相同的设置"), page);
    auto* paging = new QCheckBox(QStringLiteral("48.文本自动分页显示"), page);
    // The box shows the opposite of noAutoPaging: it is ticked when the stored value is 0.
    paging->setChecked(r.noAutoPaging() == 0);
    auto* pagingSub = new QCheckBox(QStringLiteral("49.子目录进行相同的设置"), page);
    auto* form = withOk(page, [=, this] {
        (void)editor_.applyPageTurn({static_cast<std::uint8_t>(mode->currentIndex()),
                                     modeSub->isChecked(), name->isChecked(), nameSub->isChecked(),
                                     paging->isChecked(), pagingSub->isChecked()});
    });
    for (QWidget* x :
         std::initializer_list<QWidget*>{mode, modeSub, name, nameSub, paging, pagingSub})
        form->addRow(x);
    placeOk(page, form);
    return page;
}

QWidget* PropertiesDialog::pdfTab(const store::DirectoryRecord& r) {
    auto* page = new QWidget;
    auto* zoom = new QComboBox(page);
    zoom->addItems({QStringLiteral("701.适合宽度显示"), QStringLiteral("702.原大小显示")});
    // Stored zoom values above 1 show as 702.原大小显示.
    zoom->setCurrentIndex(std::min<int>(r.pdfZoom(), 1));
    auto* layout = new QComboBox(page);
    layout->addItems({QStringLiteral("712.单页显示"), QStringLiteral("711.连续页显示"),
                      QStringLiteral("713.翻页显示")});
    // The stored layout counts from 1, so the box shows value minus one, clamped to 0..2: stored 2
    // shows item 1, 711.连续页显示. On apply one is added back.
    layout->setCurrentIndex(std::clamp<int>(r.pdfLayout() - 1, 0, 2));
    auto* outline = new QCheckBox(QStringLiteral("721.打开时显示目录"), page);
    // Only the value 1 ticks the outline box.
    outline->setChecked(r.pdfOutline() == 1);
    auto* print = new QComboBox(page);
    print->addItems({QStringLiteral("731.默认大小打印"), QStringLiteral("732.缩放打印到A4")});
    print->setCurrentIndex(std::min<int>(r.pdfPrintMode(), 1));
    auto* memory = new QCheckBox(
        QStringLiteral("751.内存方式打开（勾上该选项，具有更高的安全性能，但有的pdf不支持）"),
        page);
    // Ticked when pdfByFile is 0; on apply a ticked box writes 0 and an unticked one writes 1.
    memory->setChecked(r.pdfByFile() == 0);
    auto* watermark = new QCheckBox(QStringLiteral("显示水印"), page);
    watermark->setObjectName(QStringLiteral("pdfWatermark"));
    watermark->setChecked(r.pdfWatermark() != 0);
    auto* password = new QLineEdit(fromGbk(r.pdfPassword()), page);
    password->setObjectName(QStringLiteral("pdfPassword"));
    password->setEchoMode(QLineEdit::Password);
    auto* form = withOk(page, [=, this] {
        // The record keeps 20 GBK bytes: a longer password or one GBK
        // cannot hold could never open the PDF again.
        const auto typed = toGbk(password->text());
        // Text that GBK cannot encode is refused whole, and nothing is applied.
        if (!typed) {
            prompter_.message(refusalMessage("PDF密码", password->text()));
            return;
        }
        // The limit counts encoded bytes, not characters: ten Chinese characters take 20 bytes and
        // pass, while eleven take 22 and are refused.
        if (typed->size() > 20) {
            prompter_.message("PDF密码不能超过20个字节!");
            return;
        }
        tree::PdfTab t;
        t.byFile = memory->isChecked() ? 0 : 1;
        t.watermark = watermark->isChecked() ? 1 : 0;
        t.zoom = static_cast<std::uint8_t>(zoom->currentIndex());
        t.layout = static_cast<std::uint8_t>(layout->currentIndex() + 1);
        t.outline = outline->isChecked() ? 1 : 0;
        t.printMode = static_cast<std::uint8_t>(print->currentIndex());
        t.password = *typed;
        (void)editor_.applyPdf(t);
    });
    for (QWidget* x :
         std::initializer_list<QWidget*>{zoom, layout, outline, print, memory, watermark})
        form->addRow(x);
    form->addRow(QStringLiteral("PDF密码"), password);
    placeOk(page, form);
    return page;
}

QWidget* PropertiesDialog::otherTab(const store::DirectoryRecord& r, const std::string& link) {
    auto* page = new QWidget;
    auto* pictures = new QCheckBox(QStringLiteral("38.网页方式显示图片(效果有效)"), page);
    pictures->setChecked(r.picturesAsWebPage());
    auto* picturesSub = new QCheckBox(QStringLiteral("39.子目录进行相同的设置"), page);
    auto* templ = new QCheckBox(QStringLiteral("34.选中目录调用网页模板显示"), page);
    templ->setChecked(r.templateFlag());
    auto* templSub = new QCheckBox(QStringLiteral("35.子目录进行相同的设置"), page);
    auto* expand = new QCheckBox(QStringLiteral("30.打开电子书时，选中目录自动展开"), page);
    expand->setChecked(r.autoExpand());
    auto* newWindow = new QCheckBox(QStringLiteral("31.图片在新窗口中打开"), page);
    // Ticked only when lks() is exactly -1.
    newWindow->setChecked(r.lks() == -1);
    auto* internal = new QCheckBox(
        QStringLiteral("33.选中目录内部文件有进行链接(设置后本目录加密功能减弱)"), page);
    internal->setChecked(r.internalLinksFlag());
    auto* hidden = new QComboBox(page);
    hidden->addItems({QStringLiteral("显示"), QStringLiteral("32.隐藏"),
                      QStringLiteral("32.隐藏 在新窗口中打开")});
    // Stored values above 2 show as the last choice.
    hidden->setCurrentIndex(std::min<int>(r.hidden(), 2));
    // The link as it is now: the fields start with it, so that 确定 keeps it.
    if (auto program = tree::runProgramFor(book_.tree().main(), index_, book_.path().parent_path()))
        runProgram_ = QString::fromStdString(program->string());
    // runProgram_ keeps the path as shown, so storeRunProgram can tell whether it was edited.
    auto* runProgram = new QLineEdit(runProgram_, page);
    runProgram->setObjectName(QStringLiteral("runProgram"));
    // The record has one link text, and linkType decides which field it fills: 1 fills the file
    // field, 2 the web address, and any other type leaves both empty.
    auto* linkFile = new QLineEdit(r.linkType() == 1 ? fromGbk(link) : QString(), page);
    auto* webAddress = new QLineEdit(r.linkType() == 2 ? fromGbk(link) : QString(), page);
    linkFile->setObjectName(QStringLiteral("linkFile"));
    webAddress->setObjectName(QStringLiteral("webAddress"));
    auto* form = withOk(page, [=, this] {
        tree::OtherTab t;
        t.picturesAsWebPage = pictures->isChecked();
        t.picturesSubtree = picturesSub->isChecked();
        t.useTemplate = templ->isChecked();
        t.templateSubtree = templSub->isChecked();
        t.autoExpand = expand->isChecked();
        t.pictureInNewWindow = newWindow->isChecked();
        t.internalLinks = internal->isChecked();
        t.hidden = static_cast<std::uint8_t>(hidden->currentIndex());
        // Both fields are encoded before anything is applied. If either fails, the whole tab is
        // refused, and the message shows the two texts joined.
        const auto file = toGbk(linkFile->text());
        const auto address = toGbk(webAddress->text());
        if (!file || !address) {
            prompter_.message(refusalMessage("链接", linkFile->text() + webAddress->text()));
            return;
        }
        t.linkFile = *file;
        t.webAddress = *address;
        // linkShown is the link text as read when the dialog opened, not as typed.
        t.linkShown = link;
        (void)editor_.applyOther(t);
        // The run program is stored after the other settings, and only when its text changed.
        storeRunProgram(runProgram->text().trimmed());
    });
    for (QWidget* x : std::initializer_list<QWidget*>{pictures, picturesSub, templ, templSub,
                                                      expand, newWindow, internal, hidden})
        form->addRow(x);
    form->addRow(QStringLiteral("60.链接外部文件"), linkFile);
    form->addRow(QStringLiteral("61.目录文件路径"), runProgram);
    form->addRow(QStringLiteral("62.直接链接网址"), webAddress);
    placeOk(page, form);
    return page;
}

// Empty or unchanged text is ignored, so confirming without editing keeps the stored path. After a
// success runProgram_ takes the new text, so a second 确定 with the same text does nothing. After a
// failure it stays as it was, so the next 确定 tries again.
void PropertiesDialog::storeRunProgram(const QString& typed) {
    if (typed.isEmpty() || typed == runProgram_) return;
    auto stored = tree::storeRunProgram(book_.tree().main(), index_, book_.path().parent_path(),
                                        typed.toStdString());
    if (!stored) {
        prompter_.message(stored.error().message);
        return;
    }
    runProgram_ = typed;
}

// A read-only page with no 确定. It shows the editor's info as plain-text labels, so the text is
// never read as rich text. The id and the times are decoded from GBK, while the size is taken as
// it is.
QWidget* PropertiesDialog::infoTab(std::size_t index) {
    auto* page = new QWidget;
    auto* form = new QFormLayout(page);
    const auto info = editor_.info(index);
    auto plain = [page](const QString& s) {
        auto* l = new QLabel(s, page);
        l->setTextFormat(Qt::PlainText);
        return l;
    };
    form->addRow(QStringLiteral("目录ID"), plain(fromGbk(info.id)));
    form->addRow(QStringLiteral("创建时间"), plain(fromGbk(info.created)));
    form->addRow(QStringLiteral("修改时间"), plain(fromGbk(info.modified)));
    form->addRow(QStringLiteral("数据大小"), plain(QString::fromStdString(info.size)));
    return page;
}

}  // namespace qz::app
