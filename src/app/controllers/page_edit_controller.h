// Edited rich-text Pages: noticing the edit, asking on leaving the Page
// (Yes / No / Cancel), storing it through the Book, and the commands that
// work over many Pages (文档整理 for all or a sub-tree), Annotations and the
// sum of a selection.
#pragma once

#include <QDialog>
#include <QLineEdit>
#include <QMenu>
#include <QObject>
#include <QPlainTextEdit>
#include <QPushButton>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "app/session/book_session.h"
#include "app/session/job.h"
#include "app/viewer/web_page_view.h"
#include "common/prompter.h"
#include "pages/navigation.h"
#include "tree/directory_tree.h"

namespace qz::app {

class ErrorReporter;
class ImportController;
class PageDisplay;
class RichLinkDialog;
class RichTextEditor;

class PageEditController : public QObject {
    Q_OBJECT
  public:
    PageEditController(BookSession& session, PageDisplay& display, ImportController& imports,
                       ErrorReporter& errors, QWidget& window);

    // Whether the Page in the editor has edits not yet stored.
    bool pending() const;
    // The web editor's page answers only later. What needs the edits in
    // front asks this first: true when they are at hand (always so for the
    // rich-text editor); otherwise the page is asked, nothing happens now,
    // and `retry` runs once it answered, with its answer at hand. The
    // session is busy and input is held back meanwhile.
    bool editsAtHand(std::function<void()> retry);
    // Before another Directory is shown, added, or the Book goes: Yes when
    // nothing is pending or it was stored, No when the edit was dropped,
    // Cancel to stay on the Page (also when the web editor's edits are not
    // at hand).
    Answer settle();
    // Stores the Page in the editor if it was edited ("确认修改文档(&W)",
    // saving); false when nothing was stored or storing failed.
    bool storeEdits();
    // Stores what the rich-text editor holds as the Page of main-tree
    // Directory `index` (a new Directory taking the text in front).
    bool storeInto(long index) { return store(index); }
    // The web editor: "文本编辑框和网页格式编辑框切换" (and "HTM", "TXT")
    // switches between it and the rich-text editor.
    bool webEditing() const;
    void switchEditors();
    // "确认修改" of the web editor: the page as edited becomes the
    // Directory's web Page; true once stored.
    Outcome confirmWebEdits();
    // The Directory whose Page the web editor holds, and the page's file.
    std::optional<tree::DirectoryId> webDirectory() const {
        return webEditing() ? webShown_ : std::nullopt;
    }
    const std::filesystem::path& webFile() const { return webFile_; }
    // Writes `html` over the web editor's page file and stores it as its
    // Directory's web Page (`asItIs`: without gathering its files).
    bool storeWebHtml(const QString& html, bool asItIs);
    // Leaves the web editor without storing (the Page changed otherwise).
    void dropWebEditor();
    // Whether a page file is still in use elsewhere (handed to an outside
    // program): the editor then leaves it behind when it goes.
    std::function<bool(const std::filesystem::path&)> fileInUse;
    // "文本转换成网页" ("转换", "当前文本文档->网页格式"): the rich-text Page
    // shown becomes a web Page, stored at once, and stays in the web editor.
    void textToWebPage();
    // "整理全部文档(&Q)" / "整理当前目录下文档(&P)".
    void tidyPages(bool underCurrentOnly);
    // "所选内容求和": of the editor's selection, of what was copied in a
    // Word or Excel Page, or of the web Page's selection.
    void sumSelection();
    // The Annotation panel with `name` proposed ("添加注释", the editor's
    // context menu: it first advises web Pages for Annotations).
    void annotate(const QString& name);
    // "添加注释(&T)": the panel with an empty name, the editor's
    // selection let go.
    void annotateFromMenu();
    // Tests drive the Annotation panel themselves instead of its loop (its
    // other buttons are the panel's children).
    std::function<void(QDialog& panel, QLineEdit& name, QPlainTextEdit& content, QPushButton& add)>
        annotationPanel;
    // "超链接(&K)": the selected words become a link.
    void makeLink();
    // Follows a link clicked in the read-only editor: Directories (also by
    // navigation words), addresses and files through `followLink`, an
    // Annotation shown by the pointer.
    void followRichLink(const QString& words, std::uint32_t colour);
    std::function<bool(const pages::Navigation&)> followLink;
    // Tests answer the link dialog themselves (true: "确定").
    std::function<bool(RichLinkDialog&)> linkDialog;
    // Starts another program (the help Book's); tests look instead.
    std::function<bool(const QString& program, const QStringList& arguments)> startProgram;
    // "网页字体大小(&N)": the five sizes of web Pages, largest first; the
    // same actions may sit in more than one menu.
    QMenu* webFontMenu();
    // The menu entries of this controller: "添加注释(&T)" (returned, for
    // the window to mark as the author's) and "网页字体大小(&N)".
    QAction* fillMenu(QMenu& menu);

  signals:
    // The web editor came in front (true) or went.
    void editorSwitched(bool web);
    // An Annotation link was followed: its text is shown.
    void annotationShown(const QString& text);

  private:
    RichTextEditor& editor() const;
    void toWebEditor();
    // Leaves the web editor (its edits asked about first): Cancel keeps it.
    Answer leaveWebEditor();
    // Stores the web editor's edits at hand.
    bool storeWebEdits();
    // The question asked before a changed Page is left.
    Answer askToStore(long index);
    // The main-tree index of the Directory whose Page the editor holds;
    // -1 when none (it is followed by identity, as the tree may change
    // while the Page is edited).
    long shownIndex() const;
    bool store(long index);
    void openAnnotationPanel(const QString& name);
    // The link data of the Page in the editor, read when first needed.
    std::string& linkData();
    bool officeShown() const;
    void openHelp(const QString& topic);

    BookSession& s_;
    PageDisplay& display_;
    ImportController& imports_;
    ErrorReporter& errors_;
    QWidget& parent_;
    std::optional<tree::DirectoryId> shown_;
    // The Page's link data as the editor's links have it (GBK); unset
    // until a link is made, so storing keeps what the Directory has.
    std::optional<std::string> linkData_;
    QMenu* webFont_ = nullptr;
    // The Directory whose Page the web editor holds, the page's file, and
    // whether that file is a blank page made for it.
    std::optional<tree::DirectoryId> webShown_;
    std::filesystem::path webFile_;
    bool webFileMade_ = false;
    // The web editor's answer, at hand while the action that asked for it
    // runs again; the wait for it.
    std::optional<WebPageView::EditorState> webState_;
    std::unique_ptr<BookSession::Wait> asking_;
    std::vector<std::function<void()>> retries_;
};

}  // namespace qz::app
