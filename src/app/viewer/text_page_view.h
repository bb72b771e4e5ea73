// Rich-text and plain-text Pages (kind 0) in a text editor: rich text
// through the RTF bridge, plain text in the encoding its file had; the
// Directory's word-wrap byte decides the wrapping. A long rich-text Page is
// shown as soon as its first screens are in; the rest follows in pieces
// while the window stays responsive.
#pragma once

#include <QTextEdit>
#include <QTimer>
#include <memory>
#include <optional>

#include "format/text_format_block.h"
#include "pages/rtf/rtf_document.h"

#include "app/editor/rich_text_editor.h"
#include "app/viewer/page_view.h"

namespace qz::app {

class TextPageView : public PageView {
  public:
    explicit TextPageView(QWidget* parent = nullptr);
    QWidget* widget() override { return editor_; }
    QTextEdit* editor() { return edit_; }
    // The editor around the text: its tool row and commands.
    RichTextEditor& richEditor() { return *editor_; }
    bool shows(pages::Surface s) const override {
        return s == pages::Surface::RichText || s == pages::Surface::PlainText ||
               s == pages::Surface::Empty;
    }
    bool show(const ShownPage& page, QString& why) override;
    void clear() override;
    bool find(const QString& text, bool backward) override;
    bool zoom(int steps) override;
    bool print(QPrinter& printer) override;
    // True while the rest of a long Page is still being added.
    bool filling() const { return timer_.isActive(); }
    // How the title line of a Page read for reading is set off; none:
    // titles are left alone.
    void setTitleFormat(const std::optional<store::TitleFormat>& t) { title_ = t; }
    // Browsing from the index or bookmark tab: every Page is read-only and
    // the tool row hidden until the Directory tab is back in front.
    void setLocked(bool on);
    bool locked() const { return locked_; }

  private:
    void fillMore();
    void formatTitleLine();

    RichTextEditor* editor_;
    QTextEdit* edit_;
    QTimer timer_;
    std::shared_ptr<const pages::rtf::Document> rich_;  // being added
    std::size_t next_ = 0;
    bool readOnly_ = true;
    bool locked_ = false;
    std::optional<store::TitleFormat> title_;
};

}  // namespace qz::app
