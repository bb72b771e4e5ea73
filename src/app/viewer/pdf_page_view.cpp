#include "app/viewer/pdf_page_view.h"

#include "text/gbk_codec.h"

namespace qz::app {

namespace {
constexpr double kOriginalZoom = 1.53;  // "702.原大小显示"
}

PdfPageView::PdfPageView(QWidget* parent) : view_(new QPdfView(parent)) {
    view_->setDocument(&document_);
}

bool PdfPageView::show(const ShownPage& page, QString& why) {
    document_.close();
    const auto& r = page.record;
    document_.setPassword(QString::fromStdString(text::gbkToUtf8Lossy(r.pdfPassword())));
    auto error = document_.load(QString::fromStdString(page.file.string()));
    if (error == QPdfDocument::Error::IncorrectPassword && askPassword) {
        const QString typed = askPassword();
        if (!typed.isEmpty()) {
            document_.setPassword(typed);
            error = document_.load(QString::fromStdString(page.file.string()));
        }
    }
    if (error != QPdfDocument::Error::None) {
        why = error == QPdfDocument::Error::IncorrectPassword
                  ? QStringLiteral("PDF文件的密码不正确，不能打开!")
                  : QStringLiteral("PDF文件不能打开!");
        return false;
    }
    view_->setPageMode(r.pdfLayout() == 1 ? QPdfView::PageMode::SinglePage
                                          : QPdfView::PageMode::MultiPage);
    if (r.pdfZoom() == 1) {
        view_->setZoomMode(QPdfView::ZoomMode::Custom);
        view_->setZoomFactor(kOriginalZoom);
    } else {
        view_->setZoomMode(QPdfView::ZoomMode::FitToWidth);
    }
    return true;
}

}  // namespace qz::app
