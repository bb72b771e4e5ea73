#include "app/viewer/text_page_view.h"

#include "app/rtf_bridge.h"
#include "pages/rtf/rtf_reader.h"
#include "pages/text_encoding.h"

namespace qz::app {

TextPageView::TextPageView(QWidget* parent) : edit_(new QTextEdit(parent)) {
    edit_->setReadOnly(true);
}

bool TextPageView::show(const ShownPage& page, QString&) {
    edit_->setReadOnly(page.readOnly);
    // A word-wrap byte of 10 or more turns wrapping off for this Page.
    edit_->setLineWrapMode(page.record.musicSelectorByte() >= 10 ? QTextEdit::NoWrap
                                                                 : QTextEdit::WidgetWidth);
    const std::string_view bytes = page.bytes;
    if (page.plan.surface == pages::Surface::RichText && pages::rtf::looksLikeRtf(bytes)) {
        toTextDocument(pages::rtf::readRtf(bytes), *edit_->document());
        return true;
    }
    edit_->setPlainText(QString::fromStdString(
        pages::pageTextUtf8(bytes, page.plan.surface == pages::Surface::PlainText)));
    return true;
}

}  // namespace qz::app
