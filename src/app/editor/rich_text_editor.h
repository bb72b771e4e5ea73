// The rich-text editor of kind-0 Pages: the text with its tool row
// (粗体 … 插入时间) and its context menu. It edits only; when and where an
// edited Page is stored is PageEditController's business. The tool row and
// the editing commands are there only while the editor is writable.
#pragma once

#include <QAction>
#include <QCalendarWidget>
#include <QMenu>
#include <QPointer>
#include <QTextCharFormat>
#include <QTextEdit>
#include <QTimer>
#include <QToolBar>
#include <QWidget>
#include <functional>
#include <optional>

#include "app/editor/paragraph_dialog.h"
#include "common/prompter.h"
#include "pages/edit_rules.h"

namespace qz::app {

class RichTextEditor : public QWidget {
    Q_OBJECT
  public:
    // The format new and pasted text gets ("2.默认文本文档字体").
    struct Defaults {
        QString fontName = QStringLiteral("宋体");
        int pointSize = 11;
        QColor colour = Qt::black;
        int style = 0;  // bold 1, italic 2, underline 4, strike-out 8
        ParagraphDialog::Values paragraph{0, 0, 0, 0, 1, 1.0};
    };

    explicit RichTextEditor(QWidget* parent = nullptr);
    // Where messages and questions go (the window's).
    void setPrompter(Prompter* p) { prompter_ = p; }

    QTextEdit* text() { return edit_; }
    void setEditable(bool on);
    bool editable() const { return !edit_->isReadOnly(); }
    void setDefaults(const Defaults& d) { defaults_ = d; }
    const Defaults& defaults() const { return defaults_; }
    // The Book's text format: plain-text Pages and new blank Pages.
    void setBookFormat(const Defaults& d) { bookFormat_ = d; }
    const Defaults& bookFormat() const { return bookFormat_; }
    // Whether the user changed the text since it was loaded or stored.
    bool changed() const { return edit_->document()->isModified(); }
    void setChanged(bool on) { edit_->document()->setModified(on); }

    // The commands (also reachable from the tool row and context menu).
    void toggleStyle(int bit);  // 1 bold, 2 italic, 4 underline
    void align(Qt::Alignment a);
    void chooseFont();
    void chooseFontSize();
    void chooseColour();
    void paragraphSettings();
    void setFormatPainter(bool down);
    void insertDate(const QDate& day);
    void insertPicture();
    void paste();
    // "文档整理": asks first unless `ask` is false.
    void tidy(bool ask = true);
    void replace();
    void setWordWrap(bool on);
    // Wrapping at the editor's width, a page wider by a pixel at most (Qt
    // may leave a line that much wider) gets no horizontal scroll bar: while
    // one shows, QTextEdit lays its scroll bars out again after every key,
    // which cost more than the typing. Called again when wrapping changes.
    void fitHorizontalScrollBar();
    void convertScript(bool toTraditional);
    // "取消超链接": the selection black and not underlined.
    void removeLink();
    // Makes the selection a link of `colour` (0xRRGGBB); a space goes after
    // it first where a line end follows, so that what is typed next is
    // not part of the link.
    void markLink(std::uint32_t colour, bool underline);
    // Inserts `words` at the caret as a link of `colour`.
    void insertLink(const QString& words, std::uint32_t colour);
    // "关闭超链接(&Q)": links are neither followed nor pointed at.
    void setLinksClosed(bool on) { linksClosed_ = on; }
    bool linksClosed() const { return linksClosed_; }
    // Whether the text at `at` (viewport coordinates) is a link.
    bool overLink(const QPoint& at) const;
    // The linked words around `position` (one colour, within the line: up
    // to 1000 characters before and 500 after) and their colour; empty
    // when the character there is no link.
    QString linkWordsAt(int position, std::uint32_t& colour) const;
    // Applies the defaults to the selection or the caret (rich1ini).
    void applyDefaults();
    // Applies a text format to the whole text (rich1ini1): plain-text Pages
    // and new empty Pages.
    void applyToAll(const Defaults& d);
    pages::NumberSum sumOfSelection() const;
    // The context menu's commands, as the right button shows them.
    void fillContextMenu(QMenu& menu);

    // Dialogs tests answer themselves.
    std::function<std::optional<QFont>(const QFont& initial)> fontDialog;
    std::function<std::optional<QColor>(const QColor& initial)> colourDialog;
    std::function<QString()> pictureDialog;
    std::function<bool(ParagraphDialog&)> paragraphDialog;  // true: "确定"

  signals:
    void wordWrapChanged(bool on);
    void annotationAsked(const QString& selected);
    // "超链接(&K)" / "超链接设置": the link dialog for the selected words.
    void linkAsked();
    // "插入超链接(&I)": `words` were inserted as a Directory link; `target`
    // is where they lead when the words alone do not say it.
    void specialLinkInserted(const QString& words, const QString& target);
    // A link was clicked in the read-only editor.
    void linkClicked(const QString& words, std::uint32_t colour);
    // "HTM": the web editor in its place.
    void webEditorAsked();
    // "转换" itself or "当前文本文档->网页格式": this Page as a web Page;
    // "所有文本文档->网页格式": every rich-text Page so.
    void textToWebAsked();
    void allTextToWebAsked();
    // "查找(&F)": the find in the Page.
    void findAsked();
    void paragraphDefaultsChosen(const ParagraphDialog::Values& v);

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void buildToolRow();
    void contextMenu(const QPoint& pos);
    void mergeFormat(const QTextCharFormat& f);
    // The font dialog, preset with the selection's font.
    std::optional<QFont> askFont();
    QTextCharFormat defaultCharFormat() const;
    void keepCaretBlockShaped();
    void setLinkPointer(bool on);

    Prompter* prompter_ = nullptr;
    QToolBar* tools_;
    QTextEdit* edit_;
    QAction* painter_ = nullptr;
    QPointer<QAction> wrap_;  // while a context menu is up
    QCalendarWidget* calendar_ = nullptr;
    Defaults defaults_;
    Defaults bookFormat_;
    // The format painter's record.
    QTextCharFormat painted_;
    Qt::Alignment paintedAlign_ = Qt::AlignLeft;
    bool linksClosed_ = false;
    QTimer pointerTimer_;
    // The paragraph whose shaped text is kept (see keepCaretBlockShaped).
    QPointer<QTextDocument> shapedIn_;
    int shapedBlock_ = -1;
};

}  // namespace qz::app
