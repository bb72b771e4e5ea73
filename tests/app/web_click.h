// A mouse click on an element of a shown web page, as the user makes it
// (the page sees a trusted click, unlike one its scripts make).
#pragma once

#include <QPoint>
#include <QString>
#include <QTest>
#include <QVariant>
#include <QWebEnginePage>
#include <QWebEngineView>

namespace qz::test {

// False when the element is not there or the view takes no input yet.
inline bool clickElement(QWebEngineView& view, const QString& id) {
    QVariant centre;
    bool answered = false;
    view.page()->runJavaScript(
        QStringLiteral("(function () { var e = document.getElementById('%1');"
                       " if (!e) return null; var r = e.getBoundingClientRect();"
                       " return [r.left + r.width / 2, r.top + r.height / 2]; })()")
            .arg(id),
        [&](const QVariant& v) {
            centre = v;
            answered = true;
        });
    if (!QTest::qWaitFor([&] { return answered; }, 5000)) return false;
    const QVariantList xy = centre.toList();
    QWidget* input = view.focusProxy();
    if (xy.size() != 2 || !input) return false;
    QTest::mouseClick(input, Qt::LeftButton, {},
                      QPoint(qRound(xy[0].toDouble()), qRound(xy[1].toDouble())));
    return true;
}

}  // namespace qz::test
