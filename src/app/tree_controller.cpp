/*
 * Ties the Directory tree view, the tree menu and the tool bar to tree edits of the open Book.
 * Each action builds a fresh TreeEditor through editor() and performs one operation. refresh()
 * then redraws the view from the tree and shows the current Directory and caption again. Names
 * cross between Qt and the tree through u8 and gbk, because the tree keeps them GBK-encoded. The
 * bin, batch-rename and properties dialogs are modal and live on the stack, so their callbacks can
 * capture locals by reference.
 */
#include "app/tree_controller.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QVBoxLayout>

#include "app/directory_tree_view.h"
#include "app/main_window.h"
#include "text/gbk_codec.h"
#include "tree/icons.h"
#include "tree/properties.h"

namespace qz::app {

namespace {
// Used only to show stored names and info texts; it never writes back.
QString u8(const std::string& gbk) {
    return QString::fromStdString(text::gbkToUtf8Lossy(gbk));
}
// Only the text field of the conversion's result is kept.
std::string gbk(const QString& s) {
    return text::utf8ToGbk(s.toStdString()).text;
}
}  // namespace

TreeController::TreeController(MainWindow& window) : w_(window) {
    auto& view = w_.treeView();
    connect(&view, &DirectoryTreeView::moveRequested, this, &TreeController::move);
    // Marks are ignored in reading mode. A range request goes to shiftClick, any other to
    // ctrlClick, and the view is redrawn to show the new marks.
    connect(&view, &DirectoryTreeView::markRequested, this, [this](std::size_t index, bool range) {
        if (w_.book().readingMode()) return;
        auto& t = w_.book().tree();
        if (range)
            t.shiftClick(index);
        else
            t.ctrlClick(index);
        refresh();
    });
    // A plain click drops the marks only while several are set; otherwise it costs no redraw.
    connect(&view, &DirectoryTreeView::plainClick, this, [this] {
        if (!w_.book().tree().multiSelecting()) return;
        w_.book().tree().clearMarks();
        refresh();
    });
    // In-place editing of an item ends here as a rename to its trimmed text in GBK. refreshing_
    // skips the itemChanged signals that showTree itself causes while it fills the items.
    connect(&view, &QTreeWidget::itemChanged, this, [this](QTreeWidgetItem* item, int) {
        if (refreshing_) return;
        long i = DirectoryTreeView::indexOf(item);
        // Items without a tree index (indexOf gives a negative) are not renamed.
        if (i < 0) return;
        auto e = editor();
        (void)e.rename(static_cast<std::size_t>(i), gbk(item->text(0).trimmed()));
        // The tree is redrawn whether or not the rename was taken, so the item shows the name the
        // tree really holds.
        refresh();
    });
}

// The reading mode is copied into the tree settings on every call, so each editor sees the Book's
// current mode. The editor is built from the Book's tree, the tree settings, the prompter and the
// Book's state.
tree::TreeEditor TreeController::editor() {
    w_.treeSettings().readingMode = w_.book().readingMode();
    return tree::TreeEditor(w_.book().tree(), w_.treeSettings(), w_.prompter(), w_.book().state());
}

// Only a failed move into the node's own descendant gets a message here; other failures are passed
// over.
void TreeController::report(const Status& s) {
    if (!s && s.error().code == ErrorCode::Descendant)
        w_.prompter().message("不能移动到自己的子目录中!");
}

void TreeController::fillMenu(QMenu& menu) {
    // After, Child and Before place the new Directory relative to the current one.
    menu.addAction(QStringLiteral("添加新目录(&N)"), this, [this] { add(tree::AddMode::After); });
    menu.addAction(QStringLiteral("添加子目录(&Z)"), this, [this] { add(tree::AddMode::Child); });
    menu.addAction(QStringLiteral("插入目录(前)(&I)"), this,
                   [this] { add(tree::AddMode::Before); });
    menu.addAction(QStringLiteral("重命名目录(&F)"), this, &TreeController::rename);
    menu.addAction(QStringLiteral("删除目录(&D)"), this, &TreeController::remove);
    menu.addAction(QStringLiteral("回收站"), this, &TreeController::showBin);
    menu.addSeparator();
    // false sorts ascending, true descending.
    menu.addAction(QStringLiteral("升序"), this, [this] { sort(false); });
    menu.addAction(QStringLiteral("降序"), this, [this] { sort(true); });
    // Expanding and collapsing act on the view only, so no refresh follows.
    menu.addAction(QStringLiteral("展开全部目录(&O)"), &w_.treeView(), &QTreeWidget::expandAll);
    menu.addAction(QStringLiteral("关闭全部目录(&C)"), &w_.treeView(), &QTreeWidget::collapseAll);
    menu.addAction(QStringLiteral("目录数统计"), this, &TreeController::counts);
    menu.addAction(QStringLiteral("目录跳转"), this, &TreeController::jump);
    menu.addSeparator();
    menu.addAction(QStringLiteral("清空当前目录及子目录内容"), this, [this] {
        // A negative current means no Directory is chosen, and then nothing is cleared.
        long i = w_.book().tree().current;
        if (i < 0) return;
        auto e = editor();
        (void)e.clearContents(static_cast<std::size_t>(i));
        refresh();
    });
    menu.addAction(QStringLiteral("清空所有目录内容"), this, [this] {
        auto e = editor();
        (void)e.clearAll();
        refresh();
    });
    menu.addAction(QStringLiteral("删除空文档的目录"), this, [this] {
        auto e = editor();
        (void)e.deleteEmpty();
        refresh();
    });
    menu.addAction(QStringLiteral("恢复全部目录为不隐藏"), this, [this] {
        auto e = editor();
        (void)e.unhideAll();
        refresh();
    });
    menu.addAction(QStringLiteral("批量修改目录名"), this, &TreeController::batchRename);
    menu.addSeparator();
    menu.addAction(QStringLiteral("属性设置(&S)"), this, &TreeController::properties);
}

void TreeController::fillToolBar(QToolBar& bar) {
    bar.addAction(QStringLiteral("添加"), this, [this] { add(tree::AddMode::After); });
    bar.addAction(QStringLiteral("子目录"), this, [this] { add(tree::AddMode::Child); });
    bar.addAction(QStringLiteral("删除"), this, &TreeController::remove);
    bar.addAction(QStringLiteral("回收站"), this, &TreeController::showBin)
        ->setToolTip(QStringLiteral("回收站"));
    // The button "S" opens the same properties dialog as the menu entry.
    bar.addAction(QStringLiteral("S"), this, &TreeController::properties);
}

void TreeController::refresh() {
    // The flag is set only while showTree fills the items, so the rename handler does not read
    // them as edits.
    refreshing_ = true;
    w_.treeView().showTree(w_.book().tree());
    refreshing_ = false;
    // The view is redrawn first, then the current Directory's Page is shown, then the caption is
    // updated.
    w_.showCurrent();
    w_.refreshCaption();
}

void TreeController::add(tree::AddMode mode) {
    auto e = editor();
    const long current = w_.book().tree().current;
    // A negative current becomes nullopt; the new Directory starts with an empty name.
    auto r = e.add(mode, current >= 0 ? std::optional<std::size_t>(current) : std::nullopt, {});
    // A refused add leaves the view as it was.
    if (!r) return;
    refresh();
    // In-place editing starts on the new item, and the typed name arrives later through the
    // itemChanged handler. The item may be missing, for example when it is not drawn.
    if (auto* item = w_.treeView().itemAt(static_cast<long>(*r))) w_.treeView().editItem(item);
}

void TreeController::rename() {
    // Only opens the editor; the new name is stored by the itemChanged handler.
    if (auto* item = w_.treeView().currentItem()) w_.treeView().editItem(item);
}

void TreeController::remove() {
    long i = w_.book().tree().current;
    // Nothing happens only when there is neither a current Directory nor any mark.
    if (i < 0 && !w_.book().tree().multiSelecting()) return;
    auto e = editor();
    (void)e.remove(static_cast<std::size_t>(std::max(i, 0L)));
    refresh();
}

void TreeController::move(std::size_t node, std::size_t target, tree::AttachMode mode) {
    auto e = editor();
    report(e.move(node, target, mode));
    refresh();
}

void TreeController::sort(bool descending) {
    auto e = editor();
    (void)e.sort(descending);
    refresh();
}

void TreeController::counts() {
    // Counts start from the current Directory, or from index 0 when there is none (-1 becomes 0).
    long i = std::max(w_.book().tree().current, 0L);
    auto e = editor();
    w_.prompter().message(e.countsText(static_cast<std::size_t>(i)));
}

void TreeController::jump() {
    bool ok = false;
    QString typed = QInputDialog::getText(&w_, w_.programName(), QStringLiteral("目录跳转"),
                                          QLineEdit::Normal, QString(), &ok);
    if (!ok) return;
    auto e = editor();
    // The typed text goes to jump as Qt's UTF-8 string, without the GBK conversion used elsewhere.
    if (auto i = e.jump(typed.toStdString())) {
        // A hit moves the current Directory and the view's selection without a refresh; a miss
        // changes nothing.
        w_.book().tree().current = static_cast<long>(*i);
        w_.treeView().selectIndex(static_cast<long>(*i));
    }
}

void TreeController::showBin() {
    QDialog dialog(&w_);
    dialog.setWindowTitle(QStringLiteral("回收站"));
    auto* layout = new QVBoxLayout(&dialog);
    auto* list = new QListWidget(&dialog);
    layout->addWidget(list);
    // Rebuilt after every button. Each row keeps its bin index in UserRole, so the buttons act on
    // that index and not on the row number.
    auto fill = [&] {
        list->clear();
        const auto& bin = w_.book().tree().bin;
        for (std::size_t i : bin.children(static_cast<std::size_t>(-1))) {
            auto* item = new QListWidgetItem(u8(bin[i].name), list);
            item->setData(Qt::UserRole, static_cast<qlonglong>(i));
        }
    };
    fill();
    auto* buttons = new QHBoxLayout;
    // Gives -1 when no row is chosen; restore and delete then do nothing.
    auto selected = [&]() -> long {
        auto* item = list->currentItem();
        return item ? item->data(Qt::UserRole).toLongLong() : -1;
    };
    // Every button runs its action, then refills the list and redraws the main tree, so both show
    // the change. The captures by reference hold because exec blocks until the dialog and its
    // buttons are gone.
    auto button = [&](const QString& caption, auto action) {
        auto* b = new QPushButton(caption, &dialog);
        connect(b, &QPushButton::clicked, &dialog, [&, action] {
            action();
            fill();
            refresh();
        });
        buttons->addWidget(b);
    };
    button(QStringLiteral("还原"), [&] {
        // Each action builds its own editor, so the reading mode is read again at each click.
        if (long i = selected(); i >= 0) (void)editor().restore(static_cast<std::size_t>(i));
    });
    button(QStringLiteral("全部还原"), [&] { (void)editor().restoreAll(); });
    button(QStringLiteral("删除"), [&] {
        if (long i = selected(); i >= 0) (void)editor().purge(static_cast<std::size_t>(i));
    });
    button(QStringLiteral("清空"), [&] { (void)editor().emptyBin(); });
    layout->addLayout(buttons);
    dialog.exec();
}

void TreeController::batchRename() {
    QDialog dialog(&w_);
    dialog.setWindowTitle(QStringLiteral("批量修改目录名"));
    auto* form = new QFormLayout(&dialog);
    auto* prefix = new QLineEdit(&dialog);
    auto* start = new QLineEdit(QStringLiteral("1"), &dialog);
    auto* digits = new QLineEdit(QStringLiteral("1"), &dialog);
    auto* find = new QLineEdit(&dialog);
    auto* replace = new QLineEdit(&dialog);
    form->addRow(QStringLiteral("目录名前缀"), prefix);
    form->addRow(QStringLiteral("起始序号"), start);
    form->addRow(QStringLiteral("编号位数"), digits);
    form->addRow(QStringLiteral("替换"), find);
    form->addRow(QString(), replace);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
    form->addRow(buttons);
    connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    // Cancel leaves the tree untouched.
    if (dialog.exec() != QDialog::Accepted) return;
    // Prefix, find and replace text go over in GBK; start and digits go over as typed, as plain
    // strings.
    tree::BatchRename b{gbk(prefix->text()), start->text().toStdString(),
                        digits->text().toStdString(), gbk(find->text()), gbk(replace->text())};
    (void)editor().batchRename(b);
    refresh();
}

void TreeController::properties() {
    auto& book = w_.book();
    const long current = book.tree().current;
    // The dialog needs a current Directory, so an empty tree or no choice gets only a message.
    if (book.tree().main.empty() || current < 0) {
        w_.prompter().message("请先新建目录!");
        return;
    }
    // Read once to preset the controls. The PDF tab also reads it when applied, to carry the
    // values the dialog does not show.
    const auto& record = book.tree().main[static_cast<std::size_t>(current)].record;
    tree::PropertiesEditor props(book.tree(), w_.treeSettings(), w_.prompter(), book.state(), book);

    QDialog dialog(&w_);
    dialog.setWindowTitle(QStringLiteral("目录属性设置"));
    auto* layout = new QVBoxLayout(&dialog);
    auto* tabs = new QTabWidget(&dialog);
    layout->addWidget(tabs);
    // Each tab gets its own 确定 button, which applies that tab only and redraws. The dialog stays
    // open for the other tabs.
    auto okButton = [&](QWidget* page, QFormLayout* form, auto apply) {
        auto* ok = new QPushButton(QStringLiteral("确定"), page);
        form->addRow(ok);
        connect(ok, &QPushButton::clicked, &dialog, [&, apply] {
            apply();
            refresh();
        });
    };

    // 目录图标
    auto* iconPage = new QWidget;
    auto* iconForm = new QFormLayout(iconPage);
    auto* icon = new QSpinBox(iconPage);
    icon->setRange(0, 25);
    // Icons are shown as numbers from 0 to 25, converted by numberFromIcon.
    icon->setValue(tree::numberFromIcon(record.icon()));
    auto* selIcon = new QSpinBox(iconPage);
    selIcon->setRange(0, 25);
    selIcon->setValue(tree::numberFromIcon(record.selectedIcon()));
    auto* same = new QCheckBox(QStringLiteral("5.与显示图标一样"), iconPage);
    auto* iconSub = new QCheckBox(QStringLiteral("2.包括子目录图标"), iconPage);
    iconForm->addRow(QStringLiteral("图标"), icon);
    iconForm->addRow(QStringLiteral("选中图标"), selIcon);
    iconForm->addRow(same);
    iconForm->addRow(iconSub);
    okButton(iconPage, iconForm, [&] {
        (void)props.applyIcons(
            {icon->value(), selIcon->value(), same->isChecked(), iconSub->isChecked()});
    });
    tabs->addTab(iconPage, QStringLiteral("目录图标"));

    auto* media = new QWidget;
    // An empty, disabled tab: nothing here can be set.
    media->setEnabled(false);
    tabs->addTab(media, QStringLiteral("音乐&&视频"));

    // 翻页设置
    auto* turnPage = new QWidget;
    auto* turnForm = new QFormLayout(turnPage);
    auto* mode = new QComboBox(turnPage);
    mode->addItems({QStringLiteral("41.默认方式"), QStringLiteral("42.强制半页显示"),
                    QStringLiteral("43.强制全页显示")});
    // Stored modes above 2 show as index 2, and applying writes that index back as the mode. For
    // example, a stored 5 is saved as 2.
    mode->setCurrentIndex(std::min<int>(record.pageTurnMode(), 2));
    auto* modeSub = new QCheckBox(QStringLiteral("44.子目录进行相同的设置"), turnPage);
    auto* name = new QCheckBox(QStringLiteral("46.翻页图片上显示目录名"), turnPage);
    name->setChecked(record.nameOnPageTurnPicture());
    auto* nameSub = new QCheckBox(QStringLiteral("47.子目录进行相同的设置"), turnPage);
    auto* paging = new QCheckBox(QStringLiteral("48.文本自动分页显示"), turnPage);
    // The box is the opposite of noAutoPaging: it is ticked only when that value is 0.
    paging->setChecked(record.noAutoPaging() == 0);
    auto* pagingSub = new QCheckBox(QStringLiteral("49.子目录进行相同的设置"), turnPage);
    for (QWidget* x : {static_cast<QWidget*>(mode), static_cast<QWidget*>(modeSub),
                       static_cast<QWidget*>(name), static_cast<QWidget*>(nameSub),
                       static_cast<QWidget*>(paging), static_cast<QWidget*>(pagingSub)})
        turnForm->addRow(x);
    okButton(turnPage, turnForm, [&] {
        (void)props.applyPageTurn({static_cast<std::uint8_t>(mode->currentIndex()),
                                   modeSub->isChecked(), name->isChecked(), nameSub->isChecked(),
                                   paging->isChecked(), pagingSub->isChecked()});
    });
    tabs->addTab(turnPage, QStringLiteral("翻页设置"));

    // PDF设置
    auto* pdfPage = new QWidget;
    auto* pdfForm = new QFormLayout(pdfPage);
    auto* zoom = new QComboBox(pdfPage);
    zoom->addItems({QStringLiteral("701.适合宽度显示"), QStringLiteral("702.原大小显示")});
    // Any stored zoom above 1 shows as index 1.
    zoom->setCurrentIndex(std::min<int>(record.pdfZoom(), 1));
    auto* layoutBox = new QComboBox(pdfPage);
    layoutBox->addItems({QStringLiteral("712.单页显示"), QStringLiteral("711.连续页显示"),
                         QStringLiteral("713.翻页显示")});
    // The stored layout is one more than the box index, and the apply step adds the 1 back. A
    // stored 2 shows at index 1. A stored 0 or 9 clamps to index 0 or 2 and is saved as 1 or 3.
    layoutBox->setCurrentIndex(std::clamp<int>(record.pdfLayout() - 1, 0, 2));
    auto* outline = new QCheckBox(QStringLiteral("721.打开时显示目录"), pdfPage);
    // Ticked only for a stored value of exactly 1.
    outline->setChecked(record.pdfOutline() == 1);
    auto* print = new QComboBox(pdfPage);
    print->addItems({QStringLiteral("731.默认大小打印"), QStringLiteral("732.缩放打印到A4")});
    print->setCurrentIndex(std::min<int>(record.pdfPrintMode(), 1));
    auto* memory = new QCheckBox(
        QStringLiteral("751.内存方式打开（勾上该选项，具有更高的安全性能，但有的pdf不支持）"),
        pdfPage);
    // The memory box is ticked when pdfByFile is 0, and applying turns a tick back into 0.
    memory->setChecked(record.pdfByFile() == 0);
    pdfForm->addRow(zoom);
    pdfForm->addRow(layoutBox);
    pdfForm->addRow(outline);
    pdfForm->addRow(print);
    pdfForm->addRow(memory);
    okButton(pdfPage, pdfForm, [&] {
        tree::PdfTab t;
        t.byFile = memory->isChecked() ? 0 : 1;
        // The watermark and password have no controls here; they are copied from the record so
        // that applying keeps them.
        t.watermark = record.pdfWatermark();
        t.zoom = static_cast<std::uint8_t>(zoom->currentIndex());
        t.layout = static_cast<std::uint8_t>(layoutBox->currentIndex() + 1);
        t.outline = outline->isChecked() ? 1 : 0;
        t.printMode = static_cast<std::uint8_t>(print->currentIndex());
        t.password = record.pdfPassword();
        (void)props.applyPdf(t);
    });
    tabs->addTab(pdfPage, QStringLiteral("PDF设置"));

    // 其它设置
    auto* otherPage = new QWidget;
    auto* otherForm = new QFormLayout(otherPage);
    auto* pictures = new QCheckBox(QStringLiteral("38.网页方式显示图片(效果有效)"), otherPage);
    pictures->setChecked(record.picturesAsWebPage());
    auto* picturesSub = new QCheckBox(QStringLiteral("39.子目录进行相同的设置"), otherPage);
    auto* templ = new QCheckBox(QStringLiteral("34.选中目录调用网页模板显示"), otherPage);
    templ->setChecked(record.templateFlag());
    auto* templSub = new QCheckBox(QStringLiteral("35.子目录进行相同的设置"), otherPage);
    auto* expand = new QCheckBox(QStringLiteral("30.打开电子书时，选中目录自动展开"), otherPage);
    expand->setChecked(record.autoExpand());
    auto* newWindow = new QCheckBox(QStringLiteral("31.图片在新窗口中打开"), otherPage);
    auto* internal = new QCheckBox(
        QStringLiteral("33.选中目录内部文件有进行链接(设置后本目录加密功能减弱)"), otherPage);
    internal->setChecked(record.internalLinksFlag());
    auto* hidden = new QComboBox(otherPage);
    hidden->addItems({QStringLiteral("显示"), QStringLiteral("32.隐藏"),
                      QStringLiteral("32.隐藏 在新窗口中打开")});
    // Stored values above 2 show as the last choice and are saved as 2 when applied.
    hidden->setCurrentIndex(std::min<int>(record.hidden(), 2));
    auto* linkFile = new QLineEdit(otherPage);
    auto* webAddress = new QLineEdit(otherPage);
    for (QWidget* x : {static_cast<QWidget*>(pictures), static_cast<QWidget*>(picturesSub),
                       static_cast<QWidget*>(templ), static_cast<QWidget*>(templSub),
                       static_cast<QWidget*>(expand), static_cast<QWidget*>(newWindow),
                       static_cast<QWidget*>(internal), static_cast<QWidget*>(hidden)})
        otherForm->addRow(x);
    otherForm->addRow(QStringLiteral("60.链接外部文件"), linkFile);
    otherForm->addRow(QStringLiteral("62.直接链接网址"), webAddress);
    okButton(otherPage, otherForm, [&] {
        tree::OtherTab t;
        t.picturesAsWebPage = pictures->isChecked();
        t.picturesSubtree = picturesSub->isChecked();
        t.useTemplate = templ->isChecked();
        t.templateSubtree = templSub->isChecked();
        t.autoExpand = expand->isChecked();
        t.pictureInNewWindow = newWindow->isChecked();
        t.internalLinks = internal->isChecked();
        t.hidden = static_cast<std::uint8_t>(hidden->currentIndex());
        t.linkFile = gbk(linkFile->text());
        t.webAddress = gbk(webAddress->text());
        (void)props.applyOther(t);
    });
    tabs->addTab(otherPage, QStringLiteral("其它设置"));

    // 目录信息
    auto* infoPage = new QWidget;
    auto* infoForm = new QFormLayout(infoPage);
    // The info texts for ID and times are GBK-decoded for display; the size is shown as it comes.
    const auto info = props.info(static_cast<std::size_t>(current));
    infoForm->addRow(QStringLiteral("目录ID"), new QLabel(u8(info.id)));
    infoForm->addRow(QStringLiteral("创建时间"), new QLabel(u8(info.created)));
    infoForm->addRow(QStringLiteral("修改时间"), new QLabel(u8(info.modified)));
    infoForm->addRow(QStringLiteral("数据大小"), new QLabel(QString::fromStdString(info.size)));
    tabs->addTab(infoPage, QStringLiteral("目录信息"));

    // Blocks until the dialog closes. Every tab callback captures this function's locals by
    // reference and works only while exec runs.
    dialog.exec();
}

}  // namespace qz::app
