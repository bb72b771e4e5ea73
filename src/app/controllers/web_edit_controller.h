// The web editor's commands beyond storing (PageEditController stores):
// the formatting row, "字体", the source view, links, media, the removal of
// link underlines; Page conversions (LibreOffice without a screen for
// Office documents, Qt for the rest); new blank Word and Excel Pages;
// handing a Page to an outside program and taking it back when it was
// saved there; "批量编辑网页".
#pragma once

#include <QColor>
#include <QDate>
#include <QFont>
#include <QMenu>
#include <QObject>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "app/session/job.h"
#include "pages/outside_edits.h"
#include "tree/directory_tree.h"

namespace qz::app {

class BookSession;
class BatchWebEditDialog;
class ErrorReporter;
class ImportController;
class MediaInsertDialog;
class PageDisplay;
class PageEditController;
class RichLinkDialog;

class WebEditController : public QObject {
    Q_OBJECT
  public:
    WebEditController(BookSession& session, PageDisplay& display, PageEditController& edits,
                      ImportController& imports, ErrorReporter& errors, QWidget& window);

    // A command of the web editor's panel, by its caption.
    void run(const QString& caption);

    // "字体": the chosen font and colour on the selection.
    void chooseFont();
    // "网页源码": the page's HTML in the source view.
    void showSource();
    // "去超链接下划线".
    void removeLinkUnderlines();
    // "插入": the media panel.
    void insertMedia();
    // The media panel's "确定插入": false when nothing was inserted.
    bool insertMediaFrom(MediaInsertDialog& panel);

    // "调用外部编辑器": the Page to the program set in the settings (line 11
    // of "qzdinipz") or the desktop's program for its type; it is taken
    // back when the program becomes active again and the file changed.
    void handToOutsideEditor();
    // Takes back every handed-out file that changed (run on activation).
    void takeBackOutsideEdits();
    const pages::OutsideEdits& outsideEdits() const { return outside_; }

    // "新建" → "Word 文档(&W)" / "Excel 文档(&E)": a blank document made
    // by LibreOffice becomes a new Directory after the selected one.
    Outcome newOfficePage(bool excel);

    enum class Conversion { WebToText, WebToWord, WordToText, WordToWeb, WordToPdf, WebToPicture };
    // The conversions of the current Page.
    Outcome convertCurrent(Conversion c);
    // "全部网页->文本格式" and "所有文本文档->网页格式": every such Page of the
    // Book, after the user agreed (not saving undoes them), as a job with
    // the progress panel. The number converted (also when cancelled).
    Count allWebPagesToText();
    Count allTextPagesToWeb();

    // "批量编辑网页": the panel (it stays open beside the window); `runBatch`
    // what its buttons do, as a job. The number of Pages changed.
    void openBatchPanel();
    Count runBatch(BatchWebEditDialog& panel, bool deleting);

    // The entries of the main menu: "网页编辑" with the commands above
    // that make sense without the web editor in front.
    void fillMenu(QMenu& menu);

    // Tests answer the dialogs and watch the programs started.
    std::function<std::optional<std::pair<QFont, QColor>>()> fontChooser;
    std::function<bool(MediaInsertDialog&)> mediaPanel;
    std::function<void(BatchWebEditDialog&)> batchPanel;
    std::function<bool(RichLinkDialog&)> linkDialog;
    std::function<std::optional<QDate>()> dayChooser;
    std::function<bool(const std::filesystem::path& program, const std::filesystem::path& file)>
        startEditor;
    std::function<bool(const std::filesystem::path& file)> openWithDesktop;

  private:
    bool webPageInEditor() const;
    // Said before the commands over all Pages: how to undo them.
    std::string undoNote() const;
    // `promise` takes what `outcome` comes to.
    void follow(Outcome outcome, OutcomePromise promise);
    void insertTime();
    void makeLink(bool directoryOnly);
    long currentIndex() const;
    // The Page file's extension as its name says (".docx", ".htm"…).
    std::string pageExtension(long index) const;
    std::filesystem::path scratchFolder(const char* prefix);
    // LibreOffice converts `source` on a worker; `take` stores the result
    // on this thread; `folder` (private, the source's) goes afterwards.
    Outcome runOffice(long index, std::filesystem::path folder, std::filesystem::path source,
                      const std::string& filter, const std::string& extension,
                      const std::string& inputFilter,
                      std::function<bool(long index, const std::filesystem::path& made)> take);
    bool storePlainText(long index, const std::string& gbk);
    // A web Page's plain text (GBK): its stored text part, else read from
    // the page.
    std::string webPageText(const store::DirectoryRecord& record) const;
    // "当前网页转换成图片" once the checks passed.
    Outcome webPageToPicture(long index);
    // Work over the Directories `indexes` as a job in turns, one Directory
    // a turn: the panel shows "N:name" and "取消" stops between two of
    // them. `each` stores one Page whole or not at all (true: changed);
    // `ended` gets the number changed and whether the run was cancelled.
    Count overDirectories(const QString& title, std::vector<std::size_t> indexes,
                          std::function<bool(std::size_t index)> each,
                          std::function<void(int changed, bool cancelled)> ended);
    std::filesystem::path outsideEditorProgram() const;
    void fillConversions(QMenu& menu);
    void fillNew(QMenu& menu);

    BookSession& s_;
    PageDisplay& display_;
    PageEditController& edits_;
    ImportController& imports_;
    ErrorReporter& errors_;
    QWidget& parent_;
    pages::OutsideEdits outside_;
    int running_ = 0;  // numbers the scratch folders
};

}  // namespace qz::app
