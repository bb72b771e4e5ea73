/*
 * Shows a planned Page's message as centred, wrapped plain text; `show` always succeeds.
 */
#include "app/viewer/message_page_view.h"

namespace qz::app {

MessagePageView::MessagePageView(QWidget* parent) : label_(new QLabel(parent)) {
    label_->setAlignment(Qt::AlignCenter);
    label_->setWordWrap(true);
    label_->setTextFormat(Qt::PlainText);
}

bool MessagePageView::show(const ShownPage& page, QString&) {
    label_->setText(QString::fromStdString(page.plan.message));
    return true;
}

}  // namespace qz::app
